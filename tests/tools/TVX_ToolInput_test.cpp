#include "tools/TVX_ToolInput.h"

#include "core/threads/TThreadCruncher.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/ToolsFixture.h"
#include "tools/TVX_Tool.h"

namespace {

// Records every call the host makes, with the mirror flag and the previous
// dab it saw.
struct Recorder : TVX_Tool {
    Recorder() { flags = ToolFlags_Default & ~ToolFlag_NeedsMesh; }
    void BeforeUse() override
    {
        log.push_back("before");
        TVX_Tool::BeforeUse();
    }
    void AfterUse() override
    {
        log.push_back("after");
        lookTimes.push_back(TThreadCruncher_LookTime());
        TVX_Tool::AfterUse();
    }
    bool RunsPassesBackToBack() override { return backToBack; }
    bool OnMouse(TVX_Mesh* m, TVX_Viewport* v, int button, int state, float x, float y) override
    {
        Note(state == 0 ? "press" : "release", x, y);
        lookTimes.push_back(TThreadCruncher_LookTime());
        return TVX_Tool::OnMouse(m, v, button, state, x, y);
    }
    bool OnMotion(TVX_Mesh* m, TVX_Viewport* v, float x, float y) override
    {
        Note("motion", x, y);
        return TVX_Tool::OnMotion(m, v, x, y);
    }
    void Note(const char* what, float x, float y)
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s %g %g%s prev %g %g", what, x, y, IsMirrorStroke ? " mirrored" : "",
                      previousX, previousY);
        log.push_back(line);
    }
    std::vector<std::string> log;
    bool backToBack = false;
    std::vector<std::chrono::microseconds> lookTimes;  // at each press, release and AfterUse
};

using ToolInput = ToolsTest;

bool AllNavLocked(TVX_ViewportManager& viewports, bool locked)
{
    for (int i = 0; i < 4; ++i)
        if ((viewports.Viewport(i)->NavLocked != 0) != locked) return false;
    return true;
}

// The release of a use always reaches the tool that took the press, however
// the use ends: a release over another viewport, a lost capture, a tool switch.
TEST_F(ToolInput, EveryUseEndsWithReleaseAndAfterUse)
{
    TVX_ToolManager* tools = Tools();
    TVX_Viewport* main = viewports->Viewport(0);
    enum class Ending { Release, CaptureLost, ToolSwitch };
    for (Ending ending : {Ending::Release, Ending::CaptureLost, Ending::ToolSwitch}) {
        SCOPED_TRACE(static_cast<int>(ending));
        Recorder tool;
        tools->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(tools->Input().Press(&tool, nullptr, main, 0, 0.1f, 0.2f, false, false));
        EXPECT_TRUE(tool.inUse);
        EXPECT_TRUE(AllNavLocked(*viewports, true));
        // Motion over another viewport does not reach a tool without MotionAnywhere.
        EXPECT_FALSE(tools->Input().Motion(viewports->Viewport(1), 0.3f, 0.2f));
        EXPECT_TRUE(tools->Input().Motion(main, 0.3f, 0.25f));
        switch (ending) {
        case Ending::Release: tools->Input().Release(0.5f, 0.5f); break;
        case Ending::CaptureLost: tools->Input().CaptureLost(); break;
        case Ending::ToolSwitch: tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Picker")); break;
        }
        ASSERT_GE(tool.log.size(), 2u);
        EXPECT_EQ(tool.log.back(), "after");
        EXPECT_EQ(tool.log[tool.log.size() - 2].rfind("release", 0), 0u) << tool.log[tool.log.size() - 2];
        EXPECT_FALSE(tool.inUse);
        EXPECT_TRUE(AllNavLocked(*viewports, false));
        EXPECT_FALSE(tools->Input().InUse());
        EXPECT_FALSE(tools->Input().Release(0, 0));  // nothing left to end
        tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Picker"));
    }
}

