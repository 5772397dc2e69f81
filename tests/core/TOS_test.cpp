#include "core/TOS.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

#include "core/KZMCoreHooks.h"
#include "core/memory/KZMTempFiles.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

struct TOSBoxes : testing::Test {
    ScriptedOS scripted;
};

// Each box's caption, buttons, icon and default are what users see; a wrong
// default makes Enter do the opposite of what the question expects.
TEST_F(TOSBoxes, CaptionsButtonsAndDefaults)
{
    OS.Message("one %d", 1);
    OS.ErrorMessage("two");
    EXPECT_TRUE(OS.MessageOkCancel("three"));
    EXPECT_FALSE(OS.MessageYesNo("four"));
    EXPECT_TRUE(OS.MessageYesNoB(true, "five"));
    EXPECT_EQ(OS.MessageYesNoCancel("six"), 0);

    struct Expected {
        const char* caption;
        const char* text;
        TOSButtons buttons;
        TOSIcon icon;
        TOSAnswer defaultButton;
    } expected[] = {
        {"Message...", "one 1", TOSButtons::Ok, TOSIcon::Plain, TOSAnswer::Ok},
        {"Error...", "two", TOSButtons::Ok, TOSIcon::Warning, TOSAnswer::Ok},
        {"Confirm...", "three", TOSButtons::OkCancel, TOSIcon::Warning, TOSAnswer::Ok},
        {"Confirm...", "four", TOSButtons::YesNo, TOSIcon::Warning, TOSAnswer::No},
        {"Confirm...", "five", TOSButtons::YesNo, TOSIcon::Warning, TOSAnswer::Yes},
        {"Confirm...", "six", TOSButtons::YesNoCancel, TOSIcon::Warning, TOSAnswer::Yes},
    };
    ASSERT_EQ(scripted.boxes.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        const TOSMessageBox& box = scripted.boxes[i];
        EXPECT_EQ(box.caption, expected[i].caption);
        EXPECT_EQ(box.text, expected[i].text);
        EXPECT_EQ(box.buttons, expected[i].buttons);
        EXPECT_EQ(box.icon, expected[i].icon);
        EXPECT_EQ(box.defaultButton, expected[i].defaultButton);
    }
}

TEST_F(TOSBoxes, AnswersMapToResults)
{
    scripted.QueueAnswer(TOSAnswer::Cancel);
    EXPECT_FALSE(OS.MessageOkCancel("q"));
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(OS.MessageYesNo("q"));
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_EQ(OS.MessageYesNoCancel("q"), 1);
    scripted.QueueAnswer(TOSAnswer::Cancel);
    EXPECT_EQ(OS.MessageYesNoCancel("q"), 2);
    scripted.QueueAnswer(TOSAnswer::Closed);
    EXPECT_EQ(OS.MessageYesNoCancel("q"), 2);
}

TEST_F(TOSBoxes, OffTheMainThreadNothingIsShownAndAnswersAreNeutral)
{
    bool okCancel = true, yesNo = true, yesNoB = true;
    int yesNoCancel = -1;
    std::thread worker([&] {
        OS.Message("m");
        OS.ErrorMessage("e");
        okCancel = OS.MessageOkCancel("o");
        yesNo = OS.MessageYesNo("y");
        yesNoB = OS.MessageYesNoB(true, "y");
        yesNoCancel = OS.MessageYesNoCancel("c");
    });
    worker.join();
    EXPECT_FALSE(okCancel);
    EXPECT_FALSE(yesNo);
    EXPECT_FALSE(yesNoB);
    EXPECT_EQ(yesNoCancel, 2);
    EXPECT_TRUE(scripted.boxes.empty());
}

TEST_F(TOSBoxes, LongTextsAreCutAndPercentSignsSurvive)
{
    std::string longText(1500, 'a');
    OS.Message("%s", longText.c_str());
    OS.Message("%s", "C:/maps/100%skin.png");
    ASSERT_EQ(scripted.boxes.size(), 2u);
    EXPECT_EQ(scripted.boxes[0].text, std::string(999, 'a'));
    EXPECT_EQ(scripted.boxes[1].text, "C:/maps/100%skin.png");
}

