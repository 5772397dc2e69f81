#pragma once
// TVX_ToolManager: the owner of every interactive tool. Initialize creates the
// 46 tools of the registry (TVX_ToolRegistry.h) into five named lists (a
// sixth stays empty); the manager holds the current tool (the one that gets
// viewport input), the previous tool, the last tool that was not a navigator
// and the recent tools; it switches tools and tells the rest of the program,
// holds the global tool options, the deforming / selecting / painting /
// focus flags, the brush-adjustment mode, and brackets paint, deform and
// transform operations for undo. It is the sixth manager of the hub.
//
// Ownership: owns every tool and the six lists; recentTools and toolsByName
// only refer to tools.
//
// Threads: the GUI thread; no locks.

#include <map>
#include <string>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMTimer.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolInput.h"
#include "tools/TVX_ToolList.h"

class TVX_Mesh;

class TVX_ToolManager : public virtual TVX_Manager,
                        public virtual TVX_CullingManager_Aware,
                        public virtual TVX_ViewportManager_Aware,
                        public virtual TVX_SymmetryManager_Aware,
                        public TVX_ToolServices {
public:
    // Six empty lists with their captions, options at their defaults.
    TVX_ToolManager();
    // Deletes every tool of the six lists.
    ~TVX_ToolManager() override;

    // Creates the registry's tools; the Picker becomes current and previous
    // (without OnActivate) and the one recent tool.
    void Initialize() override;
    // Brush-adjustment mode none and every option to its default; the
    // current tool and the flags stay.
    void UseDefaultSettings() override;
    // The current tool's OnIdle; releases the paint scratch depth buffers
    // and the paint engine's buffers (TVX_Tools_FreePaintBuffers) 20 s after
    // the last paint operation while no paint brush is current.
    void OnIdle() override;

    // ---- Registry ----
    // Appends `tool` (null: a separator), records the list in the tool and
    // files it by name (a later tool of the same name replaces the earlier).
    void AddToolToList(TVX_Tool* tool, TVX_ToolList* list);
    // Exactly that name (case-sensitive); null when none.
    TVX_Tool* GetToolByName(const std::string& name) const;

    // ---- Switching ----
    // Makes `tool` current (null deselects). A disabled tool is refused.
    // A use in progress is ended first: its release and AfterUse go to the
    // tool that took the press.
    void ChangeTool(TVX_Mesh* mesh, KZMList<TVX_Tool*>* list, TVX_Tool* tool);
    // The index-th non-separator tool of `list`; false when there is none
    // (the list's current index becomes -1) or it is disabled.
    bool ChangeTool(TVX_Mesh* mesh, KZMList<TVX_Tool*>* list, int index);
    void SetCurrentToolToPrevious();
    void SetToolToBrushTileSetup();
    void AddToRecentToolList(TVX_Tool* tool);

    // ---- Operation hooks ----
    void BeforePaint(const char* message);
    void AfterPaint();
    void BeforeDeform(const char* message, bool unused, bool currentMeshOnly);
    void BeforeTransform();
    void ResetTimeSinceLastPaintOperation();

    // ---- Queries and setters ----
    static bool IsPaintBrush(TVX_Tool* tool);
    static bool IsSelectonBrush(TVX_Tool* tool);
    bool IsCurrentToolAPaintBrush() override { return IsPaintBrush(currentTool); }
    bool CanMirrorX() const;
    bool CanMirrorY() const;
    void SetToolFocus(bool focus);
    bool DoesToolHaveFocus() const { return currentTool && haveFocus; }
    void SwapBrushColors();
    void SetBrushAdjustmentMode(int mode) { BrushAdjustmentModeValue = mode; }
    int BrushAdjustmentMode() const { return BrushAdjustmentModeValue; }
    void SetDeformingFlag(bool on) { deforming = on; }
    bool IsDeforming() const { return deforming; }
    void SetSelectingFlag(bool on) override { selecting = on; }
    bool IsSelecting() override { return selecting; }
    void SetPaintingFlag(bool on) override { painting = on; }
    bool IsPainting() override { return painting; }
    bool GetPaintChannel(TVX_PaintChannel channel) override;
    // Touch-up brushes are built with the paint engine; until then none is.
    bool DoesBrushDependOnViewport() override { return false; }

    // The input of the viewports for the current tool (press capture, mirror
    // repeats, release always to the pressed tool).
    TVX_ToolInput& Input() { return input; }

    // ---- Fields ----
    TVX_Tool* currentTool = nullptr;
    TVX_Tool* previousTool = nullptr;
    TVX_Tool* previousNonNavigatorTool = nullptr;
    TKZMTimer timeSinceLastPaintOperation;         // since the end of the last paint operation
    std::map<std::string, TVX_Tool*> toolsByName;  // not owned
    int BrushAdjustmentModeValue = eBrushAdjustment_None;
    int maxRecentToolCount = 6;
    TVX_ToolList recentTools;                      // newest first, no repeats, no navigators
    TVX_Tool* tileSetupTool = nullptr;
    TVX_ToolList* selectionTools;                  // owned lists
    TVX_ToolList* deformationTools;
    TVX_ToolList* utilityTools;
    TVX_ToolList* paintTools;
    TVX_ToolList* navigationTools;
    TVX_ToolList* transformTools;                  // never filled
    TVX_Tool* moveView = nullptr;
    TVX_Tool* rotateView = nullptr;
    TVX_Tool* zoomView = nullptr;
    bool MirrorX = false;
    bool MirrorY = false;
    bool ExtraSoftBrushStrokes = false;
    bool AntiAlias = true;
    bool LockAlphaMask = false;
    bool UseBrushImageAsStencil = false;
    bool DeformerLockX = false;
    bool DeformerLockY = false;
    bool DeformerLockZ = false;
    bool PaintChannelCurrent = true;
    bool PaintChannelColor = false;
    bool PaintChannelBump = false;
    bool PaintChannelTransparent = false;
    bool PaintChannelDisplacement = false;
    bool PaintChannelAmbient = false;
    bool PaintChannelSpecular = false;
    bool haveFocus = false;
    bool deforming = false;
    bool selecting = false;
    bool painting = false;

private:
    // The list of a registry row.
    TVX_ToolList* ListOf(int listId) const;
    // Steps shared by both ChangeTool forms: brush overlay, symmetry maps, culling method.
    void AfterToolChanged();
    // The switch to a tool that is not current: deactivate the old,
    // note previous tools and the recent list, activate and rebuild the
    // parameters (with `announce`, the "Using the tool" line first).
    void SwitchTo(TVX_Tool* tool, bool announce);

    TVX_ToolInput input;
};

// Set once a paint-channel warning was given; a paint-channel option change clears it.
extern bool WarningAboutNotPaintingOnCurrentChannelWasGiven;

// The hub's tool manager; null without an application or while the slot
// holds another manager.
TVX_ToolManager* TVX_GetToolManager();
