/*
 * Shows the project's maps as a grid of thumbnail tiles and sets up the window that creates or
 * resizes a map. TVX_MapsNode::Update rebuilds the grid from the map manager's list and gives each
 * tile events that carry the map's id. Tiles and callbacks look that id up again whenever they
 * run, so a map may vanish while its tile still stands. Clicks change highlights in the manager's
 * map tree, and the tile's handlers queue the node's refresh (12018). The window works from its
 * `mode`: Execute fills the fields for it and arms a fresh OK button with the matching command.
 */
#include "legacy/TVX_MapsNode.h"

#include <GL/gl.h>

#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_UniqueNames.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/KZMglut.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_MainMenus.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"

namespace maps_node {

constexpr int kTile = 90;
constexpr int kRefreshMapsNode = 12018;
constexpr int kDropOnMap = 11011;
constexpr int kCreateMap = 13010;
constexpr int kResizeMaps = 13001;
constexpr int kTextMapHint = 683;       // "Name: %s\n\nSize: %d x %d"
constexpr int kTextNoMaps = 258;        // "There are no maps in the current project"
constexpr int kTextCreateNewMap = 688;  // "Create New Map..."
constexpr int kTextResizeMap = 1063;    // "Resize map..."
constexpr int kTextOk = 1064;
constexpr int kTextNewMapName = 1065;   // "New Map.PNG"
constexpr int kTextHighlightMap = 1541;
constexpr float kHighlight[3] = {1.0f, 1.0f, 0.0f};  // highlighted rows and tiles

// Null without a hub; the users here test for that before they go on.
TVX_MapManager* Maps() { return TVX_Hub() ? TVX_Hub()->MapManager() : nullptr; }

TGui_TextAndGauge* AddSizeField(TGui_Node* parent, const char* caption)
{
    auto* field = new TGui_TextAndGauge(parent);
    field->label->SetName(caption, false);
    field->width = 200;
    field->labelWidth = 90;
    // Sizes are whole pixels, so the gauge shows no decimals.
    field->gauge->decimals = 0;
    return field;
}

// Execute applies this to both fields before it writes their values.
void SetGaugeRange(TGui_TextAndGauge* field)
{
    field->gauge->minimum = 2;
    field->gauge->maximum = static_cast<float>(TVX_MAX_TEXTURE_SIZE);
}

}  // namespace maps_node

// --- Tiles ---

TVX_MapNode::TVX_MapNode(TGui_Node* parentNode, uint32_t map, uint32_t secondValue)
    : TGui_Node(parentNode), mapID(map), second(secondValue)
{
    // The tile holds the map's id and not a pointer, which lets Draw notice that the map is gone.
    clickable = true;
}

TVX_MapNode::~TVX_MapNode() = default;