TEST_F(TOSBoxes, InDialogWhileTheBoxIsUp)
{
    bool inDialogAtOpen = false;
    int pauses = 0, resumes = 0;
    OS.OnDialogOpen = [&] { inDialogAtOpen = TOS::IsInDialog(); };
    OS.OnProgressPause = [&] { ++pauses; };
    OS.OnProgressResume = [&] { ++resumes; };
    OS.Message("x");
    OS.OnDialogOpen = nullptr;
    OS.OnProgressPause = nullptr;
    OS.OnProgressResume = nullptr;
    EXPECT_TRUE(inDialogAtOpen);
    EXPECT_FALSE(TOS::IsInDialog());
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(resumes, 1);
}

struct TOSLines : testing::Test {
    std::vector<std::string> printed, warned, repeatedPrint, repeatedWarn, hints;
    void SetUp() override
    {
        OS.AssignOnPrintMessage([this](const char* t) { printed.push_back(t); });
        OS.AssignOnWarningMessage([this](const char* t) { warned.push_back(t); });
        OS.AssignOnPrintMessageNoRepeatFailed([this](const char* t) { repeatedPrint.push_back(t); });
        OS.AssignOnWarningMessageNoRepeatFailed([this](const char* t) { repeatedWarn.push_back(t); });
        OS.AssignOnPrintHint([this](const char* t) { hints.push_back(t); });
    }
    void TearDown() override
    {
        OS.AssignOnPrintMessage(nullptr);
        OS.AssignOnWarningMessage(nullptr);
        OS.AssignOnPrintMessageNoRepeatFailed(nullptr);
        OS.AssignOnWarningMessageNoRepeatFailed(nullptr);
        OS.AssignOnPrintHint(nullptr);
    }
};

TEST_F(TOSLines, NoRepeatComparesIgnoringCaseAcrossMessagesAndWarnings)
{
    OS.WarningMessage("done");
    OS.PrintMessageNoRepeat("Done");
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(repeatedPrint, std::vector<std::string>{"Done"});
    EXPECT_STREQ(OS.GetLastMessage(), "done");
    OS.WarningMessageNoRepeat("other");
    EXPECT_EQ(warned.back(), "other");
    OS.WarningMessageNoRepeat("OTHER");
    EXPECT_EQ(repeatedWarn, std::vector<std::string>{"OTHER"});
}

TEST_F(TOSLines, MissingHookDropsTheLineWithoutRememberingIt)
{
    OS.PrintMessage("first");
    OS.AssignOnPrintMessage(nullptr);
    OS.PrintMessage("lost");
    EXPECT_STREQ(OS.GetLastMessage(), "first");
    OS.AssignOnPrintMessage([this](const char* t) { printed.push_back(t); });
    OS.PrintMessageNoRepeat("lost");
    EXPECT_EQ(printed, (std::vector<std::string>{"first", "lost"}));
}

TEST_F(TOSLines, HintsKeep9999CharactersAndLinesKeep999)
{
    std::string longText(12000, 'h');
    OS.PrintHint("%s", longText.c_str());
    OS.PrintMessage("%s", longText.c_str());
    EXPECT_EQ(hints.back().size(), 9999u);
    EXPECT_EQ(printed.back().size(), 999u);
}

// A line cut at its limit inside a UTF-8 letter kept the letter's first
// bytes, and the toolkit's list refused the broken text: the cut goes before
// the letter; a letter that ends exactly at the limit stays.
TEST_F(TOSLines, CutNeverSplitsAUtf8Letter)
{
    const struct {
        size_t as;
        const char* letter;
        size_t kept;  // bytes of the line that come through
    } cases[] = {
        {997, "\xC3\xB6", 999}, {998, "\xC3\xB6", 998}, {996, "\xE2\x82\xAC", 999}, {997, "\xE2\x82\xAC", 997},
        {998, "\xE2\x82\xAC", 998}, {995, "\xF0\x9F\x98\x80", 999}, {996, "\xF0\x9F\x98\x80", 996},
        {998, "a", 999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.as << " + " << strlen(c.letter));
        std::string line(c.as, 'a');
        line.append(c.letter).append("tail");
        OS.PrintMessage("%s", line.c_str());
        EXPECT_EQ(printed.back(), line.substr(0, c.kept));
    }
    std::string hint(9998, 'h');
    hint.append("\xC3\xB6");
    OS.PrintHint("%s", hint.c_str());
    EXPECT_EQ(hints.back(), std::string(9998, 'h'));
}