TEST_F(ToolInput, PressesThatDoNotReachTheTool)
{
    TVX_ToolManager* tools = Tools();
    Recorder tool;
    tool.flags &= ~ToolFlag_ViewportInput;
    EXPECT_FALSE(tools->Input().Press(&tool, nullptr, viewports->Viewport(0), 0, 0, 0, false, false));
    tool.flags |= ToolFlag_ViewportInput | ToolFlag_NeedsMesh;
    EXPECT_FALSE(tools->Input().Press(&tool, nullptr, viewports->Viewport(0), 0, 0, 0, false, false));
    tool.flags &= ~ToolFlag_NeedsMesh;
    // Viewport 1 is view-locked.
    EXPECT_FALSE(tools->Input().Press(&tool, nullptr, viewports->Viewport(1), 0, 0, 0, false, false));
    EXPECT_TRUE(tool.log.empty());
}

// Mirror X and Y: the call, then x negated, y negated, both negated, each
// with the previous dab mirrored alike and restored afterwards.
TEST_F(ToolInput, MirroredRepeats)
{
    TVX_ToolManager* tools = Tools();
    Recorder tool;
    tool.flags |= ToolFlag_Mirror;
    tool.previousX = 0.5f;
    tool.previousY = 0.25f;
    ASSERT_TRUE(tools->Input().Press(&tool, nullptr, viewports->Viewport(0), 0, 0.1f, 0.2f, true, true));
    const std::vector<std::string> expected = {
        "before",
        "press 0.1 0.2 prev 0.5 0.25",
        "press -0.1 0.2 mirrored prev -0.5 0.25",
        "press 0.1 -0.2 mirrored prev 0.5 -0.25",
        "press -0.1 -0.2 mirrored prev -0.5 -0.25",
    };
    EXPECT_EQ(tool.log, expected);
    EXPECT_EQ(tool.previousX, 0.5f);
    EXPECT_FALSE(IsMirrorStroke);
    tools->Input().Release(0.1f, 0.2f);
    EXPECT_EQ(tool.log.size(), 10u);

    // A tool that mirrors by itself gets single calls.
    Recorder self;
    self.flags |= ToolFlag_Mirror | ToolFlag_NoMirrorRepeat;
    tools->Input().Press(&self, nullptr, viewports->Viewport(0), 0, 0.1f, 0.2f, true, false);
    tools->Input().Release(0.1f, 0.2f);
    EXPECT_EQ(self.log.size(), 4u);
}

// A tool whose press and release run the pool's passes back to back has
// the pool's threads looking for work through the press, the release and
// AfterUse (the selection's recount), and only then; other tools leave the
// pool as it is.
TEST_F(ToolInput, ToolsWithPassesBackToBackKeepThePoolLookingThroughPressAndRelease)
{
    TVX_ToolManager* tools = Tools();
    const std::chrono::microseconds normal = TThreadCruncher_LookTime();
    ASSERT_LT(normal, TThreadCruncher_AwakeLookTime);
    for (bool backToBack : {false, true}) {
        SCOPED_TRACE(backToBack);
        Recorder tool;
        tool.backToBack = backToBack;
        tools->ChangeTool(nullptr, nullptr, &tool);
        ASSERT_TRUE(tools->Input().Press(&tool, nullptr, viewports->Viewport(0), 0, 0.1f, 0.2f, false, false));
        EXPECT_EQ(TThreadCruncher_LookTime(), normal);  // between press and release: the user's drag
        tools->Input().Motion(viewports->Viewport(0), 0.3f, 0.25f);
        tools->Input().Release(0.5f, 0.5f);
        const std::chrono::microseconds during = backToBack ? TThreadCruncher_AwakeLookTime : normal;
        EXPECT_EQ(tool.lookTimes, std::vector<std::chrono::microseconds>(3, during));
        EXPECT_EQ(TThreadCruncher_LookTime(), normal);
    }
}

}  // namespace
