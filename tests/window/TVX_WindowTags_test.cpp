// Tags kept in a window's name: the text rules every window operation uses.
#include <gtest/gtest.h>

#include <thread>

#include <wx/string.h>

#include "window/TVX_WindowTags.h"

namespace {

TEST(WindowTags, IdTagIsAddedThenReplacedInPlace)
{
    std::string name = "panel";
    TagText_SetInt(name, TVX_Tag_ID, 70012);
    EXPECT_EQ(name, "panel TVX_ID=70012");
    TagText_SetInt(name, TVX_Tag_ID, 70013);
    EXPECT_EQ(name, "panel TVX_ID=70013");
    int id = 0;
    ASSERT_TRUE(TagText_GetInt(name, TVX_Tag_ID, id));
    EXPECT_EQ(id, 70013);
}

// A tag is found by its key as a case-insensitive prefix of a word; the
// value is what follows the first "=", read with atoi rules.
TEST(WindowTags, KeysMatchAsCaseInsensitivePrefixes)
{
    struct Case {
        const char* name;
        bool found;
        int value;
    } cases[] = {
        {"button tvx_id=5", true, 5},
        {"button TVX_IDENT=7", true, 7},       // the key's length only is compared
        {"TVX_ID= -12abc", true, 0},            // the word ends at the blank: "=" then nothing
        {"TVX_ID=-12abc", true, -12},
        {"TVX_ID", false, 99},                  // no "=": the out value stays
        {"button", false, 99},
        {"XTVX_ID=3", false, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = 99;
        EXPECT_EQ(TagText_GetInt(c.name, TVX_Tag_ID, value), c.found);
        EXPECT_EQ(value, c.value);
    }
}

TEST(WindowTags, StringsFlagsAndClearing)
{
    EXPECT_EQ(TagText_GetString("b CALLBACK_NAME", TVX_Tag_CallbackName), "");
    EXPECT_EQ(TagText_GetString("b CALLBACK_NAME=ToggleMenuFrame", TVX_Tag_CallbackName), "ToggleMenuFrame");

    std::string name = "label";
    TagText_SetString(name, "Save Project", TVX_Tag_CallbackName);  // a value with a blank...
    EXPECT_EQ(TagText_GetString(name, TVX_Tag_CallbackName), "Save");  // ...reads back cut at it

    name = "a MOUSE_DOWN_OFFSET_X=1 b MOUSE_DOWN_OFFSET_X=2 c MOUSE_DOWN_OFFSET_X=3";
    TagText_Clear(name, TVX_Tag_MouseDownOffsetX);
    EXPECT_EQ(name, "a b c MOUSE_DOWN_OFFSET_X=3");  // two removed, not three

    name = "\"quoted name\" ANIMATE_CLICK";
    EXPECT_TRUE(TagText_CheckFlag(name, TVX_Tag_AnimateClick));
    TagText_SetFlag(name, TVX_Tag_NoScaleHeight);
    EXPECT_EQ(name, "quoted name ANIMATE_CLICK NO_SCALE_HEIGHT");  // no quotes when written
    TagText_SetFlag(name, TVX_Tag_AnimateClick);
    EXPECT_EQ(name, "quoted name ANIMATE_CLICK NO_SCALE_HEIGHT");
}

// Converted strings live until the garbage is emptied, whichever thread made them.
TEST(WindowTags, ConvertedStringsLiveUntilTheGarbageIsEmptied)
{
    EmptyStringGarbage();
    const char* first = TVX::GUI::wxStringToUTF8(wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e"));
    const char* other = nullptr;
    std::thread worker([&other] { other = TVX::GUI::wxStringToUTF8(wxString("worker")); });
    worker.join();
    EXPECT_STREQ(first, "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_STREQ(other, "worker");
    EXPECT_EQ(StringGarbageCount(), 2u);
    EmptyStringGarbage();
    EXPECT_EQ(StringGarbageCount(), 0u);
}

}  // namespace
