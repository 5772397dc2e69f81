#include "TVX_WX_ManagerTree.h"

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/imaglist.h>

#include <array>
#include <cmath>

#include "TVX_PanelFactories.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/TVX_ManagerTreeRefresh.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_DispatchGate.h"
#include "core/TKZMLanguage.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "window/TVX_DisplayText.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"

namespace TVX::GUI {
namespace {

constexpr int kTextManager = 883;
constexpr int kTextEmpty = 1748;
constexpr int kTextGroups = 356;
constexpr int kDisplayGroupsListed = 30;  // 30 and 31 (hidden, locked) never appear

std::map<ManagerTreeSection, ManagerTreeSectionSource>& SectionSources()
{
    static std::map<ManagerTreeSection, ManagerTreeSectionSource> sources;
    return sources;
}

TVX_WorkerManager* Hub() { return TVX_Hub(); }

template <class M>
M* ManagerOf(M* (TVX_WorkerManager::*accessor)() const)
{
    TVX_WorkerManager* hub = Hub();
    return hub ? (hub->*accessor)() : nullptr;
}

// --- The 14 pictures, drawn at 32 x 32 on a transparent background ---

class Picture {
public:
    Picture() : image(32, 32)
    {
        image.InitAlpha();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) image.SetAlpha(x, y, 0);
    }
    void Fill(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b)
    {
        for (int y = std::max(0, y0); y <= std::min(31, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(31, x1); ++x) Dot(x, y, r, g, b);
    }
    void Frame(int x0, int y0, int x1, int y1, unsigned char r, unsigned char g, unsigned char b)
    {
        Fill(x0, y0, x1, y0 + 1, r, g, b);
        Fill(x0, y1 - 1, x1, y1, r, g, b);
        Fill(x0, y0, x0 + 1, y1, r, g, b);
        Fill(x1 - 1, y0, x1, y1, r, g, b);
    }
    void Dot(int x, int y, unsigned char r, unsigned char g, unsigned char b)
    {
        if (x < 0 || y < 0 || x > 31 || y > 31) return;
        image.SetRGB(x, y, r, g, b);
        image.SetAlpha(x, y, 255);
    }
    // A filled triangle pointing right (or down) in the box.
    void Arrow(bool down)
    {
        for (int i = 0; i < 12; ++i)
            for (int j = i; j < 24 - i; ++j) down ? Dot(4 + j, 10 + i, 0, 0, 0) : Dot(10 + i, 4 + j, 0, 0, 0);
    }
    void Eye()
    {
        for (int x = 2; x < 30; ++x) {
            const double t = (x - 16) / 14.0;
            const int h = static_cast<int>(std::lround(8 * std::sqrt(std::max(0.0, 1 - t * t))));
            Dot(x, 16 - h, 0, 0, 0), Dot(x, 16 + h, 0, 0, 0);
            for (int y = 17 - h; y < 16 + h; ++y) Dot(x, y, 255, 255, 255);
        }
        for (int y = 11; y <= 21; ++y)
            for (int x = 11; x <= 21; ++x)
                if ((x - 16) * (x - 16) + (y - 16) * (y - 16) <= 25) Dot(x, y, 40, 90, 200);
        Fill(15, 15, 17, 17, 0, 0, 0);
    }
    void StrikeThrough()
    {
        for (int i = 2; i < 30; ++i) Fill(i, 31 - i, i + 1, 32 - i, 200, 0, 0);
    }
    void Padlock()
    {
        Frame(9, 3, 22, 16, 60, 60, 60);
        Fill(6, 14, 25, 29, 200, 160, 40);
        Frame(6, 14, 25, 29, 90, 70, 20);
        Fill(15, 19, 16, 24, 0, 0, 0);
    }
    void MarkerBar() { Fill(28, 0, 31, 31, 220, 0, 0); }
    void Page()
    {
        Fill(7, 3, 24, 28, 255, 255, 255);
        Frame(7, 3, 24, 28, 90, 90, 90);
        for (int y = 9; y < 25; y += 4) Fill(10, y, 21, y, 150, 150, 150);
    }
    void Folder(bool open)
    {
        Fill(2, 6, 13, 9, 200, 160, 60);
        Fill(2, 9, 29, 26, 230, 190, 80);
        Frame(2, 9, 29, 26, 140, 100, 30);
        if (open) Fill(6, 14, 31, 26, 250, 215, 120);
    }
    wxImage image;
};

std::array<wxImage, TreeImage_Count> MakePictures()
{
    std::array<Picture, TreeImage_Count> p;
    p[0].Page();
    p[1].Page();
    p[2].Folder(false);
    p[3].Folder(false);
    p[4].Folder(true);
    p[5].MarkerBar();
    p[6].Arrow(false);
    p[7].Arrow(true);
    p[8].Eye();
    p[9].Padlock();
    p[10].Eye();
    p[10].StrikeThrough();
    for (int i = 0; i < 3; ++i) {
        p[11 + i].image = p[8 + i].image.Copy();
        p[11 + i].MarkerBar();
    }
    std::array<wxImage, TreeImage_Count> images;
    for (int i = 0; i < TreeImage_Count; ++i) images[static_cast<size_t>(i)] = p[static_cast<size_t>(i)].image;
    return images;
}

bool IsGroupOrExpandable(TVX_Thingy* item)
{
    return dynamic_cast<TVX_TreeGroup*>(item) || item->PropertyBool("EXPANDABLE_ITEM");
}

}  // namespace

void SetManagerTreeSectionSource(ManagerTreeSection section, ManagerTreeSectionSource source)
{
    if (source)
        SectionSources()[section] = std::move(source);
    else
        SectionSources().erase(section);
}

TVX_TreeGroup* GetManagerTreeSectionGroup(ManagerTreeSection section)
{
    const auto found = SectionSources().find(section);
    return found == SectionSources().end() ? nullptr : found->second();
}

void RegisterManagerTreePanel()
{
    SetSecondaryMenuMaker(ManagerTreeMenuID, [](wxWindow* parent) -> BaseWindowUtilitiesPanel* {
        return new ManagerTreePanel(parent);
    });
}

void AddDisplayGroupsToTreeGroup(TVX_TreeGroup* group)
{
    TVX_LayerManager* layers = ManagerOf(&TVX_WorkerManager::LayerManager);
    if (!group || !layers) return;
    group->ClearAllItemsInTree();
    // The sub-groups are deleted, never their items: the layer manager keeps
    // owning the display groups and the lists were emptied above.
    while (TVX_TreeGroup* sub = group->GetChild()) delete sub;
    for (int i = 0; i < kDisplayGroupsListed; ++i) {
        TVX_Layer* displayGroup = layers->GetDisplayGroup(i);
        if (!displayGroup || !displayGroup->IsEnabled()) continue;
        if (i == 0) displayGroup->SetPropertyBool("NO_RENAME", true);
        group->AddItem(displayGroup);
    }
}

void ListingTreeDeleter::operator()(TVX_TopTreeGroup* tree) const
{
    if (!tree) return;
    tree->ClearAllItemsInTree();
    delete tree;
}

ListingTree CreateTreeGroupForGroups()
{
    ListingTree groups(new TVX_TopTreeGroup);
    groups->SetName("%s", Lang.GetText(kTextGroups));
    TVX_UtilityManager::UpdateObjectSubfoldersForSpecialGroup(groups.get());
    TVX_UtilityManager::AddGroupsToSpecialSubGroups(groups.get());
    return groups;
}

void GetSelectedManagerItems(wxTreeCtrl* tree, const wxTreeItemId& row, std::vector<wxTreeItemId>& rows)
{
    TVX_DispatchTempDisabler quiet(TVX_NamedCommandGate());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(row, cookie); child.IsOk(); child = tree->GetNextChild(row, cookie)) {
        if (tree->IsSelected(child)) rows.push_back(child);
        if (tree->ItemHasChildren(child)) GetSelectedManagerItems(tree, child, rows);
    }
}

