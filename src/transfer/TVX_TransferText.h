#pragma once
// Line handling shared by the Skinshift configuration files.

#include <string>

// Trims the line, then splits it into its first word (`command`) and the
// rest (`argument`), both without surrounding white space.
void TVX_SplitCommandLine(const std::string& line, std::string& command, std::string& argument);
