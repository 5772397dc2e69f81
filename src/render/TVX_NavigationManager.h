#pragma once
// TVX_NavigationManager: the camera history of the viewports, apart from the
// undo journal of the scene, and the camera clipboard. Every recorded camera
// change puts the camera as it was on the undo stack; undo and redo move
// records between the two stacks, all records of one action (one reset of
// all viewports) at once. The clipboard holds the camera of one viewport or
// of all four for pasting.
//
// One manager lives in the hub's navigation slot for the whole run, named by
// TVX_GetNavigationManager; a new or loaded project empties the stacks, the
// clipboard stays.
//
// Threads: the GUI thread.

#include <array>
#include <memory>
#include <vector>

#include "app/TVX_Manager.h"
#include "render/TVX_ViewportPresetData.h"

class TVX_Viewport;
class TVX_ViewportManager;

class TVX_NavigationManager : public virtual TVX_Manager {
public:
    TVX_NavigationManager();
    ~TVX_NavigationManager() override;

    // Empties both stacks.
    void UseDefaultSettings() override { CleanUndoAndRedoStacks(); }

    // The viewport's camera on top of the undo stack; the redo stack stays.
    void SetupUndo(TVX_Viewport* viewport);
    // Empties the redo stack, then SetupUndo: a drag of a navigation tool begins.
    void BeginNavigation(TVX_Viewport* viewport);
    bool UndoAvailable() const { return !UndoStack.empty(); }
    bool RedoAvailable() const { return !RedoStack.empty(); }
    // Steps the cameras of the newest action back (forward), recording the
    // present ones on the other stack; says so and redraws every viewport
    // even when there was nothing to step.
    void Undo();
    void Redo();
    void CopyViewport();
    void CopyAllViewports();
    void PasteViewport();
    void PasteAllViewports();
    void CleanUndoAndRedoStacks();

    bool AllViewportsCopied = false;
    std::array<TVX_ViewportPresetData, 4> AllViewportsClipboard;
    bool ViewportCopied = false;
    TVX_ViewportPresetData ViewportClipboard;
    // Element 0 is the top.
    std::vector<std::unique_ptr<TVX_ViewportPresetData>> UndoStack;
    std::vector<std::unique_ptr<TVX_ViewportPresetData>> RedoStack;

private:
    using Stack = std::vector<std::unique_ptr<TVX_ViewportPresetData>>;
    static void Push(Stack& stack, const TVX_Viewport* viewport);
    void Step(Stack& from, Stack& to, int message);
};

// The manager of the run (the last one made that still exists); null while
// there is none.
TVX_NavigationManager* TVX_GetNavigationManager();