// --- The panel ---

ManagerTreePanel::ManagerTreePanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

ManagerTreePanel::~ManagerTreePanel()
{
    userClicked = false;
    DisconnectAllEvents();
}

void ManagerTreePanel::PopulateManagerMenu()
{
    if (tree) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label(Lang.GetText(kTextManager), Lang.GetText(kTextManager + 1), 92, GetOriginalSize(this).x);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();

    const int y = builder.Cursor().Y();
    const wxSize size = GetOriginalSize(this);
    tree = new wxTreeCtrl(this, wxID_ANY, wxPoint(0, y), wxSize(size.x, std::max(1, size.y - y)),
                          wxTR_NO_BUTTONS | wxTR_NO_LINES | wxTR_MULTIPLE | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT |
                              wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE,
                          wxDefaultValidator, "Manager");
    SetFontHeight(tree, 15);
    wxFont font = tree->GetFont();
    font.SetPixelSize(wxSize(0, std::max(1, font.GetPixelSize().GetHeight() - 2)));
    tree->SetFont(font);
    tree->SetIndent(tree->GetIndent() / 4);
    SetTreeIcons();
    if (GetParent()) tree->SetBackgroundColour(GetParent()->GetBackgroundColour());
    Update();
    ConnectAllEvents();
    FitTreeToShownArea();
    // The window manager's title bar is known only once the frame is on screen.
    tree->Bind(wxEVT_IDLE, [this](wxIdleEvent& event) {
        event.Skip();
        FitTreeToShownArea();
    });
}

