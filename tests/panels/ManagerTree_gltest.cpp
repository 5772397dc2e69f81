// The manager tree on a real toolkit tree control: what it lists, how a
// selection reaches the scene items, the drag that carries an image map to
// the viewports, and the checks of renaming and moving rows.
#include "ManagerTreeFixture.h"
#include "commands/TVX_DispatchGate.h"
#include "panels/TVX_PanelFactories.h"
#include "render/raster/TVX_Layer.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowFloorHosts.h"
#include "support/TempFolder.h"

namespace {

const char* const kSeparator = "______________________________________";

// The fixed sections in their order, the separators (bold but the last), the
// empty last row, and the placeholder of every empty group.
TEST_F(ManagerTree, EmptyProjectListsEverySectionInOrder)
{
    std::unique_ptr<TVX_TopTreeGroup> brush(NamedTree("Brush Tile Presets")), viewport(NamedTree("Viewport Presets")),
        tool(NamedTree("Tool Presets")), hotkeys(NamedTree("Hotkeys"));
    using TVX::GUI::ManagerTreeSection;
    TVX::GUI::SetManagerTreeSectionSource(ManagerTreeSection::BrushTilePresets, [&] { return brush.get(); });
    TVX::GUI::SetManagerTreeSectionSource(ManagerTreeSection::ViewportPresets, [&] { return viewport.get(); });
    TVX::GUI::SetManagerTreeSectionSource(ManagerTreeSection::ToolPresets, [&] { return tool.get(); });
    TVX::GUI::SetManagerTreeSectionSource(ManagerTreeSection::Hotkeys, [&] { return hotkeys.get(); });
    Build();
    const std::vector<Row> expected = {
        {"Objects"}, {"Materials"}, {"Image Maps"}, {kSeparator, true},
        {"Image Map Layers"}, {"Display Groups"}, {kSeparator, true},
        {"Morphs"}, {"Groups"}, {kSeparator, true},
        {"Selection Presets"}, {"Brush Tile Presets"}, {"Viewport Presets"}, {"Tool Presets"}, {kSeparator, true},
        {"Hotkeys"}, {kSeparator, false}, {""},
    };
    EXPECT_EQ(Children(panel->Root()), expected);
    EXPECT_FALSE(panel->HasDropTarget()) << "nothing highlighted: the tree refuses drops";
    for (const char* empty : {"Objects", "Materials", "Image Maps", "Image Map Layers", "Morphs", "Groups",
                              "Selection Presets", "Brush Tile Presets", "Hotkeys"}) {
        SCOPED_TRACE(empty);
        EXPECT_EQ(Children(Section(empty)), std::vector<Row>{{"( empty )"}});
    }
    // Display group 0 is enabled from the start; 30 and 31 never appear.
    EXPECT_EQ(Children(Section("Display Groups")), std::vector<Row>{{"All Polygons"}});
    EXPECT_TRUE(app.Layers()->GetDisplayGroup(0)->PropertyBool("NO_RENAME"));
    // Separators and placeholders have no item; pressing one selects nothing.
    wxTreeItemIdValue cookie;
    const wxTreeItemId placeholder = Tree()->GetFirstChild(Section("Objects"), cookie);
    panel->userClicked = false;
    Click(placeholder);
    EXPECT_FALSE(panel->userClicked);
    EXPECT_FALSE(Tree()->IsSelected(placeholder));
}

// Objects are sorted by name (letter case ignored), the current one carries
// the marker, the others the page; materials list their channels below them.
TEST_F(ManagerTree, ObjectsSortedWithCurrentMarkerAndMaterialChannels)
{
    TVX_Object* b = app.AddObject("beta");
    TVX_Object* a = app.AddObject("Alpha");
    app.Objects()->SetCurrentObject(b);
    TKZMMaterial* skin = GiveMaterial(a, "Skin");
    Build();
    const wxTreeItemId objects = Section("Objects");
    EXPECT_EQ(Children(objects), (std::vector<Row>{{"Alpha"}, {"beta"}}));
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(a->GetID())), TVX::GUI::TreeImage_Page);
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(b->GetID())), TVX::GUI::TreeImage_CurrentMarker);
    const wxTreeItemId skinRow = panel->FindRowOfItem(skin->GetID());
    ASSERT_TRUE(skinRow.IsOk());
    EXPECT_EQ(Children(skinRow), (std::vector<Row>{{"Color"}, {"Transparency"}, {"Bump"}, {"Displacement"},
                                                   {"Specular"}, {"Ambient"}, {"Glossy"}}));
    EXPECT_TRUE(skin->PropertyBool("EXPANDABLE_ITEM"));
    // A new material is collapsed; its expand state is the material's own.
    EXPECT_EQ(Tree()->GetItemImage(skinRow), TVX::GUI::TreeImage_ArrowRight);
    EXPECT_FALSE(Tree()->IsExpanded(skinRow));
    skin->SetCollapsed(false);
    Build();
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(skin->GetID())), TVX::GUI::TreeImage_ArrowDown);
    EXPECT_TRUE(Tree()->IsExpanded(panel->FindRowOfItem(skin->GetID())));
    // Collapsing the row by hand is kept in the material for the next rebuild.
    Tree()->Collapse(panel->FindRowOfItem(skin->GetID()));
    EXPECT_TRUE(skin->Collapsed());
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(skin->GetID())), TVX::GUI::TreeImage_ArrowRight);
}

