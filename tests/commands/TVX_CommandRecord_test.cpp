// The command record that the suite's coverage check reads, and the check
// itself (commands/CommandCoverage.h).
#include "commands/TVX_CommandRecord.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandCoverage.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"
#include "support/TempFolder.h"

namespace {

// Records into a private folder for the test's life, then back into the
// folder the environment names (the suite's own record).
class RecordInto {
public:
    // The record folder is one setting for the whole process, so two of these must not overlap:
    // the end of the inner one would also end the outer one's redirection.
    explicit RecordInto(const std::string& folder) { TVX_SetCommandRecordFolder(folder); }
    ~RecordInto()
    {
        // getenv gives null when the variable is unset; the fallback then names no folder, which
        // leaves recording off.
        const char* suite = std::getenv(TVX_CommandRecordVariable);
        TVX_SetCommandRecordFolder(suite ? suite : "");
    }
    // A copy's destructor would switch the folder back while the original is still in use.
    RecordInto(const RecordInto&) = delete;
    RecordInto& operator=(const RecordInto&) = delete;
};

// A process writes to a file named after its own id, so tests running in parallel do not share
// one. The name fits the "commands-*.txt" pattern that the coverage check collects.
std::string ThisProcessRecord(const TempFolder& folder)
{
    return ReadWholeFile(folder.Path("commands-" + std::to_string(getpid()) + ".txt"));
}

void Probe(TVX_NamedCommandEvent&) {}
bool OwnCallback(KZMEvent*) { return true; }

using CommandRecord = CommandTest;

// Each command once, in the order first run; an id outside every range, an
// event with its own callback and an unknown name reach no command and are
// not recorded.
TEST_F(CommandRecord, WritesEachCommandTheDispatchRunsOnce)
{
    // Declared before the recorder, so it is destroyed after it: recording has left this folder by
    // the time the folder object goes.
    TempFolder folder;
    RecordInto record(folder.Root());
    TVX_NamedCommandRegistry registry;
    registry.Register("Probe", Probe);

    KZMEvent folderEvent(5004);
    TarvixEvents_ProcessEvent(&folderEvent);
    EXPECT_TRUE(registry.Call("Probe"));
    // The repeats are interleaved to show that a second run neither adds a line nor changes the
    // order, and that a different id passed to Probe does not make a new entry.
    TarvixEvents_ProcessEvent(&folderEvent);
    EXPECT_TRUE(registry.Call("Probe", 7));
    KZMEvent outside(99999);
    EXPECT_FALSE(TarvixEvents_ProcessEvent(&outside));
    // The event's own callback answers true, yet 5005 must stay out of the record because no
    // command handler ran.
    KZMEvent own(OwnCallback, 0, 5005);
    EXPECT_TRUE(TarvixEvents_ProcessEvent(&own));
    EXPECT_FALSE(registry.Call("NoSuchCommand"));
    KZMEvent noCase(5000);  // in the morph range, without a case
    EXPECT_FALSE(TarvixEvents_ProcessEvent(&noCase));

    // 5000 is recorded although its dispatch answered false: reaching the handler of a range is
    // enough, success is not needed.
    EXPECT_EQ(ThisProcessRecord(folder), "id 5004\nname Probe\nid 5000\n");
}

TEST_F(CommandRecord, WritesNothingWhenNoFolderIsNamed)
{
    TempFolder folder;
    RecordInto record("");
    KZMEvent folderEvent(5004);
    TarvixEvents_ProcessEvent(&folderEvent);
    // An empty text alone could also come from an empty file; the next check shows that no file
    // was created at all.
    EXPECT_EQ(ThisProcessRecord(folder), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder.Root()));
}

