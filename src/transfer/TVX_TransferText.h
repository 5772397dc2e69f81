#pragma once
// Line handling shared by the Skinshift configuration files, and the test
// for the pieces of text that become part of a file name.

#include <string>

// Trims the line, then splits it into its first word (`command`) and the
// rest (`argument`), both without surrounding white space.
void TVX_SplitCommandLine(const std::string& line, std::string& command, std::string& argument);

// True when `part` (a map group's name, an output prefix) holds no "/", "\"
// or "..": joined to a folder, it names a file in that folder and nowhere else.
bool TVX_IsPlainFileNamePart(const std::string& part);
