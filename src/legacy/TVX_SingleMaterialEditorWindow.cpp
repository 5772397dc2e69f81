/*
 * Builds the channel table of a material and manages the windows that show it. OnExpandMaterial
 * opens, raises or closes the editor of a material; Execute stores ids, and Update empties the
 * window and rebuilds it from whatever those ids still resolve to. One table builder serves both
 * the window and the manager tree, which differ in how a row is made and which maps are offered.
 * User edits leave the table as numbered events carrying ids. Windows to be disposed of are only
 * marked, and lookups skip them. The brush colour squares are separate and copy the application's
 * colours on each contents update.
 */
#include "legacy/TVX_SingleMaterialEditorWindow.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "legacy/TVX_ManagerNode.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "window/TVX_MainWindow.h"

namespace material_editor {

// Shared by the window's rows and the manager tree's, so both variants have the same line spacing.
constexpr int kRowHeight = 20;

TGui_Node* Row(TVX_SingleMaterialEditorWindow* window)
{
    // The row spans the window inside both bevels: width 330 with a bevel of 2 gives 326. A
    // negative bevel counts as 0, as it would otherwise make the row wider than the window.
    TGui_Node* row = window->AddNode(nullptr, window->width - 2 * std::max(0, window->bevelWidth), kRowHeight);
    row->bevelWidth = 0;
    row->drawSurface = false;
    row->showName = false;
    return row;
}

// An event naming a channel of a material of a mesh.
std::unique_ptr<KZMEvent> ChannelEvent(int command, const TKZMMaterialChannel* channel, const TKZMMaterial* material,
                                       const TVX_Mesh* mesh)
{
    auto event = std::make_unique<KZMEvent>(command);
    event->AssignStringParameter(channel->GetName(), 0);
    // Material first, then mesh. MapChoice and the drop event use channel, mesh, material instead,
    // so the id layouts are not interchangeable.
    event->idParams[0] = material->GetID();
    event->idParams[1] = mesh->GetID();
    return event;
}

// A map choice (13007): the channel, the mesh, the material and the map.
KZMEvent* MapChoice(const TKZMMaterialChannel* channel, const TKZMMaterial* material, const TVX_Mesh* mesh,
                    uint32_t map)
{
    auto* event = new KZMEvent(13007);
    event->idParams[0] = channel->GetID();
    event->idParams[1] = mesh->GetID();
    event->idParams[2] = material->GetID();
    event->idParams[3] = map;
    event->intParams[0] = 0;
    return event;
}

TGui_TextAndGauge* Gauge(TGui_Node* row, int x, const char* hint, float minimum, float maximum, float value)
{
    TGui_TextAndGauge* gauge = TVX_AddLegacyGauge(row, "", hint, 45, 0, minimum, maximum, 0);
    gauge->x = x;
    gauge->gauge->showValueAsName = true;
    // The value is set before the callers attach a change event, so filling the table cannot queue
    // a strength or offset edit.
    gauge->gauge->SetValue(value, false);
    return gauge;
}

// One entry of a map drop-down: a choice of `map` (0 for none), draggable
// as "Map <id>" when it is a map.
void MapEntry(TGui_DropDownBox* box, const char* caption, KZMEvent* choice, int dragID, bool draggable)
{
    TGui_MenuText* entry = box->AddItem(caption, choice, nullptr);
    if (!entry) return;
    entry->dragDropSource = draggable;
    // The text is written for entries that cannot be dragged as well; the manager tree's "<NONE>"
    // reads "Map -1".
    std::snprintf(entry->dragDropText, sizeof entry->dragDropText, "Map %d", dragID);
}

// The channel's map drop-down: "<NONE>", then the map manager's top maps
// (the editor) or the mesh's own material maps (the manager node, whose
// "<NONE>" is numbered -1).
TGui_DropDownBox* MapBox(TGui_Node* row, int x, TKZMMaterialChannel* channel, TKZMMaterial* material, TVX_Mesh* mesh,
                         bool meshMaps)
{
    auto* box = new TGui_DropDownBox(row);
    box->x = x;
    box->width = 125;
    box->valueWidth = 125;
    box->drawSurface = false;
    box->SetName("", false);
    const char* hint = TVX_LegacyText(682);
    box->SetHint("%s", hint);
    box->valueButton->SetHint("%s", hint);
    box->captionText->SetHint("%s", hint);
    // Starts as "<NONE>" and is replaced when an offered map has the bound source's id. With
    // source 12 bound and maps 10 and 12 offered, the name of 12 is shown; a bound source that is
    // not offered leaves "<NONE>".
    const char* shown = TVX_LegacyText(611);
    TKZMMaterialMapSource* bound = channel->GetMapSource();
    MapEntry(box, TVX_LegacyText(611), MapChoice(channel, material, mesh, 0), meshMaps ? -1 : 0, false);
    const auto offer = [&](const char* name, uint32_t map) {
        MapEntry(box, name, MapChoice(channel, material, mesh, map), static_cast<int>(map), true);
        if (bound && bound->GetID() == map) shown = name;
    };
    if (meshMaps) {
        // The id offered is that of the map's source, not of the mesh's map entry, because the
        // channel's binding is compared by source id.
        for (int i = 0; i < mesh->GetMaterialMapCount(); ++i)
            if (TKZMMaterialMap* map = mesh->GetMaterialMap(i)) offer(map->GetName(), map->GetMapSourceID());
    } else {
        TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
        // Only the tree's direct items are visited, and those that are not map sources, such as
        // nested groups, are passed over.
        if (TVX_TreeGroup* top = maps ? maps->GetMapTree() : nullptr)
            for (int i = 0; i < top->Items().Count(); ++i)
                if (auto* map = dynamic_cast<TKZMMaterialMapSource*>(top->Items()[i])) offer(map->GetName(), map->GetID());
    }
    box->valueButton->SetName(shown, false);
    // Carries the same three ids as a map choice but no map, which is not known until something is
    // dropped.
    auto drop = std::make_unique<KZMEvent>(11010);
    drop->AssignStringParameter(channel->GetName(), 1);
    drop->idParams[0] = channel->GetID();
    drop->idParams[1] = mesh->GetID();
    drop->idParams[2] = material->GetID();
    box->valueButton->dragDropEvent = std::move(drop);
    return box;
}

// The channel table: a header row, then a row per shown channel with its
// name, colour button, map drop-down and strength and offset gauges, each
// row made by `newRow` with its widgets from x = `m`. The manager node's
// variant has no "Offset" heading and offers the mesh's own maps.
void AddChannelTable(const std::function<TGui_Node*()>& newRow, int m, TKZMMaterial* material, TVX_Mesh* mesh,
                     bool managerVariant)
{
    // Comes before the rows because the manager tree's drop-downs list the mesh's maps by name.
    mesh->UpdateMaterialMapNames();
    // The events below name the material by id, so it has to be registered for lookup; each shown
    // channel is registered for the same reason.
    material->RegisterForLookup();
    TGui_Node* header = newRow();
    header->AddText("[b]Channel[/b]", m, 0, nullptr);
    header->AddText("[b]Color[/b]", m + 60, 0, nullptr);
    header->AddText("[b]Map[/b]", m + 110, 0, nullptr);
    header->AddText("[b]Strength[/b]", m + 215, 0, nullptr);
    if (!managerVariant) header->AddText(TVX_LegacyText(1616), m + 269, 0, nullptr);
    for (int i = 0; i < material->GetChannelCount(); ++i) {
        TKZMMaterialChannel* channel = material->GetChannel(i);
        // Skipped channels create no row at all, so the table has no gaps.
        if (!channel || !channel->displayFlags[0]) continue;
        channel->RegisterForLookup();
        TGui_Node* row = newRow();
        row->AddText(channel->GetName(), m, 0, TVX_UtilityManager::GetChannelHint(channel->GetName()).c_str());
        if (channel->usesColor) {
            TGui_Button* colour = row->AddButton("", m + 75, 0, TVX_LegacyText(681));
            colour->autoSize = false;
            colour->width = colour->height = 20;
            colour->applyBrightness = false;
            // This i hides the channel index inside the loop and counts the three colour
            // components.
            for (int i = 0; i < 3; ++i) colour->backgroundColor[i] = colour->backgroundColorB[i] = channel->color[i];
            colour->clickEvent = ChannelEvent(1040, channel, material, mesh);
        }
        MapBox(row, m + 95, channel, material, mesh, managerVariant);
        // Where the offset gauge goes when the channel has no strength gauge. Otherwise it follows
        // that gauge with a gap of 4: one 45 wide at m + 222 puts it at m + 271.
        int offsetX = m + 226;
        if (channel->useStrength) {
            // The channel's own limits and strength are scaled alike: limits of 0 and 2 give a
            // gauge from 0 to 200, and a strength of 0.5 shows as 50.
            TGui_TextAndGauge* strength = Gauge(row, m + 222, TVX_LegacyText(613), 100.0f * channel->floats[0],
                                                100.0f * channel->floats[1], 100.0f * channel->strength);
            strength->gauge->changeEvent = ChannelEvent(1041, channel, material, mesh);
            offsetX = strength->x + strength->width + 4;
        }
        const char* name = channel->GetName();
        if (KZMstrcmpi(name, "Bump") == 0 || KZMstrcmpi(name, "Displacement") == 0)
            channel->useOffset = true;
        if (channel->useOffset) {
            TGui_TextAndGauge* offset = Gauge(row, offsetX, "", 0, 100, 100.0f * channel->offset);
            offset->gauge->changeEvent = ChannelEvent(1042, channel, material, mesh);
        }
    }
}

}  // namespace material_editor