// A plain click highlights its item alone (the other section loses its
// highlight), makes an object current and publishes the ids; the scene
// items' flags, not the rows, survive a rebuild.
TEST_F(ManagerTree, ClickHighlightsTheItemAloneAndSurvivesARebuild)
{
    TVX_Object* a = app.AddObject("A");
    TVX_Object* b = app.AddObject("B");
    app.Objects()->SetCurrentObject(a);
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateNewImageMap("skin.png", 4, 4);
    ASSERT_NE(map, nullptr);
    Build();
    EXPECT_TRUE(Tree()->IsSelected(panel->FindRowOfItem(map->GetID())));

    actionModes.clear();
    Click(panel->FindRowOfItem(b->GetID()));
    EXPECT_TRUE(b->MultiSelected());
    EXPECT_FALSE(a->MultiSelected());
    EXPECT_FALSE(map->MultiSelected()) << "a click in Objects unhighlights the Image Maps section";
    EXPECT_EQ(app.Objects()->GetCurrentObject(), b);
    EXPECT_EQ(app.Hub()->UtilityManager()->GetSelectedManagerItems(), std::vector<int32_t>{static_cast<int32_t>(b->GetID())});
    EXPECT_EQ(actionModes, std::vector<int>{2});
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(b->GetID())), TVX::GUI::TreeImage_CurrentMarker);
    EXPECT_EQ(Tree()->GetItemImage(panel->FindRowOfItem(a->GetID())), TVX::GUI::TreeImage_Page);

    Click(panel->FindRowOfItem(a->GetID()));
    EXPECT_TRUE(a->MultiSelected());
    EXPECT_FALSE(b->MultiSelected());

    Build();
    EXPECT_TRUE(Tree()->IsSelected(panel->FindRowOfItem(a->GetID())));
    EXPECT_FALSE(Tree()->IsSelected(panel->FindRowOfItem(b->GetID())));
    // A selection the program makes (no press first) is not acted on.
    Tree()->SelectItem(panel->FindRowOfItem(b->GetID()));
    EXPECT_FALSE(b->MultiSelected());
    // Nor is a click while the named-command dispatcher is off.
    {
        TVX_DispatchTempDisabler off(TVX_NamedCommandGate());
        Click(panel->FindRowOfItem(b->GetID()));
    }
    EXPECT_FALSE(b->MultiSelected());
    EXPECT_TRUE(a->MultiSelected());
}

