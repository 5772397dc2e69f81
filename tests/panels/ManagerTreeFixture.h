#pragma once
// The manager tree's test fixture: the program's toolkit (PanelsToolkit.h), a
// headless application with its real managers (and a real import/export
// manager), a frame holding the panel, and a recording of the action panel
// modes the tree asks for.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <memory>
#include <ostream>

#include "PanelsToolkit.h"
#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"

using TVX::GUI::ManagerTreePanel;

// Registered before the application is made, so the hub has a real
// import/export manager (the image-map import).
struct RegisterIO {
    RegisterIO() { TVX_RegisterManagerFactory(TVX_ManagerSlot::IO, TVX_MakeManager<TVX_IOManager>); }
};

struct Row {
    std::string text;
    bool bold = false;
    bool operator==(const Row& other) const { return text == other.text && bold == other.bold; }
};
inline std::ostream& operator<<(std::ostream& out, const Row& row) { return out << '"' << row.text << (row.bold ? "\" bold" : "\""); }

class ManagerTree : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(toolkit.started);
        KZMEvents_Clean();
        TVX_FrontEnd().SetActionPanelMode.Install([this](int mode) { actionModes.push_back(mode); });
        frame = new wxFrame(nullptr, wxID_ANY, "tree", wxPoint(0, 0), wxSize(269, 900));
        frame->Show();
    }
    void TearDown() override
    {
        for (auto section : {TVX::GUI::ManagerTreeSection::BrushTilePresets, TVX::GUI::ManagerTreeSection::ViewportPresets,
                             TVX::GUI::ManagerTreeSection::ToolPresets, TVX::GUI::ManagerTreeSection::Hotkeys})
            TVX::GUI::SetManagerTreeSectionSource(section, nullptr);
        frame->Destroy();
        wxTheApp->ProcessIdle();
        KZMEvents_Clean();
    }
    ManagerTreePanel* Build()
    {
        if (panel) panel->Destroy();
        panel = new ManagerTreePanel(frame);
        panel->SetSize(269, 900);
        panel->PopulateManagerMenu();
        return panel;
    }
    wxTreeCtrl* Tree() const { return panel->Tree(); }
    std::vector<Row> Children(const wxTreeItemId& row) const
    {
        std::vector<Row> rows;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(row, cookie); c.IsOk(); c = Tree()->GetNextChild(row, cookie))
            rows.push_back({Tree()->GetItemText(c).utf8_string(), Tree()->IsBold(c)});
        return rows;
    }
    wxTreeItemId Section(const std::string& caption) const
    {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = Tree()->GetFirstChild(panel->Root(), cookie); c.IsOk();
             c = Tree()->GetNextChild(panel->Root(), cookie))
            if (Tree()->GetItemText(c).utf8_string() == caption) return c;
        return {};
    }
    // A press on the row, as the toolkit delivers it, then the tree's own
    // selection of it alone (a plain click).
    void Click(const wxTreeItemId& row)
    {
        // The tree lays its rows out when idle; measure the laid-out rows.
        Tree()->OnInternalIdle();
        wxRect rect;
        ASSERT_TRUE(Tree()->GetBoundingRect(row, rect, true));
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2));
        panel->OnLeftDown(press);
        if (!panel->userClicked) return;  // consumed
        Tree()->UnselectAll();
        panel->userClicked = true;
        Tree()->SelectItem(row);
    }
    // A one-quad mesh for the object, with one material of that name.
    static TKZMMaterial* GiveMaterial(TVX_Object* object, const char* name)
    {
        BuildGridMesh(*object->GetMesh(), 1, 1);
        object->GetMesh()->materials = std::make_unique<TKZMMaterialList>();
        auto* material = new TKZMMaterial;
        material->SetName("%s", name);
        object->GetMesh()->materials->AddItem(material);
        return material;
    }
    static TVX_TopTreeGroup* NamedTree(const char* name)
    {
        auto* group = new TVX_TopTreeGroup;
        group->SetName("%s", name);
        return group;
    }

    // The toolkit first: its start installs the toolkit's message boxes,
    // which the application fixture's scripted ones then replace.
    struct ToolkitFirst {
        ToolkitFirst() { started = StartPanelsToolkit(); }
        bool started;
    } toolkit;
    RegisterIO io;
    AppFixture app;
    wxFrame* frame = nullptr;
    ManagerTreePanel* panel = nullptr;
    std::vector<int> actionModes;
};

