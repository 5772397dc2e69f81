#pragma once
// The addresses of the product's web site that commands open.

#include <string>

// The site's address followed by `path` ("/help.htm", "/tutorials.htm").
std::string TVX_SitePage(const char* path);
