// The blend dispatch: which ids reach a member, which are refused, and the
// "Type" list's labels and hints.
#include <gtest/gtest.h>

#include "core/TKZMLanguage.h"
#include "paint/TVX_BlendDispatch.h"

namespace {

int lastBlendCalled = -1;

// A member that records which id it was fetched for.
TVX_BlendMember RecordingMemberFor(int blend)
{
    lastBlendCalled = blend;
    return [](const TVX_RasterizeOptions&, const TVX_BlendContext&) { return true; };
}

// Ids without a member, and ids outside the table, never reach the hook,
// even when the hook would answer for them.
TEST(BlendDispatch, RefusesIdsWithoutMemberAndOutOfRange)
{
    TVX_BlendMemberHook.Install(&RecordingMemberFor);
    TVX_RasterizeOptions options;
    const TVX_BlendContext context;
    for (int blend : {1, 5, 6, 17, 21, 31, 38, 43, 46, 100, -1, -46}) {
        SCOPED_TRACE(blend);
        lastBlendCalled = -100;
        EXPECT_FALSE(TVX_DispatchBlendTriangle(blend, options, context));
        EXPECT_EQ(lastBlendCalled, -100);
        EXPECT_FALSE(TVX_BlendTypeHasMember(blend));
    }
    int members = 0;
    for (int blend = 0; blend < TVX_BLEND_TYPE_COUNT; ++blend) {
        if (!TVX_BlendTypeHasMember(blend)) continue;
        ++members;
        EXPECT_TRUE(TVX_DispatchBlendTriangle(blend, options, context)) << blend;
        EXPECT_EQ(lastBlendCalled, blend);
    }
    EXPECT_EQ(members, 38);
}

// A member not installed yet (the hook's fallback, or a blend floor that has
// not built it) refuses cleanly.
TEST(BlendDispatch, UninstalledMembersRefuseCleanly)
{
    TVX_RasterizeOptions options;
    for (int blend = 0; blend < TVX_BLEND_TYPE_COUNT; ++blend)
        EXPECT_FALSE(TVX_DispatchBlendTriangle(blend, options, TVX_BlendContext{})) << blend;
    TVX_BlendMemberHook.Install([](int) -> TVX_BlendMember { return nullptr; });
    EXPECT_FALSE(TVX_DispatchBlendTriangle(2, options, TVX_BlendContext{}));
}

TEST(BlendDispatch, LabelsAndHintsOfTheTypeList)
{
    struct Case {
        int blend;
        const char* label;
        const char* hint;
    } cases[] = {
        {0, "Replace", ""},
        {1, "ERROR", ""},
        {4, "Pixel Blur", "Pixel Blur"},
        {11, "RGB Up-Down", "RGB Up-Down"},
        {18, "RGB Up-Down", "RGB Up-Down"},
        {19, "Saturation Down", "Saturation Down\n- Decreases the saturation of the destination pixels."},
        {35, "ERROR", ""},
        {37, "ERROR", ""},
        {42, "Emboss", "Emboss"},
        {44, "Clone Brush",
         "Clone Brush\n- Hold ALT and click on the reference point in the viewport\n- Then paint in the viewport to "
         "clone the part around the reference point."},
        {45, "ERROR", ""},
        {46, "ERROR", ""},
        {-1, "ERROR", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        EXPECT_EQ(TVX_BlendTypeLabel(c.blend), c.label);
        EXPECT_EQ(TVX_BlendTypeHint(c.blend), c.hint);
    }
    EXPECT_EQ(TVX_BlendTypeHint(2), Lang.GetText(558));
    EXPECT_EQ(TVX_BlendTypeLabel(24), "Lightness To Target");
}

}  // namespace
