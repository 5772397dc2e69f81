#pragma once
// TVX::GUI::ManagerTreePanel: the secondary menu "Manager" (1011). One tree
// control shows every organised element of the project in fixed sections
// (objects, materials with their channels, image maps, paint layers, display
// groups, morphs, polygon groups, selection presets, the three preset kinds
// and the hotkeys). The tree is a view: it owns no scene data, is rebuilt
// from the managers' tree groups on every Update, and keeps what must
// survive a rebuild (highlight and collapsed flags) in the scene items.
// A row refers to its item by id only; a stale id behaves like a row
// without an item.
//
// Editing in place (TVX_WX_ManagerTreeEditing.cpp): renaming a row with the
// uniqueness rule of its item's kind, dragging highlighted rows within their
// section (the drag carries the one file name ManagerTreeDragMarker, which
// the viewports' drop target also takes: a highlighted image map dropped on
// the figure binds it to the material under the pointer).
//
// Three guards keep programmatic changes from being taken as the user's:
// the handlers are disconnected while the tree is rebuilt or published,
// `userClicked` admits only the selection change that follows a real press,
// and the named-command dispatcher's gate is off while rows are added,
// collected or expanded.
//
// Threads: the GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/treectrl.h>

#include "core/KZMTimer.h"
#include "window/TVX_WidgetBuilders.h"

class TKZMThingy;
class TVX_Layer;
class TVX_LayerDefinition;
class TVX_Thingy;
class TVX_TopTreeGroup;
class TVX_TreeGroup;

namespace TVX::GUI {

class ManagerTreePanel;

// The single name a drag out of the manager tree carries.
inline constexpr const char* ManagerTreeDragMarker = "managerTreeCtrl";
// The same marker as the toolkit's file lists carry it on this system: they
// hold only absolute paths (a bare name is dropped from the list), so the
// payload is this path and a drop delivers it as such.
inline constexpr const char* ManagerTreeDragPath = "/managerTreeCtrl";
// True for the marker in either form.
bool IsManagerTreeDragMarker(const std::string& name);
// The text of a separator row (38 underscores).
inline constexpr const char* ManagerTreeSeparatorText = "______________________________________";
// The secondary menu the panel is registered for.
inline constexpr int ManagerTreeMenuID = 1011;

// Indices of the tree's image list.
enum ManagerTreeImage : int {
    TreeImage_Page = 0,
    TreeImage_ClosedFolder = 2,
    TreeImage_OpenFolder = 4,
    TreeImage_CurrentMarker = 5,
    TreeImage_ArrowRight = 6,
    TreeImage_ArrowDown = 7,
    TreeImage_Eye = 8,
    TreeImage_Padlock = 9,
    TreeImage_EyeStruck = 10,
    TreeImage_CurrentOffset = 3,  // added to 8, 9, 10 for the current paint layer or display group
    TreeImage_Count = 14,
};

// The sections whose managers live on floors that may not be built into a
// program: presets and hotkeys. Their trees come from sources the
// composition root installs; a section without a source has no row.
enum class ManagerTreeSection { BrushTilePresets, ViewportPresets, ToolPresets, Hotkeys };
// The section's group, brought up to date by the source (the hotkey
// manager rebuilds its tree first); null leaves the section out.
using ManagerTreeSectionSource = std::function<TVX_TreeGroup*()>;
void SetManagerTreeSectionSource(ManagerTreeSection section, ManagerTreeSectionSource source);
// The section's group now (null without a source).
TVX_TreeGroup* GetManagerTreeSectionGroup(ManagerTreeSection section);

// Registers the panel as the maker of secondary menu 1011 (the menu
// panels' RegisterMenuPanels does it too).
void RegisterManagerTreePanel();

// The file drop target of the tree: takes the first name of a drop as a move
// of the highlighted rows (OnDropItems). The tree owns it.
class ManagerDropTarget : public wxFileDropTarget {
public:
    explicit ManagerDropTarget(ManagerTreePanel* panel) : panel(panel) {}
    // False for an empty list; otherwise brings the program forward, hands
    // the first name to the panel and returns true.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;

private:
    ManagerTreePanel* panel;  // not owned; the tree (and so this target) dies with it
};

class ManagerTreePanel : public BaseWindowUtilitiesPanel {
public:
    explicit ManagerTreePanel(wxWindow* parent);
    ~ManagerTreePanel() override;

    // Builds the panel: caption 883, a separator, the tree control below
    // them filled through Update, the handlers connected. The menu frame
    // calls it each time it builds secondary menu 1011.
    void PopulateManagerMenu() override;
    // Rebuilds every row from the managers and restores expand states,
    // markers and highlighted rows; publishes the highlight.
    void Update() override;

    wxTreeCtrl* Tree() const { return tree; }
    wxTreeItemId Root() const { return root; }