void ManagerTreePanel::FitTreeToShownArea()
{
    wxWindow* top = wxGetTopLevelParent(this);
    if (!tree || !top) return;
    int treeTop = 0;  // in the top-level window's client area
    for (wxWindow* window = tree; window && window != top; window = window->GetParent())
        treeTop += window->GetPosition().y;
    // The panel as it is now: the interface pass may have fitted it to the frame.
    const int panelBottom = GetClientSize().GetHeight() - tree->GetPosition().y;
    const int height = std::max(1, std::min(panelBottom, top->GetClientSize().GetHeight() - treeTop));
    if (tree->GetSize().GetHeight() != height) tree->SetSize(tree->GetSize().GetWidth(), height);
}

int ManagerTreePanel::GetIconSize()
{
    const TVX_WX_App* app = GetTVXApp();
    const double ratio = app ? app->GetRescaleRatioY() : 1.0;
    const int side = static_cast<int>(16 * ratio);
    const int n = static_cast<int>(std::floor(side / 16.0 + 0.5));
    return std::max(4, 16 * n);
}

void ManagerTreePanel::SetTreeIcons()
{
    const int side = GetIconSize();
    auto* list = new wxImageList(side, side, true);
    for (const wxImage& picture : MakePictures()) {
        if (picture.GetWidth() == side)
            list->Add(wxBitmap(picture));
        else
            list->Add(wxBitmap(picture.Scale(side, side, wxIMAGE_QUALITY_NORMAL)));
    }
    tree->AssignImageList(list);
}

TVX_Thingy* ManagerTreePanel::ThingyOfRow(const wxTreeItemId& row) const
{
    if (!row.IsOk()) return nullptr;
    const auto found = itemIds.find(row.GetID());
    return found == itemIds.end() ? nullptr : GetThingyFromID<TVX_Thingy>(found->second);
}

void ManagerTreePanel::MapRow(const wxTreeItemId& row, uint32_t id) { itemIds[row.GetID()] = id; }

wxTreeItemId ManagerTreePanel::FindRowOfItem(uint32_t id) const
{
    if (!tree || !root.IsOk()) return {};
    std::vector<wxTreeItemId> pending{root};
    // Depth first in tree order, so the first mapping in tree order wins.
    while (!pending.empty()) {
        const wxTreeItemId row = pending.back();
        pending.pop_back();
        const auto found = itemIds.find(row.GetID());
        if (found != itemIds.end() && found->second == id) return row;
        std::vector<wxTreeItemId> children;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree->GetFirstChild(row, cookie); c.IsOk(); c = tree->GetNextChild(row, cookie))
            children.push_back(c);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return {};
}

wxTreeItemId ManagerTreePanel::GetTopLevelTreeItemFromItem(const wxTreeItemId& row) const
{
    if (!row.IsOk() || !tree || row == root) return {};
    wxTreeItemId current = row;
    for (wxTreeItemId parent = tree->GetItemParent(current); parent.IsOk() && parent != root;
         parent = tree->GetItemParent(current))
        current = parent;
    return current;
}

