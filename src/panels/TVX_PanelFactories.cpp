/*
 * Keeps two separate tables of panel makers, so a mode and a menu id with the same number don't
 * collide; registering a key again replaces its maker.
 */
#include "TVX_PanelFactories.h"

#include <map>
#include <utility>

namespace TVX::GUI {
namespace {

std::map<int, PanelMaker>& ActionMakers()
{
    static std::map<int, PanelMaker> makers;
    return makers;
}

std::map<int, PanelMaker>& SecondaryMakers()
{
    static std::map<int, PanelMaker> makers;
    return makers;
}

PanelMaker Lookup(const std::map<int, PanelMaker>& makers, int key)
{
    // Uses find because operator[] would add an empty entry for each unknown key. The caller gets
    // a copy, which outlives ClearPanelMakers.
    const auto found = makers.find(key);
    return found == makers.end() ? PanelMaker() : found->second;
}

}  // namespace

void SetActionPanelMaker(int mode, PanelMaker maker) { ActionMakers()[mode] = std::move(maker); }
void SetSecondaryMenuMaker(int menuID, PanelMaker maker) { SecondaryMakers()[menuID] = std::move(maker); }
PanelMaker ActionPanelMaker(int mode) { return Lookup(ActionMakers(), mode); }
PanelMaker SecondaryMenuMaker(int menuID) { return Lookup(SecondaryMakers(), menuID); }

void ClearPanelMakers()
{
    ActionMakers().clear();
    SecondaryMakers().clear();
}

}  // namespace TVX::GUI
