/*
 * Builds and refills the two drop-downs of a viewport panel, one for the orientation and one for
 * what the viewport displays. Each refill empties the menu and reads the viewport's state afresh,
 * so it can be repeated at will. The items do no work themselves: they carry events, owned by the
 * viewport for lock, views and copying, by the panel for channels and display modes, and by nobody
 * for the special modes.
 */
#include <cmath>
#include <memory>
#include <string>

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Menu.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

constexpr int kCommandOrientationMenu = 7005;
constexpr int kCommandLock = 7006;
constexpr int kCommandCopyMain = 7007;
// The view's index is added to this number, so the order of the views in the menu code must match
// the order given here.
constexpr int kMenuCommandFrontView = 7008;  // to 7013: front, back, left, right, top, bottom
constexpr int kCommandDisplayChannel = 7037;
constexpr int kCommandDisplayMode = 7038;

const char* Text(int id) { return Lang.GetText(id); }

// A menu item that shows a check mark while `checked`.
TGui_MenuText* AddCheckItem(TGui_Menu* menu, const char* text, KZMEvent* event, const char* hint, bool checked)
{
    TGui_MenuText* item = menu->AddTextItem(text, event, hint);
    item->showCheckMark = true;
    item->buttonMode = 2;  // the program sets the mark
    item->pressed = checked;
    return item;
}

// An event of `command` for the object `owner` (not queued: the item owns it).
KZMEvent* OwnedEvent(TKZMThingy* owner, int command, int firstInteger = 0)
{
    // The id 0 and the command make a bare event; the owner set next tells which object it is
    // meant for.
    auto* event = new KZMEvent(0u, command);
    event->SetOwner(owner);
    event->intParams[0] = firstInteger;
    return event;
}

// The drop-down's value button shows the label.
void SetDropDownLabel(TGui_DropDownBox* dropDown, const std::string& label)
{
    if (dropDown && dropDown->valueButton) dropDown->valueButton->SetName(label.c_str(), true);
}

// A drop-down without a caption, all value button, 16 pixels high.
TGui_DropDownBox* NewDropDown(TGui_Node* parent, int width)
{
    auto* dropDown = new TGui_DropDownBox(parent);
    dropDown->SetName("", true);
    dropDown->width = width;
    dropDown->height = 16;
    dropDown->valueWidth = width;
    return dropDown;
}

}  // namespace

// Compares all 16 elements, practically for equality: 0 and 1e-31 still match, but 1.0 and the
// next larger float differ by about 1.2e-7 and do not.
bool DoMatricesMatch(const float* a, const float* b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-30f) return false;
    return true;
}

TGui_DropDownBox* CreateOrientationOptions(TGui_Node* parent, TVX_ViewportPanel* panel)
{
    TGui_DropDownBox* dropDown = NewDropDown(parent, 110);
    // Only a starting label; the panel's content update replaces it with the viewport's real
    // orientation.
    dropDown->valueButton->SetName(Text(874), true);
    // The menu is rebuilt each time it opens, with the viewport's state then.
    if (TGui_Menu* menu = dropDown->GetMenu()) {
        menu->minWidth = static_cast<float>(dropDown->width);
        menu->popupEvent.reset(OwnedEvent(panel, kCommandOrientationMenu));
    }
    return dropDown;
}

void UpdateOrientationOptionDDB(TGui_DropDownBox* dropDown, TVX_ViewportPanel* panel)
{
    TGui_Menu* menu = dropDown ? dropDown->GetMenu() : nullptr;
    TVX_Viewport* viewport = panel ? panel->GetViewport() : nullptr;
    // A panel may have no viewport yet; the menu then keeps its former items.
    if (!menu || !viewport) return;
    menu->Empty();
    // Choosing an item leaves the label to the next update of the panel.
    dropDown->itemsSetValue = false;
    const bool locked = viewport->IsLocked();
    TGui_MenuText* title = menu->AddTextItem(Text(876), nullptr, Text(1344));
    title->clickable = false;
    menu->AddTextItem("-", nullptr, nullptr);
    // This item stays enabled in a locked viewport, since it is the way to unlock it from this
    // menu.
    AddCheckItem(menu, Text(1459), OwnedEvent(viewport, kCommandLock), Text(1460), locked);
    menu->AddTextItem("-", nullptr, nullptr);
    // Front, Back, Left, Right, Top, Bottom and their hints.
    const int views[6][2] = {{874, 54}, {875, 56}, {877, 58}, {878, 60}, {879, 62}, {880, 64}};
    // Adds the six views in either form. For i = 2 the plain form has text 877, hint 58 and
    // parameter 0, the automatic one text 1354, the common hint 1358 and parameter 1; both send
    // command 7010.
    auto addViews = [&](bool automatic) {
        for (int i = 0; i < 6; ++i) {
            const int text = automatic ? 1352 + i : views[i][0];
            const int hint = automatic ? 1358 : views[i][1];
            TGui_MenuText* item = menu->AddTextItem(
                Text(text), OwnedEvent(viewport, kMenuCommandFrontView + i, automatic ? 1 : 0), Text(hint));
            if (locked) item->SetEnabled(false);
        }
    };
    addViews(false);
    // Viewport 0 is the one copied from, so it gets neither the copy items nor the automatic
    // views.
    if (viewport->ViewportIndex > 0) {
        TGui_MenuText* copy = menu->AddTextItem(Text(1455), OwnedEvent(viewport, kCommandCopyMain), Text(1456));
        menu->AddTextItem("-", nullptr, nullptr);
        TGui_MenuText* copyAuto =
            menu->AddTextItem(Text(1457), OwnedEvent(viewport, kCommandCopyMain, 1), Text(1456));
        // Both copy items would change the orientation, so the lock disables them like the views.
        if (locked) {
            copy->SetEnabled(false);
            copyAuto->SetEnabled(false);
        }
        addViews(true);
    }
}