void ManagerTreePanel::Update()
{
    if (!tree || rebuilding) return;
    rebuilding = true;
    FreezeTVXInterfaceDrawing();
    DisconnectAllEvents();

    TVX_UtilityManager* utility = ManagerOf(&TVX_WorkerManager::UtilityManager);
    TVX_SelectionManager* selections = ManagerOf(&TVX_WorkerManager::SelectionManager);
    TVX_MorphManager* morphs = ManagerOf(&TVX_WorkerManager::MorphManager);
    TVX_ObjectManager* objects = ManagerOf(&TVX_WorkerManager::ObjectManager);
    TVX_MaterialManager* materials = ManagerOf(&TVX_WorkerManager::MaterialManager);
    TVX_MapManager* maps = ManagerOf(&TVX_WorkerManager::MapManager);
    TVX_LayerManager* layers = ManagerOf(&TVX_WorkerManager::LayerManager);
    TVX_PrepareManagerTreeRefresh();

    itemIds.clear();
    tree->DeleteAllItems();
    root = tree->AddRoot("root");

    const auto section = [this](TVX_TreeGroup* group) {
        if (group) AddTreeGroup(root, group);
    };
    section(objects ? objects->GetObjectTree() : nullptr);
    section(materials ? materials->GetMaterialTree() : nullptr);
    section(maps ? maps->GetMapTree() : nullptr);
    AddSectionSeparator(true);
    section(maps ? maps->GetMapLayerGroup() : nullptr);
    if (layers) {
        AddDisplayGroupsToTreeGroup(layers->GetDisplayGroupTree());
        section(layers->GetDisplayGroupTree());
    }
    AddSectionSeparator(true);
    section(morphs ? morphs->GetMorphUnions() : nullptr);
    section(utility ? utility->GetGroupTree() : nullptr);
    AddSectionSeparator(true);
    section(selections ? selections->GetSelectionPresets() : nullptr);
    section(GetManagerTreeSectionGroup(ManagerTreeSection::BrushTilePresets));
    section(GetManagerTreeSectionGroup(ManagerTreeSection::ViewportPresets));
    section(GetManagerTreeSectionGroup(ManagerTreeSection::ToolPresets));
    AddSectionSeparator(true);
    section(GetManagerTreeSectionGroup(ManagerTreeSection::Hotkeys));
    AddSectionSeparator(false);
    tree->AppendItem(root, "");

    UpdateExpandCollapsedStates(root);
    ConsiderEnablingDragAndDrop();
    UpdateCurrentItemMarkers(root);
    UpdateSelectedManagerItems();
    ConnectAllEvents();
    rebuilding = false;
}

void ManagerTreePanel::AddSectionSeparator(bool bold)
{
    const wxTreeItemId row = tree->AppendItem(root, ManagerTreeSeparatorText);
    if (bold) tree->SetItemBold(row, true);
}

void ManagerTreePanel::AddTreeGroup(const wxTreeItemId& parent, TVX_TreeGroup* group)
{
    AddTreeGroupRecursively(parent, group, group->PropertyBool("DISPLAY_REVERSED"));
}

void ManagerTreePanel::SelectRowQuietly(const wxTreeItemId& row, bool select)
{
    userClicked = false;
    tree->SelectItem(row, select);
}

void ManagerTreePanel::UnselectItem(const wxTreeItemId& row)
{
    if (tree && row.IsOk()) SelectRowQuietly(row, false);
}

void ManagerTreePanel::AddTreeGroupRecursively(const wxTreeItemId& parent, TVX_TreeGroup* group, bool reversed)
{
    TVX_DispatchTempDisabler quiet(TVX_NamedCommandGate());
    const wxTreeItemId row = tree->AppendItem(parent, TVX_DisplayText(group->GetName()),
                                              group->Collapsed() ? TreeImage_ClosedFolder : TreeImage_OpenFolder);
    if (group->MultiSelected()) SelectRowQuietly(row, true);
    MapRow(row, group->GetID());
    for (TVX_TreeGroup* sub = group->GetChild(); sub; sub = sub->GetNext()) AddTreeGroupRecursively(row, sub, reversed);
    for (TVX_Thingy* item : group->Items().items) {
        if (!item) continue;
        const wxString name = TVX_DisplayText(item->GetName());
        // A reversed group lists its items last first, ahead of its sub-groups.
        const wxTreeItemId itemRow = reversed ? tree->InsertItem(row, 0, name) : tree->AppendItem(row, name);
        if (item->MultiSelected()) SelectRowQuietly(itemRow, true);
        MapRow(itemRow, item->GetID());
        ConsiderSpecialCasesForManagerTree(itemRow, item);
    }
    if (!tree->ItemHasChildren(row)) tree->AppendItem(row, wxString::FromUTF8(Lang.GetText(kTextEmpty)));
}