// The artist's path: an image imported as a map is the highlighted row of
// "Image Maps" when the tree is rebuilt, and the map manager lists it as the
// highlighted map that a drop on a viewport binds.
TEST_F(ManagerTree, ImportedImageMapIsHighlightedAfterRebuild)
{
    TVX_IOManager* io = app.Hub()->IOManager();
    ASSERT_NE(io, nullptr);
    TKZMMaterialMapSource* map = io->ImportImageMap(TARVIX_SHARED_DATA "/makehuman/eyes/brown_eye.png");
    ASSERT_NE(map, nullptr);
    Build();
    const wxTreeItemId row = panel->FindRowOfItem(map->GetID());
    ASSERT_TRUE(row.IsOk());
    EXPECT_EQ(Tree()->GetItemText(Tree()->GetItemParent(row)), "Image Maps");
    EXPECT_EQ(Tree()->GetItemText(row), "brown_eye.png");
    wxArrayTreeItemIds selected;
    ASSERT_EQ(Tree()->GetSelections(selected), 1u);
    EXPECT_EQ(selected[0], row);
    EXPECT_EQ(app.Hub()->MapManager()->GetHighlightedMaps(), std::vector<TKZMMaterialMapSource*>{map});
    EXPECT_TRUE(panel->HasDropTarget()) << "a highlighted mapped row lets the tree take drops";
    // The map tree starts collapsed, so the row is highlighted but hidden
    // until the section is opened.
    EXPECT_FALSE(Tree()->IsVisible(row));
}

// Names that a file gave in Latin-1 (a picture's file name, an OBJ's object
// and material names from an older system) showed as empty rows, and an
// empty row got no icon: each byte that is not UTF-8 now shows as U+FFFD.
TEST_F(ManagerTree, NamesWithBytesThatAreNotUtf8ShowWithReplacementCharacters)
{
    TempFolder folder;
    const std::string picture =
        folder.Write("caf\xE9.png", ReadWholeFile(TARVIX_SHARED_DATA "/makehuman/eyes/brown_eye.png"));
    TKZMMaterialMapSource* map = app.Hub()->IOManager()->ImportImageMap(picture.c_str());
    ASSERT_NE(map, nullptr);
    ASSERT_STREQ(map->GetName(), "caf\xE9.png");
    TVX_Object* figure = app.AddObject("Fig\xFCr [1]");
    TKZMMaterial* material = GiveMaterial(figure, "Mat\xE9riau");
    Build();
    const struct {
        TVX_Thingy* item;
        const char* shown;
    } rows[] = {{map, "caf\xEF\xBF\xBD.png"}, {figure, "Fig\xEF\xBF\xBDr [1]"}, {material, "Mat\xEF\xBF\xBDriau"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        const wxTreeItemId id = panel->FindRowOfItem(row.item->GetID());
        ASSERT_TRUE(id.IsOk());
        EXPECT_EQ(Tree()->GetItemText(id).utf8_string(), row.shown);
        EXPECT_GE(Tree()->GetItemImage(id), 0) << "a row with a name has its icon";
    }
}

// The drag from a map row carries exactly the marker name; dropped on the
// viewports' drop target it reaches the map manager, which queues the
// binding (13007) of the highlighted map to the channel under the pointer.
TEST_F(ManagerTree, DraggedMapReachesTheViewportsDropTarget)
{
    TVX_Object* figure = app.AddObject("figure");
    TKZMMaterial* skin = GiveMaterial(figure, "Skin");
    app.Viewports()->hitMesh = figure->GetMesh();
    app.Viewports()->hitPolygon = 0;
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateNewImageMap("paint.png", 4, 4);
    ASSERT_NE(map, nullptr);
    Build();
    KZMEvents_Clean();

    const wxTreeItemId row = panel->FindRowOfItem(map->GetID());
    Click(row);
    panel->clickTimer.Start();
    EXPECT_FALSE(panel->CanStartDrag()) << "within 0.1 s of the press";
    panel->clickTimer.SetTime(0.5);
    EXPECT_TRUE(panel->CanStartDrag());
    panel->editingLabel = true;
    EXPECT_FALSE(panel->CanStartDrag());
    panel->editingLabel = false;

    // The payload is one file name, the marker; through the toolkit's file
    // list encoding (what a drop target decodes) it arrives unchanged.
    std::unique_ptr<wxFileDataObject> payload = ManagerTreePanel::MakeDragPayload();
    ASSERT_EQ(payload->GetFilenames().size(), 1u);
    std::vector<char> encoded(payload->GetDataSize());
    ASSERT_TRUE(payload->GetDataHere(encoded.data()));
    wxFileDataObject decoded;
    ASSERT_TRUE(decoded.SetData(encoded.size(), encoded.data()));
    ASSERT_EQ(decoded.GetFilenames().size(), 1u);
    EXPECT_EQ(decoded.GetFilenames()[0], "/managerTreeCtrl");
    EXPECT_TRUE(TVX::GUI::IsManagerTreeDragMarker(decoded.GetFilenames()[0].utf8_string()));
    EXPECT_TRUE(TVX::GUI::IsManagerTreeDragMarker("managerTreeCtrl"));
    EXPECT_FALSE(TVX::GUI::IsManagerTreeDragMarker("/home/managerTreeCtrl"));

    // The viewports' drop target knows the marker by its bare name and as
    // the toolkit's file list delivers it.
    TVX_InstallWindowFloorHosts();
    for (const char* dropped : {"managerTreeCtrl", "/managerTreeCtrl"}) {
        SCOPED_TRACE(dropped);
        wxArrayString names;
        names.Add(dropped);
        TVX::GUI::ViewportDropTarget target;
        EXPECT_TRUE(target.OnDropFiles(100, 100, names));
        KZMEvent* queued = KZMEvents_PeekEvent();
        ASSERT_NE(queued, nullptr);
        EXPECT_EQ(queued->GetCommand(), 13007);
        EXPECT_EQ(queued->idParams[0], skin->GetChannelFromName("Color")->GetID());
        EXPECT_EQ(queued->idParams[2], skin->GetID());
        EXPECT_EQ(queued->idParams[3], map->GetID());
        KZMEvents_Clean();
    }
}

// A section row among the highlighted rows forbids the drag.
TEST_F(ManagerTree, HighlightedSectionRowForbidsTheDrag)
{
    app.AddObject("A");
    Build();
    panel->clickTimer.SetTime(1.0);
    Tree()->SelectItem(Section("Objects"));
    EXPECT_FALSE(panel->CanStartDrag());
}

}  // namespace

