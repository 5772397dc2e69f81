// Edit fields: values, formatting, keys, clipboard, selection and scrolling.
#include "glkit/TGui_EditField.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Text.h"

namespace {

// Gives each test a fresh root with one edit field as its child. The root is held by a unique_ptr,
// while the field is a plain pointer that no test deletes. Tests reach the field's state directly
// and send it keys through Type.
class EditFieldTest : public GlkitTest {
protected:
    void SetUp() override
    {
        GlkitTest::SetUp();
        root = MakeRoot();
        field = new TGui_EditField(root.get());
    }
    // Sends the keys straight to the field, without going through the root's dispatch. The
    // modifiers stay set on the root after the call, so a later direct OnKeyPress still sees them,
    // until the next Type or UpdateModifiers replaces them. The cast keeps characters above 127
    // from becoming negative key codes.
    void Type(const char* keys, int modifiers = 0)
    {
        root->UpdateModifiers(modifiers);
        for (const char* k = keys; *k; ++k) field->OnKeyPress(static_cast<unsigned char>(*k));
    }
    std::unique_ptr<TGui_Master> root;
    TGui_EditField* field = nullptr;
};

TEST_F(EditFieldTest, Defaults)
{
    EXPECT_STREQ("Edit Field", field->GetName());
    EXPECT_STREQ("", field->GetText());
    EXPECT_EQ(4, field->decimals);
    field->UpdateSize();
    EXPECT_EQ(19, field->height);
    EXPECT_EQ(70, field->width);
}

TEST_F(EditFieldTest, EditTextLayout)
{
    auto* edit = new TGui_EditText(root.get());
    edit->width = 200;
    edit->UpdateSize();
    // The field starts at 68 and leaves one pixel at the right: 200 - 68 - 1 = 131. At a width of
    // 70 the same sum gives 1, so the minimum of 5 applies.
    EXPECT_EQ(68, edit->field->x);
    EXPECT_EQ(131, edit->field->width);
    edit->width = 70;
    edit->UpdateSize();
    EXPECT_EQ(5, edit->field->width);
}

TEST_F(EditFieldTest, SetValues)
{
    field->valueType = 1;
    // A supplied text is shown as written while its value is in range. Once the value is clamped,
    // as 500 is to 100, the text is rewritten to match.
    field->SetFloatValue(5, "5.0", true);
    EXPECT_STREQ("5.0", field->GetText());
    field->floatMaximum = 100;
    field->SetFloatValue(500, "500", true);
    EXPECT_FLOAT_EQ(100, field->floatValue);
    EXPECT_STREQ("100", field->GetText());
    // An empty text blanks the field but does not store the number: the value remains 100, not 3.
    field->SetFloatValue(3, "", true);
    EXPECT_STREQ("", field->GetText());
    EXPECT_FLOAT_EQ(100, field->floatValue);
    field->floatMaximum = 1e30f;
    // Without a text the field formats the number itself, with thousands separators and no
    // trailing zeros. The maximum was raised first because 1234.5 would otherwise be clamped to
    // 100.
    field->SetFloatValue(1234.5f, nullptr, false);
    EXPECT_STREQ("1,234.5", field->GetText());
    field->SetFloatValue(0, nullptr, false);
    EXPECT_STREQ("0", field->GetText());
    field->valueType = 2;
    field->SetIntValue(7, "007", false);
    EXPECT_STREQ("007", field->GetText());
    field->SetIntValue(7, nullptr, false);
    EXPECT_STREQ("7", field->GetText());
}

TEST_F(EditFieldTest, TypingIntoAFloatField)
{
    field->valueType = 1;
    const struct {
        char key;
        const char* text;
        float value;
        int beeps;
    } steps[] = {{'-', "-", 0, 0}, {'1', "-1", -1, 0}, {'k', "-1k", -1000, 0}, {'-', "-1k", -1000, 0},
                 {'a', "-1k", -1000, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        Type(std::string(1, s.key).c_str());
        EXPECT_STREQ(s.text, field->GetText());
        EXPECT_FLOAT_EQ(s.value, field->floatValue);
        EXPECT_EQ(s.beeps, os.beeps);
    }
}

TEST_F(EditFieldTest, TypingIntoAnIntegerField)
{
    field->valueType = 2;
    Type("5+");
    EXPECT_STREQ("5", field->GetText());
    EXPECT_EQ(0, os.beeps);
    Type("x");
    EXPECT_EQ(1, os.beeps);
    // SetText skips the filter that refuses letters while typing. Enter then reads the leading
    // digits and rewrites the text from the result, so "12ab" becomes 12.
    field->SetText("12ab");
    Type("\r");
    EXPECT_EQ(12, field->intValue);
    EXPECT_STREQ("12", field->GetText());
}

TEST_F(EditFieldTest, BackspaceAndDeleteAtTheEndsBeep)
{
    field->AssignText("ab");
    // The caret is put where each key has nothing to remove: backspace at 0, and delete (0x7f) at
    // 2, behind the last character.
    field->caret = 0;
    Type("\b");
    field->caret = 2;
    Type("\x7f");
    EXPECT_EQ(2, os.beeps);
    EXPECT_STREQ("ab", field->GetText());
    EXPECT_EQ(2, field->caret);
}

TEST_F(EditFieldTest, CutAndPaste)
{
    field->AssignText("abcdef");
    field->selStart = 2;
    field->selEnd = 4;
    // Modifier 2 is Ctrl. The selection runs from selStart up to but not including selEnd, so 2 to
    // 4 cuts "cd" and leaves the caret at 2. Pasting two characters there moves it to 4.
    Type("x", 2);
    EXPECT_EQ("cd", os.clipboard);
    EXPECT_STREQ("abef", field->GetText());
    EXPECT_EQ(2, field->caret);
    os.clipboard = "XY";
    Type("v", 2);
    EXPECT_STREQ("abXYef", field->GetText());
    EXPECT_EQ(4, field->caret);
    field->modified = false;
    // Ctrl is still held from the last Type call. The field does not consume the key, yet it still
    // marks itself as modified.
    EXPECT_FALSE(field->OnKeyPress('c'));  // Ctrl+C without a selection
    EXPECT_TRUE(field->modified);
}

TEST_F(EditFieldTest, KeysTheFieldLeavesAlone)
{
    root->UpdateModifiers(4);
    EXPECT_FALSE(field->OnKeyPress('a'));
    root->UpdateModifiers(0);
    // Tab (9) and Escape (27) return false even without modifiers, which tells the caller that the
    // field did not use them.
    EXPECT_FALSE(field->OnKeyPress(9));
    EXPECT_FALSE(field->OnKeyPress(27));
}

TEST_F(EditFieldTest, ShiftArrowsSelectAndGiveBack)
{
    field->AssignText("abcd");
    field->caret = 1;
    root->UpdateModifiers(1);
    const struct {
        int key;
        int start, end;
    } steps[] = {{TGui_KeyRight, 1, 2}, {TGui_KeyRight, 1, 3}, {TGui_KeyRight, 1, 4}, {TGui_KeyRight, 1, 4},
                 {TGui_KeyLeft, 1, 3},  {TGui_KeyLeft, 1, 2},  {TGui_KeyLeft, -1, -1}};
    for (const auto& s : steps) {
        EXPECT_TRUE(field->OnSpecialKeyPress(s.key));
        EXPECT_EQ(s.start, field->selStart);
        EXPECT_EQ(s.end, field->selEnd);
    }
    field->caret = 4;
    field->OnSpecialKeyPress(TGui_KeyRight);  // at the end: nothing
    EXPECT_EQ(-1, field->selStart);
    root->UpdateModifiers(0);
    field->selStart = 1;
    field->selEnd = 3;
    field->OnSpecialKeyPress(TGui_KeyLeft);
    EXPECT_EQ(3, field->caret);
    EXPECT_EQ(1, field->selStart);  // kept
    EXPECT_TRUE(field->OnSpecialKeyPress(TGui_KeyHome));
    EXPECT_EQ(0, field->caret);
    EXPECT_FALSE(field->OnSpecialKeyPress(TGui_KeyUp));
}

// Ten characters of 6 pixels in 30 available pixels: the view starts at 5.
TEST_F(EditFieldTest, HorizontalScrolling)
{
    // Automatic sizing is off so that UpdateSize keeps the width of 40. Pixel 6 lies 2 pixels into
    // the first visible character, because the text starts at 4, so it maps to index 5.
    field->autoSize = false;
    field->width = 40;
    field->AssignText("0000000000");
    field->UpdateSize();
    EXPECT_EQ(5, field->firstVisible);
    EXPECT_EQ(5, field->GetPosFromX(6));
    root->SetActiveNode(field);
    painter->Reset();
    field->Draw();
    auto glyphs = painter->GlyphRects();
    ASSERT_EQ(5u, glyphs.size());
    EXPECT_FLOAT_EQ(4, glyphs[0].left);
    // The caret stands behind the last digit, at 4 + 5 * 6 = 34. Line vertices lie half a pixel
    // further, hence 34.5.
    bool caretAt34 = false;
    for (const auto& p : painter->primitives)
        if (p.primitive == TGui_Primitive::Lines && p.vertices[0].x == 34.5f) caretAt34 = true;
    EXPECT_TRUE(caretAt34);
}

TEST_F(EditFieldTest, DoubleClickSelectsAll)
{
    field->AssignText("hello");
    field->OnDoubleClick(0, 0);
    EXPECT_EQ(0, field->selStart);
    EXPECT_EQ(5, field->selEnd);
    // The caret goes to the start of the text, not to the end of the selection.
    EXPECT_EQ(0, field->caret);
}

// An edit is reported when the field loses the focus, and again by Enter.
TEST_F(EditFieldTest, ChangeReports)
{
    field->changeEvent = std::make_unique<KZMEvent>(55);
    field->keyPressEvent = std::make_unique<KZMEvent>(56);
    root->SetActiveNode(field);
    Type("a");
    EXPECT_EQ(1u, TakeQueued().size());  // the key only
    // Taking the focus away sends the change that typing left pending. Until then only the key
    // event had been queued.
    root->SetActiveNode(nullptr);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(55, events[0]->GetCommand());
    root->SetActiveNode(field);
    // The text has not changed since the last report, yet Enter queues the change event twice:
    // once as the field is deactivated and once for the key itself.
    Type("\r");
    events = TakeQueued();
    ASSERT_EQ(3u, events.size());  // key, deactivation, Enter
    EXPECT_EQ(13, events[0]->intParams[0]);
    EXPECT_EQ(55, events[1]->GetCommand());
    EXPECT_EQ(55, events[2]->GetCommand());
}

}  // namespace