void ManagerTreePanel::ConsiderSpecialCasesForManagerTree(const wxTreeItemId& row, TVX_Thingy* item)
{
    auto* material = dynamic_cast<TKZMMaterial*>(item);
    if (!material) return;
    material->SetPropertyBool("EXPANDABLE_ITEM", true);
    tree->SetItemImage(row, material->Collapsed() ? TreeImage_ArrowRight : TreeImage_ArrowDown);
    for (TKZMMaterialChannel* channel : material->Channels().items) {
        if (!channel) continue;
        MapRow(tree->AppendItem(row, TVX_DisplayText(channel->GetName())), channel->GetID());
    }
}

void ManagerTreePanel::UpdateCurrentItemMarkers(const wxTreeItemId& row)
{
    if (!tree || !row.IsOk()) return;
    FreezeTVXInterfaceDrawing();
    if (row != root) {
        TVX_ObjectManager* objects = ManagerOf(&TVX_WorkerManager::ObjectManager);
        TVX_MorphManager* morphs = ManagerOf(&TVX_WorkerManager::MorphManager);
        TVX_MapManager* maps = ManagerOf(&TVX_WorkerManager::MapManager);
        TVX_LayerManager* layers = ManagerOf(&TVX_WorkerManager::LayerManager);
        TVX_Thingy* item = ThingyOfRow(row);
        if (auto* object = dynamic_cast<TVX_Object*>(item)) {
            const bool current = objects && objects->GetCurrentObjectID() == object->GetID();
            tree->SetItemImage(row, current ? TreeImage_CurrentMarker : -1);
        } else if (auto* morph = dynamic_cast<TVX_MorphUnion*>(item)) {
            const bool current = morphs && morphs->GetCurrentMorphUnionID() == morph->GetID();
            tree->SetItemImage(row, current ? TreeImage_CurrentMarker : -1);
        } else if (auto* layer = dynamic_cast<TVX_MapLayer*>(item)) {
            const int state = TVX_LayerManager::GetGenericLayerStateIndex(layer);
            TVX_LayerGroup* group = maps ? maps->GetMapLayerGroup() : nullptr;
            const bool current =
                group && group->GetCurrentLayer<TVX_LayerDefinition>() == static_cast<TVX_LayerDefinition*>(layer);
            const int image = state == 1 ? TreeImage_Padlock : state == 2 ? TreeImage_EyeStruck : TreeImage_Eye;
            tree->SetItemImage(row, image + (current ? TreeImage_CurrentOffset : 0));
        } else if (auto* displayGroup = dynamic_cast<TVX_Layer*>(item)) {
            const int state = TVX_LayerManager::GetDisplayGroupsStateIndex(displayGroup);
            const bool current = layers && layers->GetCurrentLayer() == displayGroup;
            const int image = state == 1 ? TreeImage_Padlock : state == 2 ? TreeImage_EyeStruck : TreeImage_Eye;
            tree->SetItemImage(row, image + (current ? TreeImage_CurrentOffset : 0));
        }
        const wxString text = tree->GetItemText(row);
        if (tree->GetItemImage(row) < 0 && !text.empty() && text != ManagerTreeSeparatorText)
            tree->SetItemImage(row, TreeImage_Page);
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(row, cookie); child.IsOk(); child = tree->GetNextChild(row, cookie))
        UpdateCurrentItemMarkers(child);
}

void ManagerTreePanel::UpdateExpandCollapsedStates(const wxTreeItemId& row)
{
    if (!tree || !row.IsOk()) return;
    FreezeTVXInterfaceDrawing();
    TVX_DispatchTempDisabler quiet(TVX_NamedCommandGate());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(row, cookie); child.IsOk(); child = tree->GetNextChild(row, cookie)) {
        TVX_Thingy* item = ThingyOfRow(child);
        if (item && child != root && IsGroupOrExpandable(item)) {
            if (item->Collapsed())
                tree->Collapse(child);
            else
                tree->Expand(child);
        }
        if (tree->ItemHasChildren(child)) UpdateExpandCollapsedStates(child);
    }
}

