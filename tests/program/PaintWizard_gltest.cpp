// The paint setup wizard as a user runs it in the program's window: the
// real figure imported, everything selected, the wizard's Execute button
// clicked in the tool panel with auto-UV, colour and bump maps at 1024, the
// confirmation answered, and the undo command of Ctrl+Z taking it all back.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "support/ScriptedOS.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "transfer/TVX_PaintWizard.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

class ProgramWizard : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
    }
    static std::vector<std::string> MapNames()
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : TVX_Hub()->MapManager()->GetMapTree()->Items().items)
            if (dynamic_cast<TKZMMaterialMapSource*>(item)) names.push_back(item->GetName());
        return names;
    }
    static bool Listed(wxListBox* list, const std::string& line)
    {
        for (unsigned i = 0; i < list->GetCount(); ++i)
            if (list->GetString(i).ToStdString() == line) return true;
        return false;
    }
    ProgramSession& session = ProgramSession::Get();
};

TEST_F(ProgramWizard, ExecuteSetsUpTheFigureAndUndoTakesItBack)
{
    TVX_WorkerManager* hub = TVX_Hub();
    ASSERT_NE(hub, nullptr);
    auto* frame = dynamic_cast<TVX::GUI::MainWindow*>(wxTheApp->GetTopWindow());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(hub->IOManager()->ImportObject(TARVIX_SHARED_DATA "/makehuman/base.obj"));
    session.Run(1.0);
    TVX_Mesh* mesh = hub->ObjectManager()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(TVX_Commands().CallCommandByName("SelectAll"));
    session.Run(0.5);
    const std::vector<float> before(mesh->textureVertices.data, mesh->textureVertices.data + 2 * mesh->GetTVertexCount());
    const std::vector<std::string> mapsBefore = MapNames();

    auto* wizard = dynamic_cast<TVX_PaintWizard*>(hub->ToolManager()->GetToolByName("Paint Setup Wizard"));
    ASSERT_NE(wizard, nullptr);
    wizard->autoUV = true;
    wizard->colorMap = wizard->bumpMap = true;
    wizard->width = wizard->height = 1024.0f;
    hub->ToolManager()->ChangeTool(nullptr, nullptr, wizard);
    session.Run(1.0);

    // The confirmation is answered OK by a scripted box.
    ScriptedOS scripted;
    scripted.QueueAnswer(TOSAnswer::Ok);
    wxWindow* execute = wxWindow::FindWindowByLabel("Execute", frame);
    std::printf("Execute pressed %s\n", execute && execute->IsShownOnScreen() ? "with the pointer" : "through its parameter");
    if (execute && execute->IsShownOnScreen()) {
        wxUIActionSimulator click;
        click.MouseMove(execute->GetScreenRect().GetPosition() + wxPoint(execute->GetSize().x / 2, execute->GetSize().y / 2));
        session.Run(0.2);
        click.MouseClick();
    } else {
        // The tool panel shows the list in the legacy GL panel: the button's protocol.
        wizard->RebuildParameters();
        TVX_Parameter* button = wizard->FindParameter("Execute");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(TVX_Parameter_PressButton(button->GetID()));
    }
    session.Run(4.0);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_TRUE(Listed(frame->messageListBox, "> \"Paint Setup Wizard\" complete"));
    // Every object of the session gets its own pair of maps.
    const std::vector<std::string> maps = MapNames();
    ASSERT_GE(maps.size(), mapsBefore.size());
    const std::vector<std::string> made(maps.begin() + static_cast<long>(mapsBefore.size()), maps.end());
    const size_t objects = TVX_ObjectMeshes(0).size();
    EXPECT_EQ(made.size(), 2 * objects);
    EXPECT_NE(std::find(made.begin(), made.end(), "Color.PNG"), made.end());
    EXPECT_NE(std::find(made.begin(), made.end(), "Bump.PNG"), made.end());
    TKZMMaterialChannel* colour = mesh->GetMaterial(0)->GetChannelFromName("Color");
    ASSERT_NE(colour, nullptr);
    EXPECT_NE(colour->GetMapID(), 0u);

    // Undo as the Ctrl+Z hotkey runs it (the named command "Undo").
    ASSERT_TRUE(TVX_Commands().CallCommandByName("Undo"));
    session.Run(2.0);
    EXPECT_EQ(colour->GetMapID(), 0u);
    const std::vector<float> after(mesh->textureVertices.data, mesh->textureVertices.data + 2 * mesh->GetTVertexCount());
    EXPECT_EQ(after, before);
}

}  // namespace
