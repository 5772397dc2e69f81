/*
 * Both routes into a tool end in one record: calls on the framework tool are handed to the
 * FakeTool that owns it, which appends them to its lists. WindowTest::SetUp puts the doubles
 * behind the window's hooks and clears the stroke, wheel and canvas state that one test could
 * leave to the next. TearDown drops the main window pointer before the base fixture's own
 * clean-up.
 */
#include "WindowFixture.h"

#include "core/KZMString.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"

bool RecordingFrameworkTool::IgnoreLockedViewportStatus() { return owner.ignoresLocks; }
void RecordingFrameworkTool::BeforeUse() { owner.BeforeUse(); }
void RecordingFrameworkTool::AfterUse() { owner.AfterUse(); }

bool RecordingFrameworkTool::OnMouse(TVX_Mesh*, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // The mesh is replaced by null: the record has no place for it and FakeTool::OnMouse ignores
    // it.
    owner.OnMouse(nullptr, viewport, button, state, x, y);
    return true;
}

bool RecordingFrameworkTool::OnMotion(TVX_Mesh*, TVX_Viewport* viewport, float x, float y)
{
    owner.OnMotion(nullptr, viewport, x, y);
    return true;
}

void FakeTool::OnMouse(TKZMPolyMesh*, TVX_Viewport* viewport, int button, int state, float fx, float fy)
{
    // The previous dab is copied here, so a later change to the framework tool cannot alter this
    // entry.
    calls.push_back({"OnMouse", button, state, fx, fy, IsMirrorStroke, framework.previousX, framework.previousY});
    viewports.push_back(viewport);
}

void FakeTool::OnMotion(TKZMPolyMesh*, TVX_Viewport*, float fx, float fy)
{
    calls.push_back({"OnMotion", -1, -1, fx, fy, IsMirrorStroke, framework.previousX, framework.previousY});
}

bool FakeTool::OnDoubleClick(TKZMPolyMesh*, TVX_Viewport*, float fx, float fy)
{
    calls.push_back({"OnDoubleClick", -1, -1, fx, fy, IsMirrorStroke});
    return true;
}

TVX_HostTool* FakeTools::NavigationTool(TVX_NavigationTool which)
{
    switch (which) {
    case TVX_NavigationTool::Move: return &move;
    case TVX_NavigationTool::Rotate: return &rotate;
    case TVX_NavigationTool::Zoom: return &zoom;
    }
    return nullptr;
}

FakeViewports::FakeViewports()
{
    for (int i = 0; i < 4; ++i) {
        viewports[i] = std::make_unique<TVX_Viewport>();
        viewports[i]->ViewportIndex = i;
        viewports[i]->SetName("Viewport %d", i);
    }
}

bool FakeImport::ImportRequiresDialog()
{
    std::string extension;
    // The answer follows the last path given to ConsiderImportingFile, so that call has to come
    // first.
    GetExtensionFromFileName(extension, considered.c_str());
    return KZMstrcmpi(extension.c_str(), "DisplayGroupSet") != 0;
}

void WindowTest::SetUp()
{
    GlkitTest::SetUp();
    // The hooks get addresses of fixture members, which are good only as long as this test object
    // lives.
    TVX_AssignHostViewports(&viewports);
    TVX_AssignHostTools(&tools);
    TVX_AssignHostImport(&import);
    TVX_AssignHostApplication(&application);
    application.SetStarted(true);
    IsMirrorStroke = false;
    UnlockMouseWheel();
    TVX_ResetCanvasState();
}

void WindowTest::TearDown()
{
    TVX_SetMainWindow(nullptr);
    GlkitTest::TearDown();
}
