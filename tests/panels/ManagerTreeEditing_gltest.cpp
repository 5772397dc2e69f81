// Renaming rows in place and moving highlighted rows by a drop on the tree.
#include "ManagerTreeFixture.h"

#include "app/managers/TVX_ObjectManager.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"

namespace {

class ManagerTreeEditing : public ManagerTree {
protected:
    // Highlights exactly these rows, as the program would (no press first).
    void Highlight(const std::vector<TVX_Thingy*>& items)
    {
        Tree()->UnselectAll();
        for (TVX_Thingy* item : items) Tree()->SelectItem(panel->FindRowOfItem(item->GetID()));
    }
    // The middle of a row in tree pixels.
    wxPoint Middle(const wxTreeItemId& row)
    {
        // The tree lays its rows out when idle; measure the laid-out rows.
        Tree()->OnInternalIdle();
        EXPECT_TRUE(Tree()->IsVisible(row)) << "a row inside a collapsed group has no place";
        wxRect rect;
        EXPECT_TRUE(Tree()->GetBoundingRect(row, rect, true));
        return rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    }
    // The marker as a drop delivers it.
    void DropOn(const wxTreeItemId& row, const char* name = TVX::GUI::ManagerTreeDragPath)
    {
        const wxPoint at = Middle(row);
        panel->OnDropItems(at.x, at.y, name);
    }
    std::vector<int> Queued()
    {
        std::vector<int> commands;
        while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent()) commands.push_back(event->GetCommand());
        return commands;
    }
    static std::vector<std::string> Names(const KZMList<TVX_Thingy*>& items)
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : items.items) names.push_back(item->GetName());
        return names;
    }
};