TVX_SingleMaterialEditorWindow::TVX_SingleMaterialEditorWindow(TGui_Node* parent) : TGui_Window(parent)
{
    width = 330;
    height = 150;
    // The editor's rows are created without a position, so the window has to lay them out itself.
    autoPositionChildren = true;
    marginX = 0;
    marginY = 0;
    MakeNonResizeable();
}

void TVX_SingleMaterialEditorWindow::Execute(TVX_Object* object, TKZMMaterial* material)
{
    if (!material) return;
    // Both ids are set before Update, which works from them and not from the pointers passed in
    // here.
    objectID = object ? object->GetID() : 0;
    materialID = material->GetID();
    Update();
    Centre();
    Pop();
    Show();
}

void TVX_SingleMaterialEditorWindow::Update()
{
    // Emptied before the ids are resolved, so no old row and none of its events remain when the
    // object or material is gone.
    Empty();
    auto* object = GetThingyFromID<TVX_Object>(objectID);
    auto* material = GetThingyFromID<TKZMMaterial>(materialID);
    if (!object || !material) {
        KZMEvents_PushEvent(12022);
        // The window is marked, not deleted, which keeps it valid for the caller that is still
        // using it.
        pendingDeletion = true;
        return;
    }
    // For example "Steel (Door)" for material Steel of object Door.
    std::string caption = std::string(material->GetName()) + " (" + object->GetName() + ")";
    SetName(caption.c_str(), false);
    AddMaterialProperties(material, object);
}

