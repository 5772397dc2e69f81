/*
 * Stores and restores numbered tiling presets and runs a set of developer commands, all reached by
 * hot keys. Each hot key carries a KZMEvent with a command number, and for presets also an index,
 * which Tarvix_OrvosSpecialHotkeys switches on. The presets live in the global TilePresets array
 * and copy their values from and to the project's tiling.
 */
#include "window/TVX_TilePresets.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapMaintenance.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_BlankApp.h"
#include "io/TVX_SculptedPrim.h"
#include "mesh/TKZMMeshNormalize.h"
#include "scene/TVX_Mesh.h"
#include "tools/kinds/TVX_AmbientLightPass.h"
#include "window/TVX_MainWindow.h"

TVX_TilePreset TilePresets[TVX_TilePresetCount];

namespace {

constexpr int kCommandStore = 2;
constexpr int kCommandRestore = 3;
// The developer commands, which only the developer hot keys reach.
constexpr int kCommandCreateAlphaMasks = 0;
constexpr int kCommandBleedSeams = 1;
constexpr int kCommandRelief = 5;
constexpr int kCommandDebugWindow = 6;
constexpr int kCommandNormalizeObjects = 9;
constexpr int kCommandAmbientPass = 10;
// The sculpted-prim handler's export and import.
constexpr int kCommandExportSculptMaps = 0;
// Numbers 0 and 1 also occur among the commands above. The handler stored in the event tells them
// apart, so a key must pair each number with the right handler.
constexpr int kCommandImportSculptMaps = 1;
// The developer hot keys' modifiers: Shift+Ctrl+Alt.
constexpr int kDeveloperModifiers = 7;
constexpr int kCommandRefreshTilingControls = 12015;
constexpr int kCommandRedrawTiling = 7033;
constexpr int kTextTilingSetup = 1480;

bool InRange(int n) { return n >= 0 && n < TVX_TilePresetCount; }

TVX_MapManager* Maps()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->MapManager() : nullptr;
}

void FullSurfaceChanged()
{
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
}

bool NormalizeAllObjects()
{
    // Declining returns false before any mesh is touched. The surface change is announced once,
    // after all the meshes are done.
    if (!OS.MessageYesNo("%s", "Normalize all objects?")) return false;
    for (auto [object, mesh] : TVX_ObjectMeshes(0)) TKZMNormalizeMeshToUnitBox(*mesh);
    FullSurfaceChanged();
    return true;
}

}  // namespace

void TVX_TilePreset::GetFromProject()
{
    tiling = TVX_Tiling().GetTiling();
    // Only the file name is kept, not the image, so restoring the preset depends on the file still
    // being there.
    brushImageFileName = TVX_Tiling().CurrentBrushFile();
    valid = true;
}

void TVX_TilePreset::SetToProject()
{
    // A preset that was never stored leaves the project's tiling and brush as they are.
    if (!valid) return;
    TVX_Tiling().SetTiling(tiling);
    // The brush is loaded only when its name differs from the current one, which saves reading the
    // same file again.
    if (KZMstrcmpi(brushImageFileName.c_str(), TVX_Tiling().CurrentBrushFile().c_str()) != 0)
        TVX_Tiling().LoadBrushFromFile(brushImageFileName.c_str());
}

// Returns false when the index is out of range, the user declines or the ambient pass does not
// finish; other commands give true, even when there is no map manager to work on.
bool Tarvix_OrvosSpecialHotkeys(KZMEvent* event)
{
    const int n = event->intParams[0];
    switch (event->GetCommand()) {
    case kCommandStore:
        // The check must come before TilePresets is indexed, since n is taken from the event as it
        // stands.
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
        // The undo step is set up before SetToProject, while the tiling still has its old values.
        // The two events pushed afterwards refresh the controls and the drawing.
        TVX_Tiling().SetupUndoForTiling(Lang.GetText(kTextTilingSetup));
        TilePresets[n].SetToProject();
        KZMEvents_PushEvent(kCommandRefreshTilingControls);
        KZMEvents_PushEvent(kCommandRedrawTiling);
        return true;
    case kCommandCreateAlphaMasks:
        if (TVX_MapManager* maps = Maps()) TVX_CreateMissingAlphaMasks(*maps);
        return true;
    case kCommandBleedSeams:
        if (TVX_MapManager* maps = Maps()) TVX_BleedHighlightedMapSeams(*maps);
        return true;
    case kCommandRelief:
        if (TVX_MapManager* maps = Maps()) TVX_ReliefFilterHighlightedMaps(*maps);
        return true;
    case kCommandDebugWindow:
        // Addressed the developer's debug window, which is never made.
        return true;
    case kCommandNormalizeObjects:
        return NormalizeAllObjects();
    case kCommandAmbientPass:
        if (TVX_AmbientLightPass() != TVX_AmbientPassResult::Done) return false;
        FullSurfaceChanged();
        return true;
    default:
        // Commands 11 and 12, bound to the keys p and r, end up here and do nothing.
        return true;
    }
}

void TVX_MainWindow::CreateOrvoHotKeys()
{
    struct DeveloperKey {
        unsigned char key;
        KZMEventFunc handler;
        int command;
    };
    const DeveloperKey keys[] = {
        {'n', Tarvix_OrvosSpecialHotkeys, kCommandNormalizeObjects},
        {'p', Tarvix_OrvosSpecialHotkeys, 11},
        {'l', Tarvix_OrvosSpecialHotkeys, kCommandAmbientPass},
        {'b', Tarvix_OrvosSpecialHotkeys, kCommandRelief},
        {'d', Tarvix_OrvosSpecialHotkeys, kCommandDebugWindow},
        {'r', Tarvix_OrvosSpecialHotkeys, 12},
        {'s', TVX_SecondLifeEvents, kCommandExportSculptMaps},
        {'a', TVX_SecondLifeEvents, kCommandImportSculptMaps},
    };
    // Every key in the table shares the same modifiers, so each letter may appear only once. The 0
    // passed to the event is its second argument; the command is the third.
    for (const DeveloperKey& key : keys)
        new TGui_HotKeyNode(this, key.key, 0, new KZMEvent(key.handler, 0, key.command), kDeveloperModifiers, false);
}

void TVX_CreateTilePresetHotKeys(TGui_Node* parent)
{
    for (int d = 0; d < TVX_TilePresetCount; ++d)
        for (auto [mask, command] : {std::pair{7, kCommandStore}, std::pair{3, kCommandRestore}}) {
            auto* event = new KZMEvent(Tarvix_OrvosSpecialHotkeys, 0, command);
            // The index travels in the event, which lets one handler serve every preset: for d = 4
            // the key is '4' and intParams[0] is 4. Adding d to '0' gives a digit only up to 9, so
            // the preset count must not exceed ten.
            event->intParams[0] = d;
            new TGui_HotKeyNode(parent, static_cast<unsigned char>('0' + d), 0, event, mask, false);
        }
}
