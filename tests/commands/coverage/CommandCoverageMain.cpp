// The command coverage check around a ctest run (commands/CommandCoverage.h):
//   command_coverage start <folder>                empties the record folder
//   command_coverage check <folder> <unreached>    compares and reports
// ctest starts both as the setup and the clean-up of the fixture that every
// test requires; the check reads its parent's arguments to learn whether
// ctest runs every test.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/CommandCoverage.h"

namespace {

// The arguments of the process that started this one, its own name left out;
// false when they cannot be read.
bool ParentArguments(std::vector<std::string>& arguments)
{
    std::ifstream in("/proc/" + std::to_string(getppid()) + "/cmdline", std::ios::binary);
    if (!in) return false;
    std::vector<std::string> all;
    for (std::string argument; std::getline(in, argument, '\0');) all.push_back(argument);
    if (all.empty() || std::filesystem::path(all[0]).filename() != "ctest") return false;
    arguments.assign(all.begin() + 1, all.end());
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: command_coverage start <folder> | check <folder> <unreached list>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string folder = argv[2];
    if (mode == "start" && argc == 3) {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        std::filesystem::create_directories(folder, error);
        if (error) {
            std::fprintf(stderr, "cannot make %s: %s\n", folder.c_str(), error.message().c_str());
            return 1;
        }
        return 0;
    }
    if (mode != "check" || argc != 4) return Usage();

    std::ifstream listFile(argv[3]);
    if (!listFile) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    std::stringstream listText;
    listText << listFile.rdbuf();

    std::vector<std::string> arguments;
    std::string note = "not started by ctest";
    const bool fullRun = ParentArguments(arguments) && CommandCoverage_RunsEveryTest(arguments, note);
    const CommandCoverageResult result = CommandCoverage_Check(
        CommandCoverage_AllEntries(), CommandCoverage_ReadRecords(folder), listText.str(), fullRun, note);
    std::fputs(result.report.c_str(), stdout);
    return result.passed ? 0 : 1;
}
