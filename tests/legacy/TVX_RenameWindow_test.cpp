// The rename window: what a confirmed, refused or cancelled name does to the
// item and the queue, and that in full-window mode the hidden window never
// takes the keyboard from the viewports.
#include "legacy/TVX_RenameWindow.h"

#include <string>

#include "LegacyFixture.h"
#include "core/KZMEvent.h"
#include "core/TVX_Thingy.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Text.h"

namespace {

class RenameWindowTest : public LegacyTest {
protected:
    void SetUp() override
    {
        LegacyTest::SetUp();
        window = new TVX_RenameWindow(root.get());
        item.SetName("%s", "Head");
    }

    // Types `text` into the focused node as the canvas would, then Enter.
    void Type(const std::string& text, bool enter = true)
    {
        for (char c : text) root->ProcessKey(static_cast<unsigned char>(c), 0, 0, 0);
        if (enter) root->ProcessKey(13, 0, 0, 0);
        Drain();
    }

    // Replaces the field's text and confirms as the OK button does.
    void Confirm(const std::string& text)
    {
        window->Field()->SetText(text.c_str());
        KZMEvent click(TVX_RenameWindow::OkClickedCB, window->GetID(), 0);
        KZMProcessEventNow(&click);
        Drain();
    }

    TVX_RenameWindow* window = nullptr;  // the root's
    TVX_Thingy item;
};

// A check that refuses every name and says nothing (the duplicate case).
bool RefuseAll(const char*, TKZMThingy*, std::string*) { return false; }
bool AcceptAll(const char*, TKZMThingy*, std::string*) { return true; }
bool RefuseWithReason(const char*, TKZMThingy*, std::string* message)
{
    *message = "Not a supported file format";
    return false;
}

TEST_F(RenameWindowTest, IsBuiltHiddenWithItsFields)
{
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(230, window->width);
    EXPECT_STREQ("Rename", window->GetName());
    EXPECT_STREQ("Name", window->editText->GetName());
    EXPECT_STREQ("Ok", window->okButton->GetName());
    EXPECT_STREQ("Cancel", window->cancelButton->GetName());
    EXPECT_EQ(13, window->okButton->hotKey);
    EXPECT_EQ(-1, window->okCommand);
    EXPECT_EQ(-1, window->cancelCommand);
}

TEST_F(RenameWindowTest, NullItemHidesAndKeepsOnlyTheCallsIds)
{
    window->Execute(nullptr, "", 12022, 55, nullptr, nullptr, nullptr);
    Drain();
    EXPECT_FALSE(window->visible);
    EXPECT_EQ(12022, window->okCommand);
    EXPECT_EQ(55, window->cancelCommand);
    EXPECT_TRUE(queued.empty());
}

// Outside full-window mode the dialog is shown, focused and driven by keys:
// the first character replaces the selected name and Enter confirms.
TEST_F(RenameWindowTest, TypedNameAndEnterRenameAndQueueTheOkCommand)
{
    window->Execute(&item, "Head", 12022, -1, nullptr, "Rename Object", nullptr);
    TGui_EditField* field = window->Field();
    EXPECT_TRUE(window->visible);
    EXPECT_STREQ("Rename Object", window->GetName());
    EXPECT_STREQ("Head", field->GetText());
    EXPECT_EQ(field, root->GetActiveNode());
    EXPECT_EQ(0, field->selStart);
    EXPECT_EQ(4, field->selEnd);

    Type("Skull");
    EXPECT_STREQ("Skull", item.GetName());
    EXPECT_FALSE(window->visible);
    ASSERT_EQ(std::vector<int>{12022}, QueuedCommands());
    EXPECT_EQ(item.GetID(), queued[0]->GetOwnerID());
    EXPECT_EQ("Skull", window->GetText());  // for the OK command's handler
}

// In full-window mode nobody sees the window, so it must not take the
// keyboard: typing goes on to the viewports' hot keys and renames nothing.
TEST_F(RenameWindowTest, FullWindowModeLeavesTheKeyboardToTheViewports)
{
    TGui_AssignFullWindowMode([] { return true; });
    TGui_Node* viewport = root->AddNode("Viewport", 400, 300);
    viewport->passive = false;
    root->SetActiveNode(viewport);
    int fired = 0;
    KZMEvents_RegisterEvent(777, [](KZMEvent*) { return true; });
    auto* hotKey = root->AddButton("Frame", 0, 0, nullptr);
    hotKey->hotKey = 'f';
    hotKey->clickEvent = std::make_unique<KZMEvent>(777);

    window->Execute(&item, "Head", 12022, -1, nullptr, nullptr, nullptr);
    EXPECT_FALSE(window->visible);
    EXPECT_STREQ("Head", window->Field()->GetText());
    EXPECT_EQ(0, window->Field()->selStart);
    EXPECT_EQ(4, window->Field()->selEnd);
    EXPECT_NE(window->Field(), root->GetActiveNode());
    EXPECT_EQ(viewport, root->GetActiveNode());

    Type("xf");
    for (int command : QueuedCommands()) fired += command == 777;
    EXPECT_EQ(1, fired) << "the hot key must still fire";
    EXPECT_STREQ("Head", item.GetName());
    EXPECT_STREQ("Head", window->Field()->GetText());
    for (int command : QueuedCommands()) EXPECT_NE(12022, command);
    KZMEvents_RegisterEvent(777, nullptr);
}

TEST_F(RenameWindowTest, AnEmptyNameIsRefused)
{
    for (const char* comparison : {"Head", ""}) {
        SCOPED_TRACE(comparison);
        os.boxes.clear();
        queued.clear();
        window->Execute(&item, comparison, 12022, -1, RefuseAll, nullptr, nullptr);
        Confirm("");
        EXPECT_STREQ("Head", item.GetName());
        EXPECT_TRUE(queued.empty());
        EXPECT_TRUE(window->visible) << "the request stays open";
        ASSERT_EQ(1u, os.boxes.size());
        EXPECT_EQ("A name cannot be empty. Please enter a name.", os.boxes[0].text);
    }
    // Also without any check.
    window->Execute(&item, "Head", 12022, -1, nullptr, nullptr, nullptr);
    Confirm("");
    EXPECT_STREQ("Head", item.GetName());
    EXPECT_TRUE(queued.empty());
}

// A name of blanks alone, or one holding a tab or a line break, was taken
// (the line break then ended the project file's "Name" line early). Each is
// refused as an empty name is, with or without a check.
TEST_F(RenameWindowTest, BlankNamesAndControlCharactersAreRefused)
{
    const char* const empty = "A name cannot be empty. Please enter a name.";
    const char* const control = "A name cannot hold a tab or a line break. Please enter another name.";
    const struct {
        const char* name;
        const char* message;  // null: taken
    } cases[] = {{"   ", empty},      {"\t", control},         {"Left\tArm", control}, {"Two\nLines", control},
                 {"Two\r\n", control}, {" Arm ", nullptr}, {"Left Arm", nullptr}};
    for (TVX_NameCheck check : {static_cast<TVX_NameCheck>(nullptr), AcceptAll}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            item.SetName("%s", "Head");
            os.boxes.clear();
            queued.clear();
            window->Execute(&item, "Head", 12022, -1, check, nullptr, nullptr);
            Confirm(c.name);
            if (!c.message) {
                EXPECT_STREQ(c.name, item.GetName());
                EXPECT_TRUE(os.boxes.empty());
                EXPECT_FALSE(window->visible);
                continue;
            }
            EXPECT_STREQ("Head", item.GetName());
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(window->visible) << "the request stays open";
            ASSERT_EQ(1u, os.boxes.size());
            EXPECT_EQ(c.message, os.boxes[0].text);
        }
    }
}

