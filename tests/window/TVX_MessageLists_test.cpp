// The text work of the message and hint lists and the queue that brings
// lines printed on any thread to the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "window/TVX_MessageLists.h"

namespace {

// Only mark-up goes: the bytes of UTF-8 letters stay (every byte of 128 or
// more used to be dropped, and ".../föö.obj" was shown as ".../f.obj"). And
// only the kit's own tags are mark-up: the brackets of a path or a name are
// its text (every "[...]" used to be dropped, so messages named folders that
// do not exist, and an unclosed "[" hid the rest of the line).
TEST(MessageLists, OnlyTheKitsTagsAreRemoved)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"[b]Saved[/b] the project", "Saved the project"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"Importing the OBJ file /home/artist/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 figure/f\xC3\xB6\xC3\xB6.obj",
         "Importing the OBJ file /home/artist/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 figure/f\xC3\xB6\xC3\xB6.obj"},
        {"[b]f\xC3\xB6\xC3\xB6[/b].obj \xE2\x82\xAC\xF0\x9F\x98\x80", "f\xC3\xB6\xC3\xB6.obj \xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"[u]O[/u]pen, [bu]both[/ub] at once", "Open, both at once"},
        {"", ""},
        {"Importing the OBJ file /home/artist/figures [old]/male[2].obj",
         "Importing the OBJ file /home/artist/figures [old]/male[2].obj"},
        {"[b]Press[/b] the [b]R[/b] hotkey for /x/[render]", "Press the R hotkey for /x/[render]"},
        {"a [unclosed tag", "a [unclosed tag"},
        {"x [a [b] y] z", "x [a  y] z"},
        {"[] [/] [bx] [b ] [B] [/B]", "[] [/] [bx] [b ] [B] [/B]"},
        {"]stray[ [[b]] [/b", "]stray[ [] [/b"},
        {"[/bu][ub][/u]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(GetUnformattedString(c.in), c.out);
    }
}

// Every byte is 10 pixels wide: a limit of 200 holds twenty bytes, so a cut
// at the limit can fall inside a letter of two bytes.
int TenPerByte(const std::string& row) { return static_cast<int>(row.size()) * 10; }

// The list's rows break at spaces: a cut character by character left
// `...in the object "ma` on one row and `le1591.Obj".` on the next, and split
// a letter's UTF-8 bytes between two rows.
TEST(MessageLists, RowsBreakAtSpacesAndSplitAtLineFeeds)
{
    const struct {
        std::string text;
        bool wrap;
        int limit;
        std::vector<std::string> rows;
    } cases[] = {
        {"! Could not find the material \"skin\" in the object \"male1591.Obj\".", true, 250,
         {"! Could not find the", "material \"skin\" in the", "object \"male1591.Obj\"."}},
        {"> Importing the OBJ file /home/artist/f\xC3\xB6\xC3\xB6.obj", true, 200,
         {"> Importing the OBJ", "file", "/home/artist/f\xC3\xB6\xC3\xB6.o", "bj"}},
        // The twentieth byte is the first of "ø": the row ends before it.
        {"> Saved /home/artist/\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9_figure/f\xC3\xB6\xC3\xB6.tarvix", true, 200,
         {"> Saved", "/home/artist/\xC3\x9Cn\xC3\xAF" "c", "\xC3\xB8" "d\xC3\xA9_figure/f\xC3\xB6\xC3\xB6.t", "arvix"}},
        {std::string(25, 'x'), false, 200, {std::string(25, 'x')}},
        {"one\ntwo\nthree", true, 200, {"one", "two", "three"}},
        {"one\ntwo\nthree", false, 200, {"one", "two", "three"}},
        {"a\n\nb\n", true, 200, {"a", "", "b"}},
        {"a\n\nb\n", false, 200, {"a", "", "b"}},
        // A list narrower than 40 pixels still shows every character, one a row.
        {"ab\xC3\xB6", true, -10, {"a", "b", "\xC3\xB6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " wrap " << c.wrap);
        EXPECT_EQ(TVX_BuildMessageRows(c.text, c.wrap, c.limit, TenPerByte), c.rows);
    }
}

TEST(MessageLists, NewestRowsOnTopAndFortyAtMost)
{
    std::vector<std::string> list;
    for (int i = 0; i < 40; ++i) TVX_InsertMessageRows(list, {"row" + std::to_string(i)}, false, 40);
    ASSERT_EQ(list.size(), 40u);
    TVX_InsertMessageRows(list, {"new first", "new second"}, false, 40);
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list[0], "new first");
    EXPECT_EQ(list[1], "new second");
    EXPECT_EQ(list[2], "row39");
    EXPECT_EQ(list.back(), "row2");
    TVX_InsertMessageRows(list, {"hint"}, true, 40);
    EXPECT_EQ(list, std::vector<std::string>{"hint"});
}

// Lines printed on worker threads wait and are shown on the GUI thread, all
// of them and in the order each thread printed them, with one drain asked
// for per batch.
TEST(LineQueue, WorkerLinesAreShownOnTheGuiThreadInOrder)
{
    const std::thread::id gui = std::this_thread::get_id();
    std::vector<std::string> shown;
    std::vector<std::function<void()>> posted;
    std::mutex postedLock;
    TVX_LineQueue queue(
        [&](TVX_LineQueue::Kind, const std::string& text) {
            EXPECT_EQ(std::this_thread::get_id(), gui);
            shown.push_back(text);
        },
        [&](std::function<void()> drain) {
            std::lock_guard<std::mutex> lock(postedLock);
            posted.push_back(std::move(drain));
        },
        [gui] { return std::this_thread::get_id() == gui; });

    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&queue, w] {
            for (int i = 0; i < 100; ++i)
                queue.Push(TVX_LineQueue::Kind::Message, (std::to_string(w) + ":" + std::to_string(i)).c_str());
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(queue.Waiting(), 400u);
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    ASSERT_EQ(shown.size(), 400u);
    int next[4] = {};
    for (const std::string& line : shown) {
        const int w = line[0] - '0';
        EXPECT_EQ(line, std::to_string(w) + ":" + std::to_string(next[w]++));
    }
    // On the GUI thread a line shows at once.
    queue.Push(TVX_LineQueue::Kind::Warning, "now");
    EXPECT_EQ(shown.back(), "now");
    EXPECT_EQ(posted.size(), 1u);
}

}  // namespace