void TVX_MapNode::Draw()
{
    using maps_node::kHighlight;
    TGui_Painter& painter = TGui_GetPainter();
    auto* map = GetThingyFromID<TKZMMaterialMapSource>(mapID);
    SetupToDraw(true);
    if (!map) {
        painter.Color(1, 1, 1, 1);
        // The placeholder for a map that is gone, inset by 2 on each side: in a 90 by 90 tile it
        // is 86 by 86.
        DrawRectangle(2, 2, width - 4, height - 4, false, nullptr);
        DrawBevel(0, 0, width, height, false, 1);
        return;
    }
    // The map's default colour goes down first. It remains as a 2 pixel border around the picture
    // and fills the whole tile when there is no texture to draw.
    painter.Color(map->defaultColor[0], map->defaultColor[1], map->defaultColor[2], 1);
    DrawRectangle(0, 0, width, height, false, nullptr);
    uint32_t texture = map->GetGLTexure();
    // The thumbnail is made only when the map has no texture of its own. It may still come out as
    // 0, which is tested again below.
    if (!texture) {
        map->MakeThumbnail(nullptr, nullptr);
        texture = map->GetThumbnailTexture();
    }
    // The calls below go straight to OpenGL instead of through the painter, so they need a current
    // context.
    if (texture && KZMGL_HasCurrentContext()) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_TEXTURE_2D);
        // GL_MODULATE multiplies the texture by the current colour. That is why white is set
        // before the quad; otherwise the picture would be tinted with the map's default colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // OpenGL's default minifying filter expects mipmaps, and a texture without them would not
        // show; GL_NEAREST does without. These parameters are stored in the texture object and so
        // outlast this draw.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        painter.Color(1, 1, 1, 1);
        painter.Begin(TGui_Primitive::Quads);
        // The texture's v runs against the tile's y: v is 1 at y 2 and 0 at y height - 2. In a 90
        // pixel tile the corners lie at 2 and 88.
        painter.TexCoord(0, 1), painter.Vertex(2, 2);
        painter.TexCoord(1, 1), painter.Vertex(static_cast<float>(width - 2), 2);
        painter.TexCoord(1, 0), painter.Vertex(static_cast<float>(width - 2), static_cast<float>(height - 2));
        painter.TexCoord(0, 0), painter.Vertex(2, static_cast<float>(height - 2));
        painter.End();
        // Switched off again so that the bevel and the frame are drawn in plain colours.
        glDisable(GL_TEXTURE_2D);
    }
    DrawBevel(0, 0, width, height, false, 1);
    // Drawn last, so the frame lies on top of the bevel. The line width is painter state and is
    // put back to 1 for whatever is drawn next.
    if (map->MultiSelected()) {
        painter.Color(kHighlight[0], kHighlight[1], kHighlight[2], 1);
        painter.LineWidth(4);
        painter.Begin(TGui_Primitive::LineLoop);
        painter.Vertex(1, 0);
        painter.Vertex(static_cast<float>(width - 1), 0);
        painter.Vertex(static_cast<float>(width - 1), static_cast<float>(height - 2));
        painter.Vertex(1, static_cast<float>(height - 2));
        painter.End();
        painter.LineWidth(1);
    }
}

bool TVX_MapNode::OnClick(int px, int py)
{
    // The base class handles the click before the refresh is queued. Its result is dropped, so the
    // click always counts as handled.
    TGui_Node::OnClick(px, py);
    KZMEvents_PushEvent(maps_node::kRefreshMapsNode);
    return true;
}

bool TVX_MapNode::OnRightClick(int px, int py)
{
    // The historic step that took the map id for an index into the current
    // mesh's map list is dropped: ids are never such indices, so it only ever
    // cleared the current material map.
    TGui_Node::OnRightClick(px, py);
    KZMEvents_PushEvent(maps_node::kRefreshMapsNode);
    return true;
}

// --- The node ---

TVX_MapsNode::TVX_MapsNode(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    width = 230;
    // Without a master there is no popup menu, and Update then puts 0 in the events as the menu
    // id.
    if (TGui_Master* master = GetMaster()) popupMenu = master->AddMenu();
    if (popupMenu) popupMenu->Hide();
}

TVX_MapsNode::~TVX_MapsNode() = default;

