/*
 * Checks which of the program's commands a test run reached and judges the gaps against a
 * hand-kept list of unreached ones. Commands are plain strings, "id " plus a number or "name "
 * plus a name, and full set, records and list are matched by exact text, so all three must spell
 * an entry alike. The ctest arguments decide whether the run was complete, and only then does an
 * unlisted gap count as a failure.
 */
#include "commands/CommandCoverage.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "commands/TVX_Events.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"

namespace {

// Stripping "\r" as well lets files with Windows line endings match entries exactly.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    // Blank text must leave here: substr throws when its start is npos.
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// ctest's options that change no test's selection, with whether they take a
// value as the next argument.
const std::map<std::string, bool> kHarmlessOptions = {
    {"-j", true},
    {"--parallel", true},
    {"--test-dir", true},
    {"-C", true},
    {"--build-config", true},
    {"--timeout", true},
    {"-O", true},
    {"--output-log", true},
    {"--output-junit", true},
    {"--max-width", true},
    {"--test-output-size-passed", true},
    {"--test-output-size-failed", true},
    {"--test-load", true},
    {"--repeat", true},
    {"--no-tests", false},  // as --no-tests=error
    {"-V", false},
    {"--verbose", false},
    {"-VV", false},
    {"--extra-verbose", false},
    {"-Q", false},
    {"--quiet", false},
    {"--output-on-failure", false},
    {"--progress", false},
    {"--schedule-random", false},
    {"--stop-on-failure", false},
    {"--no-label-summary", false},
    {"--no-subproject-summary", false},
    {"--force-new-ctest-process", false},
    {"--debug", false},
    {"--no-compress-output", false},
};

bool IsNumber(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::set<std::string> CommandCoverage_AllEntries()
{
    std::set<std::string> all;
    // The prefixes keep an id apart from a name made of the same digits.
    for (int id : TVX_HandledEventIds()) all.insert("id " + std::to_string(id));
    TVX_NamedCommandRegistry registry;
    TVX_RegisterAllNamedCommands(registry);
    for (const std::string& name : registry.Names()) all.insert("name " + name);
    return all;
}

std::set<std::string> CommandCoverage_ReadRecords(const std::string& folder)
{
    std::set<std::string> reached;
    // With an error code, a folder that cannot be opened gives an empty loop, and so an empty set,
    // instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        // rfind at position 0 is a prefix test: "commands-7.txt" is read, "old-commands-7.txt" is
        // not.
        if (file.rfind("commands-", 0) != 0 || entry.path().extension() != ".txt") continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            if (!Trim(line).empty()) reached.insert(Trim(line));
    }
    return reached;
}

// Works from an allow list: the first argument it does not recognise, be it a filter or a stray
// word, makes the run count as partial and is named in why. No arguments at all means a full run;
// why is then left untouched.
bool CommandCoverage_RunsEveryTest(const std::vector<std::string>& arguments, std::string& why)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const size_t equals = argument.find('=');
        const std::string option = equals == std::string::npos ? argument : argument.substr(0, equals);
        const auto known = kHarmlessOptions.find(option);
        if (known != kHarmlessOptions.end()) {
            // "-j" may stand alone, "-j3" and "--timeout=9" carry their value.
            if (known->second && equals == std::string::npos) {
                // The number is optional here, so in "-j -V" the second argument is not swallowed
                // but judged on its own turn.
                if (option == "-j" || option == "--parallel") {
                    if (i + 1 < arguments.size() && IsNumber(arguments[i + 1])) ++i;
                } else {
                    // The value is skipped unseen, otherwise "Release" after "-C" would be taken
                    // for an unknown argument.
                    ++i;
                }
            }
            continue;
        }
        // "-j3" has no equals sign, so the table lookup above misses it.
        if (argument.rfind("-j", 0) == 0 && IsNumber(argument.substr(2))) continue;
        why = "ctest was given " + argument;
        return false;
    }
    return true;
}

CommandCoverageResult CommandCoverage_Check(const std::set<std::string>& all, const std::set<std::string>& reached,
                                            const std::string& listText, bool fullRun, const std::string& runNote)
{
    CommandCoverageResult result;
    // Failures only ever clear the flag, and checking goes on, so one report shows them all.
    auto fail = [&result](const std::string& line) {
        result.passed = false;
        result.report += "FAIL: " + line + "\n";
    };

    std::set<std::string> listed;
    std::istringstream list(listText);
    int number = 0;
    for (std::string line; std::getline(list, line);) {
        // Blank and comment lines count too, so the number matches the one an editor shows.
        ++number;
        const std::string content = Trim(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        const std::string where = "unreached list, line " + std::to_string(number) + ": ";
        // The first colon splits: "id 12: opens a: b" gives entry "id 12" and reason "opens a: b".
        const size_t colon = content.find(':');
        const std::string entry = Trim(content.substr(0, colon));
        if (colon == std::string::npos || Trim(content.substr(colon + 1)).empty()) {
            fail(where + "\"" + content + "\" gives no reason after a colon");
            // A rejected line never enters the listed set, so it excuses nothing: its command, if
            // unreached, fails again below in a full run.
            continue;
        }
        if (!all.count(entry)) {
            fail(where + "\"" + entry + "\" is no command of the program");
            continue;
        }
        if (!listed.insert(entry).second) fail(where + "\"" + entry + "\" is listed twice");
    }

    size_t reachedCount = 0;
    std::vector<std::string> missing;
    for (const std::string& entry : all) {
        if (reached.count(entry)) {
            ++reachedCount;
            // Judged in partial runs too, since one test reaching the command is proof enough.
            if (listed.count(entry)) fail(entry + " is reached now: take it off the unreached list");
        } else {
            missing.push_back(entry);
        }
    }
    result.report += std::to_string(reachedCount) + " of " + std::to_string(all.size()) +
                     " commands reached; not reached by any test:\n";
    for (const std::string& entry : missing) {
        const bool known = listed.count(entry) != 0;
        result.report += "  " + entry + (known ? " (listed)" : "") + "\n";
        if (!known && fullRun) fail(entry + " is reached by no test and not on the unreached list");
    }
    if (!fullRun) result.report += "Not every test ran (" + runNote + "): missing entries are not judged.\n";
    return result;
}
