// The progress dialog's states, with a recording dialog in place of the toolkit's.
#include <gtest/gtest.h>

#include "core/TOS.h"
#include "support/ScriptedOS.h"
#include "window/TVX_ProgressDialog.h"

namespace {

struct Shown {
    std::string title, message;
    std::vector<int> values;
    bool open = true;
};
std::vector<Shown> dialogs;
bool cancelNext = false;

class RecordingDialog final : public TVX::GUI::ProgressDialogView {
public:
    explicit RecordingDialog(size_t index) : index(index) {}
    ~RecordingDialog() override { dialogs[index].open = false; }
    bool Update(int value) override
    {
        dialogs[index].values.push_back(value);
        return !cancelNext;
    }
    size_t index;
};

std::unique_ptr<TVX::GUI::ProgressDialogView> MakeRecording(const std::string& title, const std::string& message)
{
    dialogs.push_back({title, message, {}, true});
    return std::make_unique<RecordingDialog>(dialogs.size() - 1);
}

class ProgressTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialogs.clear();
        cancelNext = false;
        TVX::GUI::Progress_SetDialogFactory(MakeRecording);
    }
    void TearDown() override
    {
        TVX::GUI::Progress_Stop();
        TVX::GUI::Progress_SetDialogFactory(nullptr);
    }
};

TEST_F(ProgressTest, UpdateOutsideAnOperationChangesNothing)
{
    EXPECT_FALSE(TVX::GUI::Progress_Update(10));
    TVX::GUI::Progress_Pause();
    TVX::GUI::Progress_Resume();
    EXPECT_TRUE(dialogs.empty());
    TVX::GUI::Progress_Start("Transfer", "Working");
    TVX::GUI::Progress_Stop();
    EXPECT_FALSE(TVX::GUI::Progress_Update(20));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].values, std::vector<int>{0});
}

// A box of OS during an operation closes the dialog while it is open and
// brings it back with the same title, message and value.
TEST_F(ProgressTest, BoxesOfOSPauseAndResumeTheDialog)
{
    ScriptedOS os;
    TVX::GUI::Progress_InstallDialogGuards();
    TVX::GUI::Progress_Start("Transfer", "Working");
    TVX::GUI::Progress_Start("Other", "Ignored");  // one dialog: the second start keeps the first
    EXPECT_TRUE(TVX::GUI::Progress_Update(40));
    OS.Message("A question in between");
    ASSERT_EQ(os.boxes.size(), 1u);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_FALSE(dialogs[0].open);
    EXPECT_TRUE(dialogs[1].open);
    EXPECT_EQ(dialogs[1].title, "Other");  // the texts of the last start
    EXPECT_EQ(dialogs[1].values, std::vector<int>{40});
    cancelNext = true;
    EXPECT_FALSE(TVX::GUI::Progress_Update(50));
    OS.OnProgressPause = nullptr;
    OS.OnProgressResume = nullptr;
}

TEST_F(ProgressTest, NestedResumesKeepOneDialog)
{
    TVX::GUI::Progress_Start("Transfer", "Working");
    TVX::GUI::Progress_Pause();
    EXPECT_TRUE(TVX::GUI::Progress_Update(70));  // kept for the resume
    TVX::GUI::Progress_Resume();
    TVX::GUI::Progress_Resume();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].values, std::vector<int>{70});
}

}  // namespace