void TVX_MapsNode::Update()
{
    using maps_node::Maps, maps_node::kDropOnMap, maps_node::kTextMapHint, maps_node::kTextNoMaps, maps_node::kTile;
    // The old tiles go first, or each update would add a second grid on top. Pointers to tiles
    // must not be kept across an update.
    Empty();
    const uint32_t menuID = popupMenu ? popupMenu->GetID() : 0;
    // Made once and kept across updates. It sets no map in idParams[1], since it belongs to the
    // node and not to a tile.
    if (!rightClickEvent) {
        rightClickEvent = std::make_unique<KZMEvent>(RightClickMapCB, 0u, 0);
        rightClickEvent->idParams[2] = menuID;
    }
    // The indent and spacing of the historic node.
    const int indent = 4, spacing = 4;
    int x = indent, y = spacing;
    TVX_MapManager* manager = Maps();
    KZMList<TKZMMaterialMapSource*> maps;
    if (manager) maps = manager->GetMapList();
    for (int i = 0; i < maps.Count(); ++i) {
        TKZMMaterialMapSource* map = maps[i];
        // A null entry leaves no gap, because x and y move on only after a tile is built.
        if (!map) continue;
        // The tile and its events hold only the id, and the map has to be found by it when they
        // run.
        map->RegisterForLookup();
        auto* tile = new TVX_MapNode(this, map->GetID(), 0);
        tile->x = x;
        tile->y = y;
        tile->width = tile->height = kTile;
        tile->applyBrightness = false;
        tile->SetName("", false);
        tile->showName = false;
        tile->SetHint(Lang.GetText(kTextMapHint), map->GetName(), map->GetWidth(), map->GetHeight());
        tile->dragDropEvent = std::make_unique<KZMEvent>(kDropOnMap);
        // The drop event carries the map in idParams[0], but the click events carry it in
        // idParams[1], where ClickMapCB and RightClickMapCB read it.
        tile->dragDropEvent->idParams[0] = map->GetID();
        tile->draggable = tile->dragDropSource = true;
        std::snprintf(tile->dragDropText, sizeof tile->dragDropText, "Map %u", map->GetID());
        tile->clickEvent = std::make_unique<KZMEvent>(ClickMapCB, 0u, 0);
        tile->clickEvent->idParams[1] = map->GetID();
        tile->rightClickEvent = std::make_unique<KZMEvent>(RightClickMapCB, 0u, 0);
        tile->rightClickEvent->idParams[1] = map->GetID();
        tile->rightClickEvent->idParams[2] = menuID;
        x += kTile + indent;
        // Wraps when the next tile would not fit. At the width of 230 the limit is 230 - 90 = 140:
        // after the first tile x is 98 and the row goes on, after the second it is 192 and a new
        // row starts at x 4, with y going from 4 to 98. That makes two columns.
        if (width - kTile < x) {
            y += spacing + kTile;
            x = indent;
        }
    }
    if (maps.Count() == 0) AddText(Lang.GetText(kTextNoMaps), x, y, nullptr);
}

bool ClickMapCB(KZMEvent* event)
{
    TVX_MapManager* manager = maps_node::Maps();
    TVX_TopTreeGroup* tree = manager ? manager->GetMapTree() : nullptr;
    // Tested before anything is cleared, so a click on a map that is gone leaves the highlights
    // alone. No refresh is queued here; the tile's OnClick does that.
    if (!event || !tree || !GetThingyFromID<TKZMMaterialMapSource>(event->idParams[1])) return false;
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(tree);
    tree->SelectItem(event->idParams[1], OS.IsShiftHeld(), OS.IsAltHeld());
    return true;
}

bool RightClickMapCB(KZMEvent* event)
{
    if (!event) return false;
    TVX_MapManager* manager = maps_node::Maps();
    TVX_TopTreeGroup* tree = manager ? manager->GetMapTree() : nullptr;
    auto* map = GetThingyFromID<TKZMMaterialMapSource>(event->idParams[1]);
    // A map that is already highlighted keeps the whole set, so the menu opens on several maps;
    // any other map is clicked first.
    if (!map || !tree || tree->GetSelectedCount(true, true) == 0 || !map->MultiSelected()) ClickMapCB(event);
    // The popup is placed at the node that sent the event. If that node is gone, the highlight
    // change stands but no menu opens.
    if (!GetThingyFromID<TGui_Node>(event->GetDispatcherID())) return false;
    TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
    TVX_MainMenus* menus = frontEnd ? frontEnd->Menus() : nullptr;
    if (menus) menus->UpdateMapsMenu();
    TVX_PopupAtDispatcher(menus ? menus->mapsMenu : nullptr, event);
    return true;
}

// --- The new map window ---