// Works with or without a drop-down: a null one leaves out the title and its separator, and no
// label is set.
void AddDisplayModeOptionsToMenu(TGui_Menu* menu, TVX_Viewport* viewport, TVX_ViewportPanel* panel,
                                 TGui_DropDownBox* dropDown)
{
    if (!menu || !viewport) return;
    menu->Empty();
    if (dropDown) {
        menu->AddTextItem(Text(138), nullptr, Text(139));
        menu->AddTextItem("-", nullptr, nullptr);
    }
    // The special mode belongs to all viewports together, not to this one, so its events need no
    // owner.
    const int special = TVX_Viewports().GetSpecialDisplayMode();
    struct Special {
        int text, hint, command, mode;
    };
    const Special specials[] = {{1588, 1589, 2018, 1}, {1481, 1482, 2019, 2}, {1657, 1658, 2020, 3}};
    for (const Special& s : specials) {
        AddCheckItem(menu, Text(s.text), new KZMEvent(s.command), Text(s.hint), special == s.mode);
        if (special == s.mode) SetDropDownLabel(dropDown, Text(s.text));
    }
    menu->AddTextItem("-", nullptr, nullptr);
    for (const std::string& channel : TVX::GUI::TVX_ViewableChannelNames()) {
        const std::string text = TVX::GUI::TVX_ChannelMapsText(channel);
        // The format text takes the channel's text twice.
        const std::string hint = std_string_printf(Text(140), text.c_str(), text.c_str());
        KZMEvent* event = OwnedEvent(panel, kCommandDisplayChannel);
        // The event carries the channel's own name, not the display text, because the name is what
        // identifies the channel.
        event->AssignStringParameter(channel.c_str(), 0);
        // Display mode 3 shows a single channel, so an item is checked only when both the mode and
        // the channel name fit.
        const bool checked =
            viewport->DisplayMode == 3 && KZMstrcmpi(viewport->MaterialChannelName.c_str(), channel.c_str()) == 0;
        AddCheckItem(menu, text.c_str(), event, hint.c_str(), checked);
        if (checked) SetDropDownLabel(dropDown, text);
    }
    menu->AddTextItem("-", nullptr, nullptr);
    struct Mode {
        int text, hint, mode;
    };
    // Mode 3 is missing here because the channel items above stand for it.
    for (const Mode& m : {Mode{1133, 141, 1}, Mode{1134, 142, 2}, Mode{1135, 143, 4}}) {
        const bool checked = viewport->DisplayMode == m.mode;
        AddCheckItem(menu, Text(m.text), OwnedEvent(panel, kCommandDisplayMode, m.mode), Text(m.hint), checked);
        if (checked) SetDropDownLabel(dropDown, Text(m.text));
    }
}

void UpdateDisplayModeMenu(TVX_ViewportPanel* panel, TGui_DropDownBox* dropDown)
{
    TGui_Menu* menu = dropDown ? dropDown->GetMenu() : nullptr;
    TVX_Viewport* viewport = panel ? panel->GetViewport() : nullptr;
    if (menu && viewport) AddDisplayModeOptionsToMenu(menu, viewport, panel, dropDown);
}

TGui_DropDownBox* CreateDisplayOptions(TGui_Node* parent, TVX_ViewportPanel* panel)
{
    TGui_DropDownBox* dropDown = NewDropDown(parent, 100);
    // Filling the menu at once also gives the value button its first label, provided the panel
    // already has a viewport.
    UpdateDisplayModeMenu(panel, dropDown);
    return dropDown;
}