// Sets no disposal mark itself; OnUpdateContents does that once it finds the window not visible.
void TVX_SingleMaterialEditorWindow::Hide()
{
    TGui_Window::Hide();
    pendingDeletion = false;
    KZMEvents_PushEvent(12022);
}

void TVX_SingleMaterialEditorWindow::OnUpdateContents()
{
    TGui_Window::OnUpdateContents();
    if (visible) return;
    KZMEvents_PushEvent(12022);
    pendingDeletion = true;
}

void TVX_SingleMaterialEditorWindow::AddMaterialProperties(TKZMMaterial* material, TVX_Object* object)
{
    // An object without a mesh leaves the editor with its caption and no table, since the events
    // need a mesh id.
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !material) return;
    material_editor::AddChannelTable([this] { return material_editor::Row(this); }, marginX, material, mesh, false);
}

void TVX_ManagerNode::AddMaterialProperties(TKZMMaterial* material, TVX_Object* object, int depth)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !material) return;
    // The row factory for the tree: each table row becomes a list item four levels below the given
    // depth, returned as a plain node to suit the shared table builder.
    const auto row = [this, depth] {
        TVX_ManagerListItem* item = CreateNewListItem(false, "", depth + 4, false, false, false, nullptr, 0);
        item->height = material_editor::kRowHeight;
        return static_cast<TGui_Node*>(item);
    };
    material_editor::AddChannelTable(row, marginX, material, mesh, true);
}

