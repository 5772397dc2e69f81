// The tile presets behind Shift+Ctrl(+Alt)+digit.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_TilePresets.h"

namespace {

// Checks how tiling set-ups are stored in presets and brought back, using a fake host that holds
// one set-up and records what is asked of it. The fixture connects the fake, empties the presets
// and collects printed messages before a test runs. A test then sends the hot-key event itself,
// with command 2 to store or 3 to restore, and reads the outcome from the fake, the presets, the
// message boxes and the event queue.
class FakeTiling final : public TVX_HostTiling {
public:
    TVX_TilingSetup GetTiling() override { return setup; }
    void SetTiling(const TVX_TilingSetup& value) override
    {
        setup = value;
        ++sets;
    }
    std::string CurrentBrushFile() override { return brushFile; }
    void LoadBrushFromFile(const char* path) override { loaded.push_back(path); }
    void SetupUndoForTiling(const char* name) override { undoSteps.push_back(name); }

    TVX_TilingSetup setup;
    std::string brushFile;
    int sets = 0;
    std::vector<std::string> loaded, undoSteps;
};

class TilePresetTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        TVX_AssignHostTiling(&tiling);
        // The presets are global, so one stored by an earlier test would otherwise still be valid
        // here.
        for (TVX_TilePreset& preset : TilePresets) preset = TVX_TilePreset();
        OS.AssignOnPrintMessage([this](const char* text) { printed.push_back(text); });
    }
    // What the root does when a preset's hot key is pressed.
    bool Press(int command, int digit)
    {
        KZMEvent event(Tarvix_OrvosSpecialHotkeys, 0, command);
        event.intParams[0] = digit;
        return KZMProcessEventNow(&event);
    }
    FakeTiling tiling;
    std::vector<std::string> printed;
};

TEST_F(TilePresetTest, TwentyDigitHotKeys)
{
    TVX_MainWindow window(nullptr);
    int found = 0;
    for (TGui_Node* node = window.firstChild; node; node = node->nextSibling) {
        if (!node->hotKey) continue;
        ++found;
        ASSERT_TRUE(node->clickEvent);
        const int digit = node->hotKey - '0';
        EXPECT_EQ(node->clickEvent->intParams[0], digit);
        // Modifier value 7 must carry the store command and 3 the restore command; the next check
        // rules out other modifiers, which this one would take for a restore.
        EXPECT_EQ(node->clickEvent->GetCommand(), node->hotKeyModifiers == 7 ? 2 : 3);
        EXPECT_TRUE(node->hotKeyModifiers == 7 || node->hotKeyModifiers == 3);
    }
    EXPECT_EQ(found, 20);
    TakeQueued();
}

TEST_F(TilePresetTest, RestoringAnEmptyPresetOnlyReportsAndRecordsTheStep)
{
    // True although preset 3 is empty: the result does not tell whether a set-up was applied,
    // which is why sets is checked as well.
    EXPECT_TRUE(Press(3, 3));
    EXPECT_EQ(printed, std::vector<std::string>{"Get Tile Preset 3"});
    EXPECT_EQ(tiling.undoSteps, std::vector<std::string>{"Tiling Setup"});
    EXPECT_EQ(tiling.sets, 0);
    std::vector<int> commands;
    for (auto& event : TakeQueued()) commands.push_back(event->GetCommand());
    EXPECT_EQ(commands, (std::vector<int>{12015, 7033}));
    // Presets are numbered 0 to 9, so 10 is the first number refused, and the refusal shows a box.
    EXPECT_FALSE(Press(3, 10));
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, "Invalid preset number");
}

TEST_F(TilePresetTest, StoreAsksThenRestoreBringsTheSetUpBack)
{
    tiling.setup.style = 2;
    tiling.setup.width = 0.25f;
    tiling.brushFile = "/brushes/Dots.png";
    // The answer has to be queued first, because the question is asked while the press is being
    // processed.
    os.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(Press(2, 4));
    EXPECT_FALSE(TilePresets[4].valid);
    os.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Press(2, 4));
    EXPECT_EQ(os.boxes.back().text, "Are you sure that you want to save the tiling settings to preset 4?");
    EXPECT_EQ(printed.back(), "Set Tile Preset 4");

    // Back to defaults, so style 2 and width 0.25 can only come from the preset.
    tiling.setup = TVX_TilingSetup();
    tiling.brushFile = "/BRUSHES/dots.PNG";  // the same file, other case
    EXPECT_TRUE(Press(3, 4));
    EXPECT_EQ(tiling.setup.style, 2);
    EXPECT_FLOAT_EQ(tiling.setup.width, 0.25f);
    EXPECT_TRUE(tiling.loaded.empty());
    tiling.brushFile = "/brushes/Other.png";
    // Now the current brush differs from the stored one, so its file is loaded, with the path
    // spelled as it was when stored.
    Press(3, 4);
    EXPECT_EQ(tiling.loaded, std::vector<std::string>{"/brushes/Dots.png"});
    TakeQueued();
}

}  // namespace