// Each rename against the rule of its item's kind; a refusal shows text 1215
// with the typed name and keeps the old name.
TEST_F(ManagerTreeEditing, RenamesFollowTheUniquenessRuleOfTheirKind)
{
    TVX_Object* alpha = app.AddObject("Alpha");
    app.AddObject("beta");
    TVX_MapManager* maps = app.Hub()->MapManager();
    TKZMMaterialMapSource* skin = maps->CreateNewImageMap("Skin.png", 2, 2);
    ASSERT_NE(skin, nullptr);
    ASSERT_NE(maps->CreateNewImageMap("Other.jpg", 2, 2), nullptr);
    std::unique_ptr<TVX_TopTreeGroup> tools(NamedTree("Tool Presets"));
    auto* preset = new TVX_Thingy;
    preset->SetName("%s", "Preset");
    tools->AddItem(preset);
    TVX::GUI::SetManagerTreeSectionSource(TVX::GUI::ManagerTreeSection::ToolPresets, [&] { return tools.get(); });
    Build();

    struct Case {
        const char* what;
        TVX_Thingy* item;
        const char* label;
        bool accepted;
        const char* stored;  // the item's name afterwards
    };
    const Case cases[] = {
        {"another object's name in other case", alpha, "BETA", false, "Alpha"},
        {"a case variant of its own name", alpha, "ALPHA", true, "ALPHA"},
        {"path characters become underscores", alpha, "a/b:c", true, "a_b_c"},
        {"a map name without an image extension", skin, "Skin", false, "Skin.png"},
        {"another map's name with another extension", skin, "other.PNG", false, "Skin.png"},
        {"a free map name", skin, "Face.png", true, "Face.png"},
        {"a preset's own name in other case (the preset itself counts)", preset, "PRESET", false, "Preset"},
        {"a free preset name", preset, "Mine", true, "Mine"},
        {"an unchanged edit shows no message", preset, "Mine", false, "Mine"},
        // Blanks alone, tabs and line breaks make no name (a line break
        // ended the project file's "Name" line early).
        {"blanks alone", alpha, "   ", false, "a_b_c"},
        {"a tab", alpha, "\t", false, "a_b_c"},
        {"a name with a tab", skin, "Face\t2.png", false, "Face.png"},
        {"a name with a line break", preset, "Two\nLines", false, "Mine"},
        {"blanks around a name", alpha, " Gamma ", true, " Gamma "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app.scripted.boxes.clear();
        EXPECT_EQ(panel->RenameRow(panel->FindRowOfItem(c.item->GetID()), c.label), c.accepted);
        EXPECT_STREQ(c.item->GetName(), c.stored);
        const std::string label = c.label;
        if (c.accepted || c.item->GetName() == label) {
            EXPECT_TRUE(app.scripted.boxes.empty());
        } else if (label.find_first_not_of(' ') == std::string::npos) {
            ASSERT_EQ(app.scripted.boxes.size(), 1u);
            EXPECT_EQ(app.scripted.boxes[0].text, "A name cannot be empty. Please enter a name.");
        } else if (label.find_first_of("\t\n") != std::string::npos) {
            ASSERT_EQ(app.scripted.boxes.size(), 1u);
            EXPECT_EQ(app.scripted.boxes[0].text, "A name cannot hold a tab or a line break. Please enter another name.");
        } else {
            ASSERT_EQ(app.scripted.boxes.size(), 1u);
            EXPECT_EQ(app.scripted.boxes[0].text,
                      std::string("The name \"") + c.label + "\" is already in use. Please choose a unique name.");
        }
    }
}

// Fixed names open no editor; an emptied or cancelled edit changes nothing;
// the editing flag follows the editor, so a drag waits for its end.
TEST_F(ManagerTreeEditing, FixedNamesAndCancelledEdits)
{
    TVX_Object* alpha = app.AddObject("Alpha");
    Build();
    wxTreeEvent begin(wxEVT_TREE_BEGIN_LABEL_EDIT, Tree(), Section("Objects"));
    panel->OnManagerTreeItemNameChanging(begin);
    EXPECT_FALSE(begin.IsAllowed());
    EXPECT_FALSE(panel->editingLabel);
    wxTreeEvent group0(wxEVT_TREE_BEGIN_LABEL_EDIT, Tree(),
                       panel->FindRowOfItem(app.Layers()->GetDisplayGroup(0)->GetID()));
    panel->OnManagerTreeItemNameChanging(group0);
    EXPECT_FALSE(group0.IsAllowed());

    const wxTreeItemId row = panel->FindRowOfItem(alpha->GetID());
    wxTreeEvent open(wxEVT_TREE_BEGIN_LABEL_EDIT, Tree(), row);
    panel->OnManagerTreeItemNameChanging(open);
    EXPECT_TRUE(open.IsAllowed());
    EXPECT_TRUE(panel->editingLabel);
    Highlight({alpha});
    panel->clickTimer.SetTime(1.0);
    EXPECT_FALSE(panel->CanStartDrag());
    EXPECT_FALSE(panel->RenameRow(row, ""));
    EXPECT_FALSE(panel->editingLabel);
    EXPECT_STREQ(alpha->GetName(), "Alpha");
    EXPECT_TRUE(panel->CanStartDrag());
    app.scripted.SetKeyDown(TOSKey::Shift, true);
    EXPECT_FALSE(panel->CanStartDrag()) << "Shift held";
}

// Objects dropped on a folder row move into it; dropped on an object row
// they join that object's folder. Only the whole-interface update is queued.
TEST_F(ManagerTreeEditing, ObjectsMoveIntoTheFolderDroppedOn)
{
    TVX_Object* a = app.AddObject("A");
    TVX_Object* b = app.AddObject("B");
    TVX_Object* c = app.AddObject("C");
    TVX_TreeGroup* folder = app.Objects()->AddNewObjectFolder(nullptr);
    folder->SetName("%s", "Sub");
    folder->SetMultiSelected(false);
    folder->SetCollapsed(false);  // its objects' rows are shown
    Build();
    KZMEvents_Clean();

    Highlight({a, b});
    DropOn(panel->FindRowOfItem(folder->GetID()));
    EXPECT_EQ(Names(folder->Items()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Names(app.Objects()->GetObjectTree()->Items()), std::vector<std::string>{"C"});
    EXPECT_EQ(Queued(), std::vector<int>{15001});

    Build();
    Highlight({c});
    DropOn(panel->FindRowOfItem(a->GetID()));
    EXPECT_EQ(Names(folder->Items()), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Queued(), std::vector<int>{15001});
}

// What a drop refuses: another section's rows (a beep), a highlighted
// target (nothing at all), a name that is not the marker (only the
// update), a folder into itself (stops without an update).
TEST_F(ManagerTreeEditing, RefusedDrops)
{
    TVX_Object* a = app.AddObject("A");
    TVX_TreeGroup* folder = app.Objects()->AddNewObjectFolder(nullptr);
    TVX_TreeGroup* inner = app.Objects()->AddNewObjectFolder(folder);
    Build();
    KZMEvents_Clean();

    Highlight({a});
    DropOn(Section("Materials"));
    EXPECT_EQ(app.scripted.beeps, 1);
    EXPECT_TRUE(Queued().empty());

    DropOn(panel->FindRowOfItem(a->GetID()));
    EXPECT_TRUE(Queued().empty());

    DropOn(panel->FindRowOfItem(folder->GetID()), "/home/someone/picture.png");
    EXPECT_EQ(Queued(), std::vector<int>{15001});
    EXPECT_EQ(app.Objects()->GetObjectTree()->Items().Count(), 1);

    Highlight({folder});
    DropOn(panel->FindRowOfItem(inner->GetID()));
    EXPECT_TRUE(Queued().empty());
    EXPECT_EQ(folder->GetParent(), app.Objects()->GetObjectTree());
    EXPECT_EQ(app.scripted.beeps, 1);
}

// Two paint layers dropped on a third go where the third was in the list
// and keep their shown order (the section shows the list last first); the
// maps are mixed again and every viewport redrawn.
TEST_F(ManagerTreeEditing, PaintLayersReorderAroundTheTarget)
{
    TVX_MapLayerGroup* layers = app.Hub()->MapManager()->GetMapLayerGroup();
    std::vector<TVX_Thingy*> made;
    for (const char* name : {"L0", "L1", "L2"}) {
        TVX_LayerDefinition* layer = layers->CreateNewLayer();
        layer->SetName("%s", name);
        made.push_back(layer);
    }
    Build();
    EXPECT_EQ(Children(Section("Image Map Layers")), (std::vector<Row>{{"L2"}, {"L1"}, {"L0"}}));
    KZMEvents_Clean();
    const int changesBefore = app.Viewports()->changes;

    Highlight({made[0], made[1]});
    DropOn(panel->FindRowOfItem(made[2]->GetID()));
    EXPECT_EQ(Names(layers->Items()), (std::vector<std::string>{"L2", "L0", "L1"}));
    EXPECT_EQ(app.Viewports()->changes, changesBefore + 1);
    EXPECT_EQ(Queued(), std::vector<int>{15001});
    Build();
    EXPECT_EQ(Children(Section("Image Map Layers")), (std::vector<Row>{{"L1"}, {"L0"}, {"L2"}}));
}

}  // namespace
