#include "window/TVX_TilePresets.h"

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_BlankApp.h"

TVX_TilePreset TilePresets[TVX_TilePresetCount];

namespace {

constexpr int kCommandStore = 2;
constexpr int kCommandRestore = 3;
constexpr int kCommandRefreshTilingControls = 12015;
constexpr int kCommandRedrawTiling = 7033;
constexpr int kTextTilingSetup = 1480;

bool InRange(int n) { return n >= 0 && n < TVX_TilePresetCount; }

}  // namespace

void TVX_TilePreset::GetFromProject()
{
    tiling = TVX_Tiling().GetTiling();
    brushImageFileName = TVX_Tiling().CurrentBrushFile();
    valid = true;
}

void TVX_TilePreset::SetToProject()
{
    if (!valid) return;
    TVX_Tiling().SetTiling(tiling);
    if (KZMstrcmpi(brushImageFileName.c_str(), TVX_Tiling().CurrentBrushFile().c_str()) != 0)
        TVX_Tiling().LoadBrushFromFile(brushImageFileName.c_str());
}

bool Tarvix_OrvosSpecialHotkeys(KZMEvent* event)
{
    const int n = event->intParams[0];
    switch (event->GetCommand()) {
    case kCommandStore:
        if (!InRange(n)) {
            OS.Message("Invalid preset number (%d)", n);
            return false;
        }
        if (!OS.MessageYesNo("Are you sure that you want to save the tiling settings to preset %d?", n)) return false;
        OS.PrintMessage("Set Tile Preset %d", n);
        TilePresets[n].GetFromProject();
        return true;
    case kCommandRestore:
        if (!InRange(n)) {
            OS.Message("Invalid preset number");
            return false;
        }
        OS.PrintMessage("Get Tile Preset %d", n);
        TVX_Tiling().SetupUndoForTiling(Lang.GetText(kTextTilingSetup));
        TilePresets[n].SetToProject();
        KZMEvents_PushEvent(kCommandRefreshTilingControls);
        KZMEvents_PushEvent(kCommandRedrawTiling);
        return true;
    default:
        // The developer commands of other hot-key sets are not kept.
        return true;
    }
}

void TVX_CreateTilePresetHotKeys(TGui_Node* parent)
{
    for (int d = 0; d < TVX_TilePresetCount; ++d)
        for (auto [mask, command] : {std::pair{7, kCommandStore}, std::pair{3, kCommandRestore}}) {
            auto* event = new KZMEvent(Tarvix_OrvosSpecialHotkeys, 0, command);
            event->intParams[0] = d;
            new TGui_HotKeyNode(parent, static_cast<unsigned char>('0' + d), 0, event, mask, false);
        }
}