TVX_NewMapWindow::TVX_NewMapWindow(TGui_Node* parentNode) : TGui_Window(parentNode)
{
    using maps_node::AddSizeField, maps_node::kTextCreateNewMap;
    MakeNonResizeable();
    autoPositionChildren = true;
    autoSize = true;
    SetName(Lang.GetText(kTextCreateNewMap), false);
    if (titleBar) titleBar->SetName(Lang.GetText(kTextCreateNewMap), false);
    nameField = AddEditText("Name", 0);
    nameField->width = 200;
    nameField->labelWidth = 60;
    widthField = AddSizeField(this, "Width");
    heightField = AddSizeField(this, "Height");
    // Stays empty until Execute, because the button's command depends on the mode. Without bevel,
    // surface and name only the button itself shows.
    buttonRow = AddNode("", 200, 20);
    buttonRow->autoSize = true;
    buttonRow->autoPositionChildren = true;
    buttonRow->bevelWidth = 0;
    buttonRow->drawSurface = false;
    buttonRow->showName = false;
    TGui_Window::Hide();
}

TVX_NewMapWindow::~TVX_NewMapWindow() = default;

void TVX_NewMapWindow::Execute()
{
    using maps_node::SetGaugeRange, maps_node::kCreateMap, maps_node::kResizeMaps, maps_node::kTextCreateNewMap;
    using maps_node::kTextHighlightMap, maps_node::kTextNewMapName, maps_node::kTextOk, maps_node::kTextResizeMap;
    // The previous OK button goes with the row's contents, so the pointer is cleared as well; the
    // early returns below leave the window without a button.
    buttonRow->Empty();
    okButton = nullptr;
    SetGaugeRange(widthField);
    SetGaugeRange(heightField);
    // The event's owner tells the command what to work on: the name's edit field when creating,
    // the map when resizing.
    const auto addOk = [this](int command, TKZMThingy* owner) {
        okButton = buttonRow->AddButton(Lang.GetText(kTextOk), 0, 0, nullptr);
        okButton->autoSize = false;
        okButton->width = 200;
        okButton->clickEvent = std::make_unique<KZMEvent>(command);
        okButton->clickEvent->SetOwner(owner);
    };
    const auto setCaption = [this](int text) {
        SetName(Lang.GetText(text), false);
        if (titleBar) titleBar->SetName(Lang.GetText(text), false);
    };
    // `mode`, and `map` for mode 1, must be set before Execute is called. The name field is shown
    // again here because an earlier resize may have hidden it.
    if (mode == 0) {
        nameField->Show();
        std::string name;
        GetUniqueMapName(Lang.GetText(kTextNewMapName), name);
        nameField->field->SetText(name.c_str());
        setCaption(kTextCreateNewMap);
        widthField->gauge->SetValue(static_cast<float>(KZMDefaultTextureSize), true);
        heightField->gauge->SetValue(static_cast<float>(KZMDefaultTextureSize), true);
        addOk(kCreateMap, nameField->field);
    } else if (mode == 1) {
        setCaption(kTextResizeMap);
        nameField->Hide();
        // With no map to resize, the user is warned and the window is not opened.
        if (!map) {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextHighlightMap));
            return;
        }
        widthField->gauge->SetValue(static_cast<float>(map->GetWidth()), true);
        heightField->gauge->SetValue(static_cast<float>(map->GetHeight()), true);
        addOk(kResizeMaps, map);
    } else {
        // Any other mode opens nothing, though the button row has already been emptied.
        return;
    }
    // In full-window mode the dialog stays hidden and takes no keyboard (the
    // rename window explains why); the fields keep what the commands read.
    const bool focus = !TGui_IsFullWindowMode();
    if (focus) {
        TGui_Window::Execute();
        // Only when creating, since the name field is hidden while resizing.
        if (mode == 0) {
            nameField->field->MakeActiveNode();
            nameField->field->SelectAllText();
        }
    } else {
        // The size is settled before centring, which depends on it.
        UpdateSize();
        Centre();
        Pop();
        if (mode == 0) nameField->field->SelectAllText();
    }
}
