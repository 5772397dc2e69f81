// The colour brush and the eraser (fixed blend types, no Type list), and the
// Type list callback of the paint brushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_ColorBrush.h"
#include "tools/TVX_Parameter.h"
#include "tools/ToolsFixture.h"

namespace {

struct ColorBrushes : ToolsTest {
    void TearDown() override
    {
        OS.SetAltHeld(false);
        OS.SetShiftHeld(false);
        ToolsTest::TearDown();
    }
    static std::vector<std::string> Names(TVX_Tool& tool)
    {
        std::vector<std::string> names;
        for (int i = 0; i < tool.parameters.Count(); ++i) names.push_back(tool.parameters[i]->GetName());
        return names;
    }
};

// Both tools: the touch-up brush's sliders without Type, and their blend
// type restored by every rebuild, whatever was stored before.
TEST_F(ColorBrushes, FixedBlendTypeAndNoTypeList)
{
    const std::vector<std::string> expected = {Lang.GetText(110), Lang.GetText(112), Lang.GetText(134),
                                               Lang.GetText(841), Lang.GetText(839)};
    TVX_ColorBrush colour;
    TVX_EraserBrush eraser;
    struct Case {
        TVX_TouchupBrush* brush;
        const char* name;
        int blend;
    } cases[] = {{&colour, "Paint Brush", 0}, {&eraser, "Paint Eraser", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.brush->GetName(), c.name);
        EXPECT_EQ(c.brush->GetTrueBlendType(), c.blend);
        // A Type list left over from elsewhere goes with the rebuild.
        c.brush->AddListParameter(Lang.GetText(837), "", &TVX_BlendType_ListFunc, false);
        c.brush->SetBlendType(22);
        c.brush->UpdateParameters();
        EXPECT_EQ(c.brush->GetTrueBlendType(), c.blend);
        EXPECT_EQ(c.brush->FindParameter(reinterpret_cast<const void*>(&TVX_BlendType_ListFunc)), nullptr);
        EXPECT_EQ(Names(*c.brush), expected);
        EXPECT_FALSE(c.brush->DoDrawGenericOverlayToolSpecific());
    }
    EXPECT_FALSE(eraser.UseBrushImage());
    EXPECT_FALSE(eraser.UsingBrushImage());
    EXPECT_NE(std::string(eraser.GetHint()).find("Erases the portions of the alpha mask"), std::string::npos);
    EXPECT_NE(std::string(colour.GetHint()).find("Standard paint brush"), std::string::npos);
}

// ALT and SHIFT at the start of a use erase with the colour brush too; ALT
// alone keeps Replace (it has no ALT twin).
TEST_F(ColorBrushes, AltShiftErasesWithTheColourBrush)
{
    TVX_ColorBrush colour;
    Tools()->ChangeTool(nullptr, nullptr, &colour);
    OS.SetAltHeld(true);
    OS.SetShiftHeld(true);
    colour.BeforeUse();
    colour.AfterUse();
    EXPECT_EQ(colour.GetBlendType(), 45);
    OS.SetShiftHeld(false);
    colour.BeforeUse();
    colour.AfterUse();
    colour.altAtPress = true;
    EXPECT_EQ(colour.GetBlendType(), 0);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

TEST_F(ColorBrushes, FactoryBuildsBothByClassName)
{
    std::unique_ptr<TVX_Tool> colour(TVX_CreateColorOrEraserBrush("TVX_ColorBrush"));
    std::unique_ptr<TVX_Tool> eraser(TVX_CreateColorOrEraserBrush("TVX_EraserBrush"));
    EXPECT_NE(dynamic_cast<TVX_ColorBrush*>(colour.get()), nullptr);
    EXPECT_NE(dynamic_cast<TVX_EraserBrush*>(eraser.get()), nullptr);
    EXPECT_EQ(TVX_CreateColorOrEraserBrush("TVX_CloneBrush"), nullptr);
    EXPECT_EQ(TVX_CreateColorOrEraserBrush(nullptr), nullptr);
}

// The Type list of a brush whose range is 7..16.
TEST_F(ColorBrushes, TypeListAnswersForTheBrushRange)
{
    TVX_TouchupBrush brush;
    brush.SetMinBlendType(7);
    brush.SetMaxBlendType(16);
    TVX_Parameter* list = brush.AddListParameter(Lang.GetText(837), "", &TVX_BlendType_ListFunc, false);
    ASSERT_NE(list, nullptr);
    auto ask = [&](int command, int index) {
        auto event = std::make_unique<KZMEvent>(&TVX_BlendType_ListFunc, list->GetID(), command, index);
        EXPECT_TRUE(TVX_BlendType_ListFunc(event.get()));
        return event;
    };
    EXPECT_EQ(ask(4, 0)->intParams[0], 10);
    EXPECT_STREQ(ask(0, 2)->GetStringParameter(0), "Overlay");
    EXPECT_STREQ(ask(1, 2)->GetStringParameter(0), "Overlay");
    EXPECT_STREQ(ask(0, 7)->GetStringParameter(0), "Saturation To Target");
    EXPECT_STREQ(ask(1, 7)->GetStringParameter(0), Lang.GetText(87));
    // The chosen mode's index even while ALT paints its twin.
    brush.SetBlendType(11);
    brush.altAtPress = true;
    EXPECT_EQ(brush.GetBlendType(), 18);
    EXPECT_EQ(ask(2, 0)->GetIndex(), 4);
    // Choosing: the type, a tool panel and viewport refresh.
    commands.clear();
    ask(3, 2);
    EXPECT_EQ(brush.GetTrueBlendType(), 9);
    EXPECT_EQ(commands, (std::vector<int>{12015, 7033}));
    // Unknown commands and parameters that are not a paint brush's.
    KZMEvent other(&TVX_BlendType_ListFunc, list->GetID(), 9, 0);
    EXPECT_FALSE(TVX_BlendType_ListFunc(&other));
    KZMEvent stale(&TVX_BlendType_ListFunc, 0, 4, 0);
    EXPECT_FALSE(TVX_BlendType_ListFunc(&stale));
}

}  // namespace