// A refused name that differs from the comparison text shows the check's
// reason, or the duplicate-name message, and changes nothing; one that
// equals it but for letter case goes through.
TEST_F(RenameWindowTest, RefusedNamesAndTheirComparisonText)
{
    window->Execute(&item, "Head", 12022, -1, RefuseAll, nullptr, nullptr);
    Confirm("Torso");
    ASSERT_EQ(1u, os.boxes.size());
    EXPECT_EQ("The name \"Torso\" is already in use. Please choose a unique name.", os.boxes[0].text);
    EXPECT_STREQ("Head", item.GetName());
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(window->visible);

    window->Execute(&item, "Head", 12018, -1, RefuseWithReason, nullptr, nullptr);
    Confirm("Head.xyz");
    ASSERT_EQ(2u, os.boxes.size());
    EXPECT_EQ("Not a supported file format", os.boxes[1].text);
    EXPECT_STREQ("Head", item.GetName());

    Confirm("HEAD");
    EXPECT_STREQ("HEAD", item.GetName());
    EXPECT_EQ(std::vector<int>{12018}, QueuedCommands());
    EXPECT_FALSE(window->visible);
}

TEST_F(RenameWindowTest, NamesAreStoredAsPlainSafeText)
{
    window->Execute(&item, "Head", 0, -1, nullptr, nullptr, nullptr);
    Confirm("50% off/now");
    EXPECT_STREQ("50_ off_now", item.GetName());
    EXPECT_TRUE(queued.empty()) << "OK command 0 queues nothing";

    window->Execute(&item, "Head", -1, -1, nullptr, nullptr, nullptr);
    Confirm(std::string(1200, 'n'));
    EXPECT_EQ(std::string(999, 'n'), item.GetName());
    EXPECT_TRUE(queued.empty());
}

TEST_F(RenameWindowTest, CancelKeepsTheNameAndQueuesOnlyAPositiveCommand)
{
    for (int cancel : {-1, 0, 4711}) {
        SCOPED_TRACE(cancel);
        queued.clear();
        window->Execute(&item, "Head", 12022, cancel, nullptr, "Create Morph...", "Morph");
        EXPECT_STREQ("Morph", window->editText->GetName());
        window->Field()->SetText("Other");
        KZMEvent click(TVX_RenameWindow::CancelClickedCB, window->GetID(), 0);
        KZMProcessEventNow(&click);
        Drain();
        EXPECT_FALSE(window->visible);
        EXPECT_STREQ("Head", item.GetName());
        if (cancel > 0) {
            ASSERT_EQ(std::vector<int>{cancel}, QueuedCommands());
            EXPECT_EQ(item.GetID(), queued[0]->GetOwnerID());
        } else {
            EXPECT_TRUE(queued.empty());
        }
    }
}

// A request whose item is deleted before it is confirmed is dropped.
TEST_F(RenameWindowTest, AnItemDeletedMeanwhileIsLeftAlone)
{
    auto gone = std::make_unique<TVX_Thingy>();
    gone->SetName("%s", "Temp");
    window->Execute(gone.get(), "Temp", 12022, -1, nullptr, nullptr, nullptr);
    gone.reset();
    Confirm("New");
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(window->visible);
}

}  // namespace
