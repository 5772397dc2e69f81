#pragma once
// The check that every command id and every named command is reached by some
// test. Every test process records what it ran into one folder
// (commands/TVX_CommandRecord.h); after the whole suite the check compares the
// union of those records with the program's full list and with the checked-in
// list of entries that no test reaches yet (tests/commands/unreached.txt, one
// "id 1011: reason" or "name Foo: reason" a line, '#' starts a comment).
//
// It fails when a listed entry is reached (the list only shrinks), when the
// list is malformed or names an entry the program does not have, and, after a
// run of every test only, when an entry neither reached nor listed is missing.

#include <set>
#include <string>
#include <vector>

// "id <n>" for every handled command id and "name <name>" for every named
// command of the program.
std::set<std::string> CommandCoverage_AllEntries();

// The union of the lines of every "commands-*.txt" in `folder`.
std::set<std::string> CommandCoverage_ReadRecords(const std::string& folder);

// True when ctest, called with these arguments (its own name excluded), runs
// every test: only options known to leave the selection alone. Otherwise
// false and `why` names the first other argument.
bool CommandCoverage_RunsEveryTest(const std::vector<std::string>& arguments, std::string& why);

struct CommandCoverageResult {
    bool passed = true;
    std::string report;  // every line to print
};

// Compares. `listText` is the text of the list of unreached entries;
// `fullRun` says whether every test ran (else missing entries are only
// reported); `runNote` says why not.
CommandCoverageResult CommandCoverage_Check(const std::set<std::string>& all, const std::set<std::string>& reached,
                                            const std::string& listText, bool fullRun, const std::string& runNote);
