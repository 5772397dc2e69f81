#pragma once
// The record of the commands a process runs, which the tests' command
// coverage reads: when the environment variable TARVIX_COMMAND_RECORD names
// a folder, each command id handed to its range handler and each named
// command the registry runs is written, the first time it runs in the
// process, as one line ("id 5001", "name Undo") to the folder's file
// "commands-<process id>.txt". Every process appends to a file of its own, so
// test programs running side by side never share one. Without the variable
// (every normal run) nothing is written and a call costs one flag test.
//
// Threads: any; writes are serialised. A file that cannot be written is
// skipped silently: the record never disturbs the program.

#include <string>

inline constexpr const char* TVX_CommandRecordVariable = "TARVIX_COMMAND_RECORD";

void TVX_RecordCommandId(int command);
void TVX_RecordNamedCommand(const std::string& name);

// Records into `folder` from now on ("" stops recording) and forgets what was
// written, in place of the folder the environment named. For the record's
// own tests.
void TVX_SetCommandRecordFolder(const std::string& folder);
