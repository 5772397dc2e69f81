// The window wrapper's tables and the pointer the stroke sampler reads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/TOS.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// Control comes from the toolkit's control bit alone: meta and raw control
// (the Control key of another platform) hold nothing.
TEST(WindowWrapper, ModifierMaskFromAnEvent)
{
    struct Case {
        int toolkit;
        int mask;
        bool ctrl, alt, shift;
    } cases[] = {
        {0, 0, false, false, false},
        {TVX_ToolkitMod_Control, 2, true, false, false},
        {TVX_ToolkitMod_Alt, 4, false, true, false},
        {TVX_ToolkitMod_Shift, 1, false, false, true},
        {TVX_ToolkitMod_RawControl, 0, false, false, false},
        {TVX_ToolkitMod_Meta, 0, false, false, false},
        {TVX_ToolkitMod_Control | TVX_ToolkitMod_Shift, 3, true, false, true},
        {TVX_ToolkitMod_Alt | TVX_ToolkitMod_Control | TVX_ToolkitMod_Shift | TVX_ToolkitMod_Meta, 7, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolkit);
        TVX_WindowWrapper_SetModifiersDirectlyFromEvent(c.toolkit);
        EXPECT_EQ(TVX_GetKeyModifiers(), c.mask);
        EXPECT_EQ(OS.IsCtrlHeld(), c.ctrl);
        EXPECT_EQ(OS.IsAltHeld(), c.alt);
        EXPECT_EQ(OS.IsShiftHeld(), c.shift);
    }
    TVX_WindowWrapper_SetModifiersFromKeys(true, true, false);
    EXPECT_EQ(TVX_GetKeyModifiers(), 5);
    TVX_WindowWrapper_SetModifiersDirectlyFromEvent(0);
}

int specialKey = 0;
int specialCalls = 0;
void RecordSpecial(int key, int x, int y)
{
    specialKey = key;
    ++specialCalls;
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// The 21 special keys go on with the toolkit's own codes; Delete, Backspace,
// Return, Tab and Escape are characters, not special keys.
TEST(WindowWrapper, SpecialKeysPassWithTheirOwnCodes)
{
    const int special[] = {312, 313, 314, 315, 316, 317, 322, 340, 341, 342, 343,
                           344, 345, 346, 347, 348, 349, 350, 351, 366, 367};
    const int plain[] = {8, 9, 13, 27, 127, 311, 318, 321, 323, 339, 352, 365, 368, 'a', 306, 308};
    TVX_WindowWrapper_ClearCallbacks();
    for (int key : plain) EXPECT_TRUE(TVX_WindowWrapper_HandleSpecialKeys(key, 0)) << "no callback: every key is handled";
    TVX_WindowWrapper_SpecialFunc(RecordSpecial);
    for (int key : special) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(TVX_WindowWrapper_IsSpecialKey(key));
        const int before = specialCalls;
        EXPECT_TRUE(TVX_WindowWrapper_HandleSpecialKeys(key, 0));
        EXPECT_EQ(specialCalls, before + 1);
        EXPECT_EQ(specialKey, key);
    }
    for (int key : plain) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(TVX_WindowWrapper_IsSpecialKey(key));
        EXPECT_FALSE(TVX_WindowWrapper_HandleSpecialKeys(key, 0));
    }
    AltF4JustPressed = false;
    TVX_WindowWrapper_HandleSpecialKeys(343, TVX_ToolkitMod_Alt | TVX_ToolkitMod_Control);
    EXPECT_FALSE(AltF4JustPressed);
    TVX_WindowWrapper_HandleSpecialKeys(343, TVX_ToolkitMod_Alt);
    EXPECT_TRUE(AltF4JustPressed);
    TVX_WindowWrapper_ClearCallbacks();
}

// The stroke sampler reads the pointer on its own thread: it gets a position
// the GUI thread published, both coordinates of the same event, never a mix.
TEST(WindowWrapper, SamplerThreadReadsWholePublishedPositions)
{
    TVX_WindowWrapper_PublishCanvasMousePos(-5, 7);
    int x = 0, y = 0;
    TVX_WindowWrapper_GetMousePos_WindowCoords(x, y);
    EXPECT_EQ(x, -5);
    EXPECT_EQ(y, 7);

    TVX_WindowWrapper_PublishCanvasMousePos(0, 0);  // a pair the check accepts before the first write
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread sampler([&] {
        while (!done.load()) {
            int sx = 0, sy = 0;
            TVX_WindowWrapper_GetMousePos_WindowCoords(sx, sy);
            if (sy != 2 * sx) ++torn;
        }
    });
    for (int i = 0; i < 200000; ++i) TVX_WindowWrapper_PublishCanvasMousePos(i, 2 * i);
    done = true;
    sampler.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(WindowWrapper, WithoutAMainWindowQueriesAnswerZeroAndHandlesStayUntouched)
{
    TVX_WindowWrapper_SetMainWindow(nullptr);
    EXPECT_EQ(TVX_WindowWrapper_GetWindowWidth(), 0);
    EXPECT_EQ(TVX_WindowWrapper_GetWindowHeight(), 0);
    void* handle = &handle;
    TVX_WindowWrapper_CreateWindow("x", 0, 0, 100, 100, &handle);
    EXPECT_EQ(handle, &handle);
    TVX_WindowWrapper_HideCursor();
    EXPECT_FALSE(TVX_WindowWrapper_IsCursorHidden());
}

}  // namespace
