#pragma once
// Private temporary files. Every temporary file of the program (page files,
// decompressed copies, extracted archive entries) lives in one folder that
// only this user can enter (made with mkdtemp, mode 0700) and is created with
// O_EXCL and mode 0600, so no other local user can predict, pre-create or read
// it. Safe on any thread.

#include <cstdio>
#include <string>

// The private folder, with a trailing "/"; created on first use. Empty when it
// cannot be created.
std::string KZMPrivateTempFolder();
// Creates a new, empty file "<random>.<extension>" in the private folder and
// opens it for reading and writing ("w+b"). Null when it cannot be created;
// `path` receives its name.
FILE* KZMCreatePrivateTempFile(const char* extension, std::string& path);
// Removes the private folder and everything in it (at exit; TOS::Exit does it
// too). A process forked from the one that made the folder only forgets it.
void KZMRemovePrivateTempFolder();