namespace {

// Secondary menu 1011 makes the manager tree once the panel is registered.
TEST_F(ManagerTree, RegisteredAsTheManagerMenu)
{
    TVX::GUI::ClearPanelMakers();
    EXPECT_FALSE(TVX::GUI::SecondaryMenuMaker(1011));
    TVX::GUI::RegisterManagerTreePanel();
    TVX::GUI::PanelMaker maker = TVX::GUI::SecondaryMenuMaker(1011);
    ASSERT_TRUE(maker);
    TVX::GUI::BaseWindowUtilitiesPanel* made = maker(frame);
    EXPECT_NE(dynamic_cast<ManagerTreePanel*>(made), nullptr);
    TVX::GUI::ClearPanelMakers();
}

// A second row added to the highlight (Ctrl click): nothing more becomes
// current, both ids are published in tree order, and the section's anchor
// is the first highlighted row that is not a group.
TEST_F(ManagerTree, TwoHighlightedRowsMakeNothingCurrent)
{
    TVX_Object* a = app.AddObject("A");
    TVX_Object* b = app.AddObject("B");
    app.Objects()->SetCurrentObject(a);
    Build();
    Click(panel->FindRowOfItem(a->GetID()));
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    Tree()->OnInternalIdle();
    wxRect rect;
    ASSERT_TRUE(Tree()->GetBoundingRect(panel->FindRowOfItem(b->GetID()), rect, true));
    press.SetPosition(rect.GetPosition() + wxPoint(2, rect.height / 2));
    panel->OnLeftDown(press);
    ASSERT_TRUE(panel->userClicked);
    Tree()->SelectItem(panel->FindRowOfItem(b->GetID()));
    EXPECT_TRUE(a->MultiSelected());
    EXPECT_TRUE(b->MultiSelected());
    EXPECT_EQ(app.Objects()->GetCurrentObject(), a);
    EXPECT_EQ(app.Hub()->UtilityManager()->GetSelectedManagerItems(),
              (std::vector<int32_t>{static_cast<int32_t>(a->GetID()), static_cast<int32_t>(b->GetID())}));
    EXPECT_EQ(app.Objects()->GetObjectTree()->GetSelectedItemID(), a->GetID());
}

// A press on a display group's icon cycles its state (normal, locked,
// hidden) and redraws the icons without selecting the row; the current
// group's icons carry the marker.
TEST_F(ManagerTree, DisplayGroupIconCyclesItsState)
{
    app.Layers()->GetDisplayGroupTree()->SetCollapsed(false);
    Build();
    TVX_Layer* group0 = app.Layers()->GetDisplayGroup(0);
    const wxTreeItemId row = panel->FindRowOfItem(group0->GetID());
    EXPECT_EQ(Tree()->GetItemImage(row), TVX::GUI::TreeImage_Eye + TVX::GUI::TreeImage_CurrentOffset);
    Tree()->OnInternalIdle();
    wxRect text;
    ASSERT_TRUE(Tree()->IsVisible(row));
    ASSERT_TRUE(Tree()->GetBoundingRect(row, text, true));
    const wxPoint icon(text.x - TVX::GUI::ManagerTreePanel::GetIconSize() / 2 - 2, text.y + text.height / 2);
    int flags = 0;
    ASSERT_EQ(Tree()->HitTest(icon, flags), row);
    ASSERT_TRUE(flags & wxTREE_HITTEST_ONITEMICON);
    for (const int expected : {TVX::GUI::TreeImage_Padlock, TVX::GUI::TreeImage_EyeStruck, TVX::GUI::TreeImage_Eye}) {
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        press.SetPosition(icon);
        panel->OnLeftDown(press);
        EXPECT_FALSE(panel->userClicked);
        EXPECT_EQ(Tree()->GetItemImage(row), expected + TVX::GUI::TreeImage_CurrentOffset);
    }
    EXPECT_FALSE(Tree()->IsSelected(row));
}

}  // namespace