void ManagerTreePanel::OnManagerTreeItemExpandOrCollapse(wxTreeEvent& event)
{
    const wxTreeItemId row = event.GetItem();
    TVX_Thingy* item = ThingyOfRow(row);
    if (!item) return;
    const bool expanded = tree->IsExpanded(row);
    if (dynamic_cast<TVX_TreeGroup*>(item)) {
        item->SetCollapsed(!expanded);
        if (expanded)
            tree->SetItemImage(row, TreeImage_OpenFolder, wxTreeItemIcon_Expanded);
        else
            tree->SetItemImage(row, TreeImage_ClosedFolder, wxTreeItemIcon_Normal);
    } else if (item->PropertyBool("EXPANDABLE_ITEM")) {
        item->SetCollapsed(!expanded);
        tree->SetItemImage(row, expanded ? TreeImage_ArrowDown : TreeImage_ArrowRight);
    }
}

void ManagerTreePanel::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId row = tree->HitTest(event.GetPosition(), flags);
    if (row.IsOk() && !ThingyOfRow(row)) return;  // root, separator, empty row, placeholder: nothing to select
    if (row.IsOk() && (flags & wxTREE_HITTEST_ONITEMICON) && OnClickManagerIcon(row)) return;
    userClicked = true;
    clickTimer.Start();
    event.Skip();
}

bool ManagerTreePanel::OnClickManagerIcon(const wxTreeItemId& row)
{
    TVX_Thingy* item = ThingyOfRow(row);
    TVX_LayerManager* layers = ManagerOf(&TVX_WorkerManager::LayerManager);
    if (!layers) return false;
    if (auto* layer = dynamic_cast<TVX_MapLayer*>(item)) {
        layers->ToggleGenericLayerState(layer, layer->MultiSelected());
        UpdateCurrentItemMarkers(root);
        if (TVX_WX_App* app = GetTVXApp(); app && app->mainWindow) app->mainWindow->UpdateLayerComboBox();
        return true;
    }
    if (auto* displayGroup = dynamic_cast<TVX_Layer*>(item)) {
        layers->ToggleDisplayGroupState(displayGroup, displayGroup->MultiSelected());
        UpdateCurrentItemMarkers(root);
        return true;
    }
    return false;
}

void ManagerTreePanel::UnselectTreeItemRecurse(const wxTreeItemId& row)
{
    if (!row.IsOk()) return;
    if (tree->IsSelected(row)) SelectRowQuietly(row, false);
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(row, cookie); child.IsOk(); child = tree->GetNextChild(row, cookie)) {
        if (tree->IsSelected(child)) SelectRowQuietly(child, false);
        UnselectTreeItemRecurse(child);
    }
}

void ManagerTreePanel::MakeCurrent(TVX_Thingy* item)
{
    if (auto* object = dynamic_cast<TVX_Object*>(item)) {
        TVX_ObjectManager* objects = ManagerOf(&TVX_WorkerManager::ObjectManager);
        if (objects && objects->GetCurrentObjectID() != object->GetID()) {
            objects->SetCurrentObject(object);
            UpdateCurrentItemMarkers(root);
        }
    } else if (auto* morph = dynamic_cast<TVX_MorphUnion*>(item)) {
        TVX_MorphManager* morphs = ManagerOf(&TVX_WorkerManager::MorphManager);
        if (morphs && morphs->GetCurrentMorphUnionID() != morph->GetID()) {
            morphs->SetCurrentMorphUnion(morph);
            UpdateCurrentItemMarkers(root);
        }
    } else if (auto* layer = dynamic_cast<TVX_MapLayer*>(item)) {
        TVX_MapManager* maps = ManagerOf(&TVX_WorkerManager::MapManager);
        TVX_LayerGroup* group = maps ? maps->GetMapLayerGroup() : nullptr;
        if (group && group->GetCurrentLayerID() != layer->GetID()) {
            group->SetCurrentLayer(layer);
            maps->OnMapLayerChanged();
            UpdateCurrentItemMarkers(root);
            if (TVX_WX_App* app = GetTVXApp(); app && app->mainWindow) app->mainWindow->UpdateLayerComboBox();
        }
    } else if (auto* displayGroup = dynamic_cast<TVX_Layer*>(item)) {
        TVX_LayerManager* layers = ManagerOf(&TVX_WorkerManager::LayerManager);
        if (layers && layers->GetCurrentLayer() != displayGroup) {
            layers->ChangeLayer(displayGroup->DisplayGroupNumber, true);
            UpdateCurrentItemMarkers(root);
        }
    }
}