TEST_F(TOSLines, NoRepeatBComparesOnlyTheLeadBeforeThePlaceholder)
{
    OS.PrintMessageNoRepeatB("Saving %d", 1);
    OS.PrintMessageNoRepeatB("Saving %d", 2);
    EXPECT_EQ(printed, std::vector<std::string>{"Saving "});
}

// A warning hold keeps the main thread's warning lines (not the other
// lines, not another thread's warnings); released, it shows them in order,
// no-repeat ones as such, into the hold around it when holds nest; ended
// without a release it drops them.
TEST_F(TOSLines, AWarningHoldKeepsWarningsUntilReleasedAndDropsTheRest)
{
    {
        TOSWarningHold outer;
        OS.WarningMessage("first %d", 1);
        OS.PrintMessage("printed");
        std::thread([] { OS.WarningMessage("from a worker"); }).join();
        {
            TOSWarningHold inner;
            OS.WarningMessageNoRepeat("second");
            OS.WarningMessageNoRepeat("SECOND");
            inner.Release();
            OS.WarningMessage("after the inner release");
        }
        {
            TOSWarningHold dropped;
            OS.WarningMessage("dropped");
        }
        EXPECT_EQ(warned, std::vector<std::string>{"from a worker"});
        EXPECT_EQ(printed, std::vector<std::string>{"printed"});
        outer.Release();
        OS.WarningMessage("after the outer release");
    }
    EXPECT_EQ(warned, (std::vector<std::string>{"from a worker", "first 1", "second", "after the inner release",
                                                "after the outer release"}));
    EXPECT_EQ(repeatedWarn, std::vector<std::string>{"SECOND"});
    OS.WarningMessage("no hold");
    EXPECT_EQ(warned.back(), "no hold");
}

float tosNow = 0;
float TosClock() { return tosNow; }

TEST(TOSProgress, HookRunsEveryHalfSecondAndOnceWhenDone)
{
    KZMSetTimeSource(TosClock);
    int calls = 0;
    OS.AssignOnDoProgress([&] { ++calls; });
    tosNow = 10;
    OS.InProgress();
    for (int ms = 1; ms <= 2000; ++ms) {
        tosNow = 10 + ms / 1000.0f;
        OS.DoProgress();
    }
    EXPECT_EQ(calls, 4);
    OS.NotInProgress();
    EXPECT_EQ(calls, 5);
    OS.NotInProgress();
    EXPECT_EQ(calls, 5);
    OS.AssignOnDoProgress(nullptr);
    KZMSetTimeSource(nullptr);
}

TEST(TOSSystem, ProcessorCountIsClamped)
{
    EXPECT_EQ(TOS::ClampProcessorCount(64), 32);
    EXPECT_EQ(TOS::ClampProcessorCount(0), 1);
    EXPECT_EQ(TOS::ClampProcessorCount(-1), 1);
    EXPECT_EQ(TOS::ClampProcessorCount(8), 8);
    EXPECT_GE(OS.GetNumberOfCPUs(), 1);
    EXPECT_LE(OS.GetNumberOfCPUs(), 32);
}

#if defined(__linux__)
// A program started on a set of processors (taskset) counts those, not all
// the machine's: a thread bound to two of them sees 2, and to one sees 1.
TEST(TOSSystem, TheProcessorCountIsOfTheProcessorsTheThreadMayUse)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(TOS::CountUsableProcessors(),
              std::min(CPU_COUNT(&allowed), static_cast<int>(std::thread::hardware_concurrency())));
    std::vector<int> mine;
    for (int cpu = 0; cpu < CPU_SETSIZE && mine.size() < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) mine.push_back(cpu);
    for (size_t take = 1; take <= mine.size(); ++take) {
        int counted = 0;
        std::thread bound([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t k = 0; k < take; ++k) CPU_SET(mine[k], &some);
            if (sched_setaffinity(0, sizeof some, &some) == 0) counted = TOS::CountUsableProcessors();
        });
        bound.join();
        EXPECT_EQ(counted, static_cast<int>(take));
    }
}
#endif

