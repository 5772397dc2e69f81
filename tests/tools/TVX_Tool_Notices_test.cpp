// What the program tells a tool besides its input: that every tool exists
// (OnInitialize), that its controls are about to be built (BeforeUpdateInterface),
// that a record naming it was undone or redone (OnUndo), and what the
// viewports ask of it (RequiresHardwareRendering). Recording tools stand in
// for two classes of the registry, so the real tool manager creates them at
// start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/undo/TVX_UndoManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/TVX_ToolRegistry.h"
#include "tools/ToolsFixture.h"

namespace {

std::vector<std::string> g_calls;  // every call of a recording tool, "<tool>: <call>"

class RecordingTool final : public TVX_Tool {
public:
    explicit RecordingTool(const char* name) { SetName("%s", name); }
    void OnInitialize() override
    {
        TVX_ToolManager* tools = TVX_GetToolManager();
        Record("OnInitialize, tools filed " + std::to_string(tools ? tools->toolsByName.size() : 0));
    }
    void BeforeUpdateInterface() override { Record("BeforeUpdateInterface"); }
    void UpdateParameters() override { Record("UpdateParameters"); }
    void OnActivate() override { Record("OnActivate"); }
    void OnDeactivate() override { Record("OnDeactivate"); }
    void OnUndo(TVX_Undo_Node* record) override
    {
        Record("OnUndo " + std::to_string(record->kind) + " \"" + record->message + "\"");
    }
    bool RequiresHardwareRendering() override { return hardware; }

    bool hardware = false;

private:
    void Record(const std::string& call) { g_calls.push_back(std::string(GetName()) + ": " + call); }
};

class ToolNotices : public ToolsTest {
protected:
    void SetUp() override
    {
        g_calls.clear();
        TVX_AssignToolFactory([](const char* className) -> TVX_Tool* {
            const std::string name = className;
            if (name == "TVX_Picker") return new RecordingTool("Picker");
            if (name == "TVX_WeldVertices") return new RecordingTool("Weld Vertices");
            return nullptr;
        });
        ToolsTest::SetUp();
        picker = dynamic_cast<RecordingTool*>(Tools()->GetToolByName("Picker"));
        weld = dynamic_cast<RecordingTool*>(Tools()->GetToolByName("Weld Vertices"));
    }
    TVX_UndoManager* Undo() const { return App->GetWorkerManager()->UndoManager(); }

    RecordingTool* picker = nullptr;
    RecordingTool* weld = nullptr;
};

// The start-up creates and files all 46 tools, then tells each once.
TEST_F(ToolNotices, EveryToolIsToldOnceAllExist)
{
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(weld, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Picker: OnInitialize, tools filed 46",
                                                 "Weld Vertices: OnInitialize, tools filed 46"}));
}

// A switch rebuilds the new tool's controls after activating it, each
// rebuild announced first; a switch to the current tool rebuilds nothing.
TEST_F(ToolNotices, ControlsAreRebuiltAfterTheToolIsTold)
{
    ASSERT_NE(weld, nullptr);
    g_calls.clear();
    Tools()->ChangeTool(nullptr, weld->toolList, weld);
    Tools()->ChangeTool(nullptr, weld->toolList, weld);
    Tools()->ChangeTool(nullptr, picker->toolList, picker);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"Picker: OnDeactivate", "Weld Vertices: OnActivate",
                                                 "Weld Vertices: BeforeUpdateInterface",
                                                 "Weld Vertices: UpdateParameters", "Weld Vertices: OnDeactivate",
                                                 "Picker: OnActivate", "Picker: BeforeUpdateInterface",
                                                 "Picker: UpdateParameters"}));
}

// Undo and Redo tell the tool a record names, with the record, after
// replaying it; records naming no tool or an object tell no tool.
TEST_F(ToolNotices, UndoAndRedoTellTheToolTheRecordNames)
{
    ASSERT_NE(picker, nullptr);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(picker, TVX_Undo_Header, 0, "Picker step", false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(nullptr, TVX_Undo_Header, 0, "Plain step", false);
    ++App->UndoActionGroup;
    Undo()->SetupCurrentUndo(weld, TVX_Undo_Transform, -1, "Weld step", false);
    g_calls.clear();
    struct Step {
        bool redo;
        std::vector<std::string> calls;
    } steps[] = {
        {false, {"Weld Vertices: OnUndo 1004 \"Weld step\""}},
        {false, {}},
        {false, {"Picker: OnUndo 1000 \"Picker step\""}},
        // The redo record of a tool's header still names the tool.
        {true, {"Picker: OnUndo 1000 \"Picker step\""}},
        {true, {}},
        {false, {}},
        {false, {"Picker: OnUndo 1000 \"Picker step\""}},
    };
    int n = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(n++);
        g_calls.clear();
        ++App->UndoActionGroup;
        if (step.redo)
            Undo()->Redo();
        else
            Undo()->Undo();
        EXPECT_EQ(g_calls, step.calls);
    }
}

// A viewport showing the current map channel renders in software, unless the
// current tool needs OpenGL drawing.
TEST_F(ToolNotices, ViewportsDrawThroughOpenGLForAToolThatNeedsIt)
{
    ASSERT_NE(picker, nullptr);
    TVX_Viewport* viewport = viewports->Viewport(0);
    viewport->Resize(0, 0, 64, 48);
    viewport->DisplayMode = 3;
    for (bool hardware : {false, true, false}) {
        SCOPED_TRACE(hardware);
        picker->hardware = hardware;
        viewports->OnSingleViewportChanged(viewport);
        viewports->DrawViewport(viewport, true);
        EXPECT_EQ(viewports->GetLastDrawDecision().renderType,
                  hardware ? TVX_RenderType_OpenGL : TVX_RenderType_Software);
    }
}

}  // namespace