namespace {

// Mouse events as the toolkit delivers them to the tree (through its
// handlers, the panel's bound press handler first).
void Send(wxTreeCtrl* tree, wxEventType type, const wxPoint& at)
{
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.m_leftDown = type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK;
    event.SetEventObject(tree);
    tree->GetEventHandler()->ProcessEvent(event);
}

// How the artist reaches an imported map: a double click opens the
// collapsed "Image Maps" section (the map tree keeps it open for the next
// rebuilds), a click on the map's row highlights it again for the drag.
TEST_F(ManagerTree, DoubleClickOpensTheImageMapsSection)
{
    TKZMMaterialMapSource* map = app.Hub()->MapManager()->CreateNewImageMap("skin.png", 4, 4);
    ASSERT_NE(map, nullptr);
    Build();
    Tree()->OnInternalIdle();
    wxRect rect;
    ASSERT_TRUE(Tree()->GetBoundingRect(Section("Image Maps"), rect, true));
    const wxPoint at = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    Send(Tree(), wxEVT_LEFT_DOWN, at);
    Send(Tree(), wxEVT_LEFT_UP, at);
    Send(Tree(), wxEVT_LEFT_DCLICK, at);
    Send(Tree(), wxEVT_LEFT_UP, at);
    EXPECT_TRUE(Tree()->IsExpanded(Section("Image Maps")));
    EXPECT_FALSE(app.Hub()->MapManager()->GetMapTree()->Collapsed());

    Build();
    const wxTreeItemId row = panel->FindRowOfItem(map->GetID());
    EXPECT_TRUE(Tree()->IsVisible(row));
    Tree()->OnInternalIdle();
    ASSERT_TRUE(Tree()->GetBoundingRect(row, rect, true));
    const wxPoint onRow = rect.GetPosition() + wxPoint(rect.width / 2, rect.height / 2);
    Send(Tree(), wxEVT_LEFT_DOWN, onRow);
    Send(Tree(), wxEVT_LEFT_UP, onRow);
    EXPECT_TRUE(map->MultiSelected());
    EXPECT_EQ(app.Hub()->MapManager()->GetHighlightedMaps(), std::vector<TKZMMaterialMapSource*>{map});
}

// A row deselected by the program is not taken as the user's deselection,
// even while a press is waiting for its selection event.
TEST_F(ManagerTree, RowDeselectedByTheProgramIsNotActedOn)
{
    TVX_Object* a = app.AddObject("A");
    TVX_Object* b = app.AddObject("B");
    app.Objects()->SetCurrentObject(a);
    a->SetMultiSelected(true);
    b->SetMultiSelected(true);
    Build();
    const wxTreeItemId rowB = panel->FindRowOfItem(b->GetID());
    ASSERT_TRUE(Tree()->IsSelected(rowB));
    const std::vector<int32_t> published = {static_cast<int32_t>(a->GetID()), static_cast<int32_t>(b->GetID())};
    ASSERT_EQ(app.Hub()->UtilityManager()->GetSelectedManagerItems(), published);

    panel->userClicked = true;  // a press passed on, its selection not yet come
    panel->UnselectItem(rowB);
    EXPECT_FALSE(Tree()->IsSelected(rowB));
    EXPECT_FALSE(panel->userClicked);
    EXPECT_TRUE(b->MultiSelected());
    EXPECT_EQ(app.Hub()->UtilityManager()->GetSelectedManagerItems(), published);
    panel->UnselectItem(wxTreeItemId());  // an invalid row changes nothing
    EXPECT_TRUE(Tree()->IsSelected(panel->FindRowOfItem(a->GetID())));
}

// The "Groups" tree built on request lists the meshes' polygon groups: at
// its top for one object, in a folder per object (named after it) for two;
// releasing it leaves the groups to their meshes.
TEST_F(ManagerTree, GroupsTreeListsEveryObjectsPolygonGroups)
{
    const auto addGroups = [](TVX_Object* object, std::vector<const char*> names) {
        BuildGridMesh(*object->GetMesh(), 1, 1);
        object->GetMesh()->groups = std::make_unique<TKZMGroup2List>();
        std::vector<TKZMGroup2*> made;
        for (const char* name : names) {
            auto* group = new TKZMGroup2;
            group->SetName("%s", name);
            object->GetMesh()->groups->AddItem(group);
            made.push_back(group);
        }
        return made;
    };
    const auto names = [](TVX_TreeGroup* group) {
        std::vector<std::string> listed;
        for (TVX_Thingy* item : group->Items().items) listed.push_back(item->GetName());
        return listed;
    };
    TVX_Object* head = app.AddObject("Head");
    const std::vector<TKZMGroup2*> headGroups = addGroups(head, {"neck", "face"});
    {
        TVX::GUI::ListingTree tree = TVX::GUI::CreateTreeGroupForGroups();
        ASSERT_NE(tree, nullptr);
        EXPECT_STREQ(tree->GetName(), "Groups");
        EXPECT_NE(tree.get(), app.Hub()->UtilityManager()->GetGroupTree());
        EXPECT_EQ(tree->GetChild(), nullptr);
        EXPECT_EQ(names(tree.get()), (std::vector<std::string>{"neck", "face"}));
    }
    TVX_Object* hat = app.AddObject("Hat");
    const std::vector<TKZMGroup2*> hatGroups = addGroups(hat, {"brim"});
    {
        TVX::GUI::ListingTree tree = TVX::GUI::CreateTreeGroupForGroups();
        EXPECT_TRUE(tree->Items().IsEmpty());
        std::vector<std::string> folders;
        std::vector<std::vector<std::string>> listed;
        for (TVX_TreeGroup* folder = tree->GetChild(); folder; folder = folder->GetNext()) {
            folders.push_back(folder->GetName());
            listed.push_back(names(folder));
        }
        EXPECT_EQ(folders, (std::vector<std::string>{"Head", "Hat"}));
        EXPECT_EQ(listed, (std::vector<std::vector<std::string>>{{"neck", "face"}, {"brim"}}));
    }
    for (TKZMGroup2* group : {headGroups[0], headGroups[1], hatGroups[0]})
        EXPECT_EQ(GetThingyFromID<TKZMGroup2>(group->GetID()), group) << "still owned by its mesh";
    EXPECT_EQ(head->GetMesh()->groups->Count(), 2);
}

}  // namespace