// The handled ids are the registered ranges less the ids that no handler has
// a case for: 331 of them, from 1001 to 15011.
TEST(CommandCoverage, AllEntriesAreTheHandledIdsAndEveryNamedCommand)
{
    const std::set<std::string> all = CommandCoverage_AllEntries();
    int ids = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test: "id 1001" adds
    // 1 and "name Undo" adds 0.
    for (const std::string& entry : all) ids += entry.rfind("id ", 0) == 0;
    EXPECT_EQ(ids, 331);
    for (const char* present : {"id 1001", "id 1011", "id 1045", "id 2002", "id 2082", "id 11006", "id 11008",
                                "id 14003", "id 15011", "name Undo", "name DummyEvent"}) {
        SCOPED_TRACE(present);
        EXPECT_EQ(all.count(present), 1u);
    }
    // Several of these lie inside a range, such as 11007 between the handled 11006 and 11008, so
    // listing whole ranges would fail here.
    for (const char* absent : {"id 1000", "id 1013", "id 1024", "id 1034", "id 2001", "id 2031", "id 2033",
                               "id 3006", "id 11007", "id 14002", "id 15000", "id 15012"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(all.count(absent), 0u);
    }
    TVX_NamedCommandRegistry registry;
    TVX_RegisterAllNamedCommands(registry);
    // Ties down the names too: with 331 ids counted above, the rest must equal the size of a
    // freshly filled registry.
    EXPECT_EQ(all.size(), 331 + registry.Size());
}

TEST(CommandCoverage, ReadsTheUnionOfEveryProcessRecord)
{
    TempFolder folder;
    folder.Write("commands-11.txt", "id 1001\nname Undo\n");
    // "name Undo" stands in both files but counts once, and the blank line at the end gives no
    // entry.
    folder.Write("commands-12.txt", "name Undo\nid 2002\n\n");
    folder.Write("other.txt", "id 3001\n");  // not a record
    EXPECT_EQ(CommandCoverage_ReadRecords(folder.Root()), (std::set<std::string>{"id 1001", "id 2002", "name Undo"}));
    // A folder that does not exist reads as no records, not as an error.
    EXPECT_TRUE(CommandCoverage_ReadRecords(folder.Path("missing")).empty());
}

// A run is whole only when ctest got nothing that selects tests; anything
// unknown counts as selecting.
TEST(CommandCoverage, TellsAWholeRunFromAPartialOne)
{
    struct Case {
        std::vector<std::string> arguments;
        bool whole;
        const char* why;
    };
    // An option's value must not be judged as an option: "-L" directly after --test-dir is a
    // folder, while after "build/test" it selects tests. The number after -j may be left out, so
    // an option that follows it is judged on its own. `why` names the first offender only, so "-j3
    // -LE gl" reports -LE.
    const Case cases[] = {
        {{}, true, ""},
        {{"--test-dir", "build/test", "-j3", "--output-on-failure"}, true, ""},
        {{"-j", "8", "--test-dir", "build/test", "-V"}, true, ""},
        {{"-j", "--output-on-failure"}, true, ""},
        {{"--parallel", "4", "--timeout", "60", "--no-tests=error", "--repeat", "until-fail:2"}, true, ""},
        {{"--test-dir", "-L"}, true, ""},  // the folder's name, however odd
        {{"--test-dir", "build/test", "-L", "core"}, false, "ctest was given -L"},
        {{"-R", "Undo"}, false, "ctest was given -R"},
        {{"-j3", "-LE", "gl"}, false, "ctest was given -LE"},
        {{"--tests-regex=Undo"}, false, "ctest was given --tests-regex=Undo"},
        {{"--rerun-failed"}, false, "ctest was given --rerun-failed"},
        {{"-I", "1,10"}, false, "ctest was given -I"},
        {{"-N"}, false, "ctest was given -N"},
    };
    for (const Case& k : cases) {
        std::string why;
        // back() on an empty vector is undefined, and the first case has no arguments.
        SCOPED_TRACE(k.arguments.empty() ? std::string("none") : k.arguments.back());
        EXPECT_EQ(CommandCoverage_RunsEveryTest(k.arguments, why), k.whole);
        EXPECT_EQ(why, k.why);
    }
}

TEST(CommandCoverage, FailsOnANewGapOnlyAfterAWholeRun)
{
    const std::set<std::string> all = {"id 1001", "id 1002", "name Undo", "name Redo"};
    // "name TestOnly" is reached but not in `all`, as when a test registers a command of its own.
    // It must not count, which leaves 2 of 4.
    const std::set<std::string> reached = {"id 1001", "name Undo", "name TestOnly"};
    // Covers both places for a comment: a line of its own and the end of an entry.
    const std::string list = "# header\nid 1002: needs a tablet   # trailing comment\n";

    const CommandCoverageResult whole = CommandCoverage_Check(all, reached, list, true, "");
    EXPECT_FALSE(whole.passed);
    EXPECT_EQ(whole.report,
              "2 of 4 commands reached; not reached by any test:\n"
              "  id 1002 (listed)\n"
              "  name Redo\n"
              "FAIL: name Redo is reached by no test and not on the unreached list\n");

    // The same input on a partial run gives the same summary, but the missing "name Redo" no
    // longer fails it; only the last line differs.
    const CommandCoverageResult partial = CommandCoverage_Check(all, reached, list, false, "ctest was given -L");
    EXPECT_TRUE(partial.passed);
    EXPECT_EQ(partial.report,
              "2 of 4 commands reached; not reached by any test:\n"
              "  id 1002 (listed)\n"
              "  name Redo\n"
              "Not every test ran (ctest was given -L): missing entries are not judged.\n");

    // Listing "name Redo" with a reason closes the last gap, so the whole run passes.
    EXPECT_TRUE(CommandCoverage_Check(all, reached, list + "name Redo: only by hand\n", true, "").passed);
}

// The list only shrinks and says why for each entry; it names only commands
// the program has. These fail on a partial run too.
TEST(CommandCoverage, KeepsTheListHonest)
{
    const std::set<std::string> all = {"id 1001", "id 1002", "name Undo"};
    const std::set<std::string> reached = {"id 1001"};
    struct Case {
        const char* list;
        const char* failure;
    };
    // Apart from its one defect each list covers both unreached entries, id 1002 and name Undo, so
    // that a gap is not what fails it. Line numbers in the messages count from 1.
    const Case cases[] = {
        {"id 1002: x\nname Undo: y\nid 1001: z\n", "FAIL: id 1001 is reached now: take it off the unreached list\n"},
        {"id 1002\nname Undo: y\n", "FAIL: unreached list, line 1: \"id 1002\" gives no reason after a colon\n"},
        {"id 1002:   \nname Undo: y\n", "FAIL: unreached list, line 1: \"id 1002:\" gives no reason after a colon\n"},
        {"id 1002: x\nname Undo: y\nid 1013: gone\n",
         "FAIL: unreached list, line 3: \"id 1013\" is no command of the program\n"},
        {"id 1002: x\nname Undo: y\nid 1002: again\n",
         "FAIL: unreached list, line 3: \"id 1002\" is listed twice\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.list);
        for (bool whole : {true, false}) {
            const CommandCoverageResult result = CommandCoverage_Check(all, reached, k.list, whole, "-R");
            EXPECT_FALSE(result.passed);
            // Searched for, not compared whole: the report also carries the summary, and an entry
            // refused for its missing reason may be reported as a gap as well.
            EXPECT_NE(result.report.find(k.failure), std::string::npos) << result.report;
        }
    }
}

}  // namespace