// Matches on the material alone, so a material used by two objects has one editor, whichever
// object it was opened for.
TVX_SingleMaterialEditorWindow* TVX_FindMaterialEditor(uint32_t materialID)
{
    TVX_MainWindow* main = TVX_GetMainWindow();
    if (!main) return nullptr;
    for (TGui_Node* child = main->firstChild; child; child = child->nextSibling) {
        auto* editor = dynamic_cast<TVX_SingleMaterialEditorWindow*>(child);
        if (editor && !editor->pendingDeletion && editor->materialID == materialID) return editor;
    }
    return nullptr;
}

void TVX_UpdateMaterialEditors()
{
    TVX_MainWindow* main = TVX_GetMainWindow();
    if (!main) return;
    // Update may mark an editor for disposal but does not unlink it, so reading nextSibling
    // afterwards is sound.
    for (TGui_Node* child = main->firstChild; child; child = child->nextSibling)
        if (auto* editor = dynamic_cast<TVX_SingleMaterialEditorWindow*>(child); editor && !editor->pendingDeletion)
            editor->Update();
}

bool OnExpandMaterial(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(event->idParams[0]);
    auto* material = GetThingyFromID<TKZMMaterial>(event->idParams[1]);
    TVX_MainWindow* main = TVX_GetMainWindow();
    if (!object || !material || !main) return false;
    // Queued before the branches, so the refresh happens whether an editor is opened, raised or
    // closed.
    KZMEvents_PushEvent(12022);
    if (TVX_SingleMaterialEditorWindow* open = TVX_FindMaterialEditor(material->GetID())) {
        if (event->intParams[0] == 1) {
            open->Pop();
            if (open->titleBar) open->titleBar->Flash(false);
        } else {
            open->Hide();
        }
        return false;
    }
    auto* editor = new TVX_SingleMaterialEditorWindow(main);
    editor->Execute(object, material);
    if (editor->titleBar) editor->titleBar->Flash(false);
    // Execute centres each editor, so without this shift several opened in turn would cover one
    // another exactly. It has to follow Execute, which would undo it. A draw of 0 moves the window
    // by -100, a draw of 150 by 50.
    editor->SetPosition(editor->x + KZMrandom(200) - 100, editor->y + KZMrandom(200) - 100);
    return true;
}

TVX_ColorSelectionNode::TVX_ColorSelectionNode(TGui_Node* parent) : TGui_Node(parent)
{
    width = height = 32;
    bevelWidth = 0;
    drawSurface = false;
    showName = false;
    const auto square = [this](int x, int y, int hint, int command) {
        TGui_Button* button = AddButton("", x, y, TVX_LegacyText(hint));
        button->autoSize = false;
        button->width = button->height = 18;
        button->applyBrightness = false;
        button->clickEvent = std::make_unique<KZMEvent>(command);
        return button;
    };
    // Lands at 32 - 18 - 2 = 12 in both directions, so it overlaps the primary square, which
    // covers 0 to 18, by 6 pixels.
    secondaryButton = square(width - 18 - 2, height - 18 - 2, 362, 14008);
    primaryButton = square(0, 0, 361, 14007);
    const auto small = [this](int x, int y, const char* graphic, int hint, int command) {
        TGui_Button* button = AddButton("", x, y, TVX_LegacyText(hint));
        button->autoSize = false;
        button->width = button->height = 12;
        button->SetGraphic(TVX_GL_GetTextureFromList(graphic));
        button->clickEvent = std::make_unique<KZMEvent>(command);
        return button;
    };
    // The 12-pixel buttons fill the two corners the squares leave free, ending at 20 + 12 = 32,
    // the node's edge.
    swapButton = small(20, 0, "SwapColors", 363, 14009);
    small(0, 20, "ResetBrushColors", 364, 14010);
}

void TVX_ColorSelectionNode::OnUpdateContents()
{
    TGui_Node::OnUpdateContents();
    // Without an application the squares keep the colours they had.
    if (!App) return;
    for (int i = 0; i < 3; ++i) {
        // Copied on each update, so code that changes or swaps the brush colours need not notify
        // this node.
        primaryButton->backgroundColor[i] = primaryButton->backgroundColorB[i] = App->PrimaryBrushColor[i];
        secondaryButton->backgroundColor[i] = secondaryButton->backgroundColorB[i] = App->SecondaryBrushColor[i];
    }
}