    // --- Rows ---
    // The item a row shows (by id, so a deleted item gives null); null for a
    // row without an item or an item that is not a T.
    template <class T>
    T* GetThingyFromTreeItem(const wxTreeItemId& row) const
    {
        return dynamic_cast<T*>(ThingyOfRow(row));
    }
    // The row mapped to this item id (the first in tree order); invalid when none.
    wxTreeItemId FindRowOfItem(uint32_t id) const;
    // The section row (child of the root) that holds `row`; the row itself
    // for a section row; invalid for an invalid row or the root.
    wxTreeItemId GetTopLevelTreeItemFromItem(const wxTreeItemId& row) const;
    void UpdateCurrentItemMarkers(const wxTreeItemId& row);
    void UpdateExpandCollapsedStates(const wxTreeItemId& row);
    void UpdateSelectedManagerItems();
    void SyncThingysWithTree(const wxTreeItemId& row);
    void UnselectTreeItemRecurse(const wxTreeItemId& row);
    // Deselects one row as the program does: `userClicked` is cleared first,
    // so the tree's selection event is not taken as the user's. Nothing in
    // the program deselects a single row this way.
    void UnselectItem(const wxTreeItemId& row);
    // A click on a display group's or paint layer's icon cycles its state;
    // false for any other row (the press then selects as usual).
    bool OnClickManagerIcon(const wxTreeItemId& row);
    static int GetIconSize();
    // The tree reaches down to the panel's bottom or to the bottom of its
    // frame's client area, whichever is higher: the regions are as tall as
    // the frame asks to be, and a window manager's title bar (or a small
    // screen) may leave less, so the last rows would sit out of view even
    // when scrolled to the end.
    void FitTreeToShownArea();

    // --- Handlers (public so tests can send the toolkit's events) ---
    void OnManagerTreeItemSelectionChanged(wxTreeEvent& event);
    void OnManagerTreeItemExpandOrCollapse(wxTreeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event) { event.Skip(); }
    // Renaming and dragging (TVX_WX_ManagerTreeEditing.cpp).
    void OnManagerTreeItemNameChanging(wxTreeEvent& event);
    void OnManagerTreeItemNameChanged(wxTreeEvent& event);
    void OnDragInit(wxTreeEvent& event);
    void OnDragEnd(wxTreeEvent&) {}

    // --- Dragging (TVX_WX_ManagerTreeEditing.cpp) ---
    // Whether a drag may start now: not within 0.1 s of the press, not while
    // a label is edited, no modifier held, no highlighted section row, and
    // at least one highlighted row.
    bool CanStartDrag() const;
    // The payload of a drag: a file list holding only the marker (ManagerTreeDragPath).
    static std::unique_ptr<wxFileDataObject> MakeDragPayload();
    // Installs a new drop target while the first highlighted row has an
    // item, else removes it.
    void ConsiderEnablingDragAndDrop();
    // Moves the highlighted rows onto the row at tree pixel (x, y).
    void OnDropItems(int x, int y, const std::string& name);
    bool HasDropTarget() const;
    // Renames the row's item as an ended edit with `label` would; false
    // when the rename was refused (message 1215 shown) or nothing changed.
    bool RenameRow(const wxTreeItemId& row, const std::string& label);

    bool userClicked = false;   // set by a press passed on to the tree; admits one selection change
    bool editingLabel = false;  // an in-place label edit is open
    TKZMTimer clickTimer;       // restarted at every press passed on to the tree

private:
    TVX_Thingy* ThingyOfRow(const wxTreeItemId& row) const;
    void MapRow(const wxTreeItemId& row, uint32_t id);
    void SetTreeIcons();
    void AddSectionSeparator(bool bold);
    void AddTreeGroup(const wxTreeItemId& parent, TVX_TreeGroup* group);
    void AddTreeGroupRecursively(const wxTreeItemId& parent, TVX_TreeGroup* group, bool reversed);
    void ConsiderSpecialCasesForManagerTree(const wxTreeItemId& row, TVX_Thingy* item);
    void SelectRowQuietly(const wxTreeItemId& row, bool select);
    void MakeCurrent(TVX_Thingy* item);
    void ConnectAllEvents();
    void DisconnectAllEvents();
    void BindAllEvents(bool bind);

    wxTreeCtrl* tree = nullptr;                 // a child window; destroyed with the panel
    wxTreeItemId root;
    std::map<void*, uint32_t> itemIds;          // row handle -> scene-item id; valid until the next rebuild
    bool connected = false;
    bool rebuilding = false;
};

// Pre-order list of the selected rows below `row`.
void GetSelectedManagerItems(wxTreeCtrl* tree, const wxTreeItemId& row, std::vector<wxTreeItemId>& rows);
// Refills the display-group section's group with the enabled display
// groups 0 to 29; group 0 gets "NO_RENAME".
void AddDisplayGroupsToTreeGroup(TVX_TreeGroup* group);

// A tree that lists items others own: the deleter empties every list
// before it deletes the groups, so no listed item is deleted with it.
struct ListingTreeDeleter {
    void operator()(TVX_TopTreeGroup* tree) const;
};
using ListingTree = std::unique_ptr<TVX_TopTreeGroup, ListingTreeDeleter>;
// A new "Groups" tree (text 356) of every object's polygon groups, in one
// sub-group per object, named after it, when there are two or more objects;
// the meshes keep owning the groups. Nothing in the program uses it: the
// manager tree shows the utility manager's own group tree.
ListingTree CreateTreeGroupForGroups();

// Whether the item (or group) lies in one of the four sections whose rows
// may be moved: objects, selection presets, morphs, image-map layers.
bool CanDragAndDropItem(TVX_Thingy* item);
// True for a paint layer.
bool CanReorderItemInManager(TVX_Thingy* item);

// Uniqueness tests of renames: true when `name` may be used for `item`.
// Letter case is ignored; the preset tests include the item itself.
bool IsObjectNameUnique(const char* name, TKZMThingy* item, std::string* message);
bool IsImageMapLayerNameUnique(const char* name, TKZMThingy* item, std::string* message);
bool IsDisplayGroupNameUnique(const char* name, TKZMThingy* item, std::string* message);
bool IsBrushTilePresetUnique(const char* name, TKZMThingy* item, std::string* message);
bool IsViewportPresetUnique(const char* name, TKZMThingy* item, std::string* message);
bool IsToolPresetUnique(const char* name, TKZMThingy* item, std::string* message);

}  // namespace TVX::GUI