TEST(TOSSystem, ClipboardTextIsCutToTheBuffer)
{
    ScriptedOS scripted;
    EXPECT_TRUE(OS.SetClipboardText("abcdef"));
    char buffer[4];
    EXPECT_TRUE(OS.GetClipboardText(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "abc");
    scripted.clipboardAvailable = false;
    EXPECT_FALSE(OS.GetClipboardText(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "");
}

// The clipboard picture services as the module library hands them to the
// toolkit: the image-map rows (from the bottom) go out from the top and come
// back from the bottom, the alpha rows exactly as given; a picture the
// toolkit answers with sizes that disagree (another program's data under the
// program's format) is refused; without the toolkit every call fails.
TEST(TOSClipboardPicture, RowsAreTurnedAndTheAlphaKept)
{
    // 2 x 3: row 0 (the bottom) 1..6, row 1 7..12, row 2 (the top) 13..18.
    std::vector<unsigned char> rgb(18);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i + 1);
    const std::vector<unsigned char> alpha = {10, 20, 30, 40, 50, 60};

    EXPECT_FALSE(OS.SetClipboardImage(rgb.data(), 2, 3, alpha.data()));  // no toolkit
    std::vector<unsigned char> gotRgb = {9}, gotAlpha = {9};
    int width = 7, height = 7;
    EXPECT_FALSE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_TRUE(gotRgb.empty() && gotAlpha.empty() && width == 0 && height == 0);
    EXPECT_FALSE(OS.WriteClipboardImageToFile("/tmp/never.png"));

    TOSClipboardPicture clipboard;
    std::vector<std::string> written;
    TOS_AssignClipboardPicture(
        [&](const TOSClipboardPicture& picture) {
            clipboard = picture;
            return true;
        },
        [&](TOSClipboardPicture& picture) {
            picture = clipboard;
            return true;
        },
        [&](const char* path) {
            written.push_back(path);
            return true;
        });
    ASSERT_TRUE(OS.SetClipboardImage(rgb.data(), 2, 3, alpha.data()));
    EXPECT_EQ(clipboard.width, 2);
    EXPECT_EQ(clipboard.height, 3);
    EXPECT_EQ(clipboard.rgb, (std::vector<unsigned char>{13, 14, 15, 16, 17, 18, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(clipboard.alpha, alpha);
    ASSERT_TRUE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_EQ(gotRgb, rgb);
    EXPECT_EQ(gotAlpha, alpha);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);

    ASSERT_TRUE(OS.SetClipboardImage(rgb.data(), 2, 3, nullptr));
    EXPECT_TRUE(clipboard.alpha.empty());
    ASSERT_TRUE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_EQ(gotRgb, rgb);
    EXPECT_TRUE(gotAlpha.empty());

    // Bad pictures never reach the toolkit.
    clipboard = TOSClipboardPicture();
    EXPECT_FALSE(OS.SetClipboardImage(nullptr, 2, 3, nullptr));
    EXPECT_FALSE(OS.SetClipboardImage(rgb.data(), 0, 3, nullptr));
    EXPECT_FALSE(OS.SetClipboardImage(rgb.data(), 2, -1, nullptr));
    EXPECT_FALSE(OS.SetClipboardImage(rgb.data(), 65536, 65536, nullptr));
    EXPECT_EQ(clipboard.width, 0);

    // A mask whose size disagrees with the picture, or a picture of no size.
    clipboard = {2, 3, std::vector<unsigned char>(18), std::vector<unsigned char>(5)};
    EXPECT_FALSE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_TRUE(gotRgb.empty() && gotAlpha.empty() && width == 0 && height == 0);
    clipboard = {0, 0, {}, {}};
    EXPECT_FALSE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    // The mask without a bitmap of its size: the alpha alone.
    clipboard = {2, 3, std::vector<unsigned char>(3), alpha};
    ASSERT_TRUE(OS.GetClipboardImage(gotRgb, width, height, gotAlpha));
    EXPECT_TRUE(gotRgb.empty());
    EXPECT_EQ(gotAlpha, alpha);

    EXPECT_TRUE(OS.WriteClipboardImageToFile("/tmp/pasted.png"));
    EXPECT_FALSE(OS.WriteClipboardImageToFile(""));
    EXPECT_EQ(written, (std::vector<std::string>{"/tmp/pasted.png"}));

    // Off the GUI thread nothing reaches the toolkit.
    bool set = true, got = true;
    std::thread([&] {
        set = OS.SetClipboardImage(rgb.data(), 2, 3, nullptr);
        std::vector<unsigned char> r, a;
        int w = 0, h = 0;
        got = OS.GetClipboardImage(r, w, h, a);
    }).join();
    EXPECT_FALSE(set);
    EXPECT_FALSE(got);
    TOS_AssignClipboardPicture(nullptr, nullptr, nullptr);
}

TEST(TOSTablet, PressureCurve)
{
    float sensitivity = 0.5f, cutoff = 0.0f;
    KZMTablet_Sensitivity = &sensitivity;
    KZMTablet_Cutoff = &cutoff;
    struct Case {
        float sensitivity, cutoff, raw, expected;
    } cases[] = {
        {0.5f, 0.0f, 0.25f, 0.25f},
        {0.5f, 0.2f, 0.1f, 0.0f},
        {0.5f, 0.2f, 0.6f, 0.5f},
        {0.25f, 0.0f, 0.5f, 0.95760328f},  // 0.5^(0.5^4)
        {2.0f, 0.0f, 0.5f, 1.52587890625e-05f},  // sensitivity clamps to 1: 0.5^(2^4)
    };
    for (const Case& c : cases) {
        sensitivity = c.sensitivity;
        cutoff = c.cutoff;
        EXPECT_NEAR(KZMTablet_AdjustPressure(c.raw), c.expected, 1e-6f) << c.sensitivity << " " << c.cutoff;
    }
    KZMTabletPressure_OSX_Cocoa = 0;
    EXPECT_EQ(KZMTablet_GetPressure(), 1.0f);
    KZMTabletPressure_OSX_Cocoa = 1.0f;
    KZMTablet_Sensitivity = nullptr;
    KZMTablet_Cutoff = nullptr;
}

// Page files hold the user's pictures: ending the program, normally or after
// an error, must not leave them in the temporary folder.
TEST(TOSExit, EndsWithTheStatusAndRemovesThePrivateTemporaryFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-executed child runs this body again: it finds the folder its
    // parent chose in the environment and makes its temporary files there.
    const char* inherited = getenv("TARVIX_EXIT_TEST_FOLDER");
    TempFolder temp;
    const std::string folder = inherited ? inherited : temp.Root();
    const char* oldTemp = getenv("TMPDIR");
    const std::string previousTemp = oldTemp ? oldTemp : "";
    setenv("TARVIX_EXIT_TEST_FOLDER", folder.c_str(), 1);
    setenv("TMPDIR", folder.c_str(), 1);
    EXPECT_EXIT(
        {
            std::string path;
            FILE* file = KZMCreatePrivateTempFile("tmp", path);
            if (!file || path.compare(0, folder.size(), folder) != 0) std::_Exit(99);
            fputs("pixels", file);
            fflush(file);
            OS.Exit(3);
        },
        testing::ExitedWithCode(3), "");
    unsetenv("TARVIX_EXIT_TEST_FOLDER");
    if (oldTemp)
        setenv("TMPDIR", previousTemp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    int leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        // The child's own test folder stays (it ends without destructors); its
        // private folder "tarvix-XXXXXX" must not.
        const std::string name = entry.path().filename().string();
        if (name.rfind("tarvix-", 0) == 0 && name.rfind("tarvix-test-", 0) != 0) ++leftovers;
    }
    EXPECT_EQ(leftovers, 0);
}

// A forked child shares its parent's private folder; its exit must leave
// the parent's files alone.
TEST(TOSExit, AForkedChildLeavesItsParentsFolder)
{
    std::string path;
    FILE* file = KZMCreatePrivateTempFile("tmp", path);
    ASSERT_NE(file, nullptr);
    fclose(file);
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(OS.Exit(0), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(path));
    remove(path.c_str());
}

}  // namespace