void ManagerTreePanel::OnManagerTreeItemSelectionChanged(wxTreeEvent& event)
{
    if (!userClicked) return;
    userClicked = false;
    if (!TVX_NamedCommandGate().IsEnabled()) return;
    FreezeTVXInterfaceDrawing();
    const wxTreeItemId row = event.GetItem();
    if (row.IsOk() && tree->IsSelected(row)) {
        // Highlighted rows always belong to one section.
        const wxTreeItemId section = GetTopLevelTreeItemFromItem(row);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId top = tree->GetFirstChild(root, cookie); top.IsOk(); top = tree->GetNextChild(root, cookie))
            if (top != section) UnselectTreeItemRecurse(top);
    }
    if (row.IsOk()) {
        wxArrayTreeItemIds selected;
        if (tree->GetSelections(selected) == 1)
            if (TVX_Thingy* item = ThingyOfRow(selected[0])) MakeCurrent(item);
    }
    UpdateSelectedManagerItems();
    ConsiderEnablingDragAndDrop();
    if (TVX_WX_App* app = GetTVXApp()) app->OnMenuFrameChanged();
}

void ManagerTreePanel::UpdateSelectedManagerItems()
{
    if (!tree) return;
    FreezeTVXInterfaceDrawing();
    const bool wasConnected = connected;
    DisconnectAllEvents();
    TVX_UtilityManager* utility = ManagerOf(&TVX_WorkerManager::UtilityManager);
    if (utility) utility->ClearSelectedManagerItems();
    std::vector<wxTreeItemId> rows;
    GetSelectedManagerItems(tree, root, rows);
    bool anchored = false;
    for (const wxTreeItemId& row : rows) {
        const auto found = itemIds.find(row.GetID());
        if (found == itemIds.end()) continue;
        if (!anchored) {
            TVX_Thingy* item = ThingyOfRow(row);
            if (item && !dynamic_cast<TVX_TreeGroup*>(item))
                if (auto* group = GetThingyFromTreeItem<TVX_TreeGroup>(tree->GetItemParent(row)))
                    if (auto* top = group->GetTopNode<TVX_TopTreeGroup>()) {
                        top->SetSelectedItemIDManually(found->second);
                        anchored = true;
                    }
        }
        if (utility) utility->AddSelectedManagerItem(found->second);
    }
    SyncThingysWithTree(root);
    TVX_FrontEnd().SetActionPanelMode(2);
    if (wasConnected) ConnectAllEvents();
}

void ManagerTreePanel::SyncThingysWithTree(const wxTreeItemId& row)
{
    if (!row.IsOk()) return;
    if (TVX_Thingy* item = ThingyOfRow(row)) {
        item->SetMultiSelected(tree->IsSelected(row));
        if (IsGroupOrExpandable(item)) item->SetCollapsed(!tree->IsExpanded(row));
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(row, cookie); child.IsOk(); child = tree->GetNextChild(row, cookie))
        SyncThingysWithTree(child);
}

void ManagerTreePanel::ConnectAllEvents()
{
    if (!tree || connected) return;
    connected = true;
    BindAllEvents(true);
}

void ManagerTreePanel::DisconnectAllEvents()
{
    if (!tree || !connected) return;
    connected = false;
    BindAllEvents(false);
}

void ManagerTreePanel::BindAllEvents(bool bind)
{
    const auto set = [this, bind](const auto& type, auto handler) {
        if (bind)
            tree->Bind(type, handler, this);
        else
            tree->Unbind(type, handler, this);
    };
    set(wxEVT_TREE_SEL_CHANGED, &ManagerTreePanel::OnManagerTreeItemSelectionChanged);
    set(wxEVT_TREE_ITEM_EXPANDED, &ManagerTreePanel::OnManagerTreeItemExpandOrCollapse);
    set(wxEVT_TREE_ITEM_COLLAPSED, &ManagerTreePanel::OnManagerTreeItemExpandOrCollapse);
    set(wxEVT_TREE_END_LABEL_EDIT, &ManagerTreePanel::OnManagerTreeItemNameChanged);
    set(wxEVT_TREE_BEGIN_LABEL_EDIT, &ManagerTreePanel::OnManagerTreeItemNameChanging);
    set(wxEVT_LEFT_DOWN, &ManagerTreePanel::OnLeftDown);
    set(wxEVT_LEFT_UP, &ManagerTreePanel::OnLeftUp);
    set(wxEVT_TREE_BEGIN_DRAG, &ManagerTreePanel::OnDragInit);
    set(wxEVT_TREE_END_DRAG, &ManagerTreePanel::OnDragEnd);
}

}  // namespace TVX::GUI
