/*
 * Keeps camera records on an undo and a redo stack, and a clipboard for one camera or four. A
 * record is taken from a viewport before its camera changes; Step takes records off one stack,
 * puts each viewport's present camera on the other and then applies the record. Pasting puts the
 * replaced cameras on the undo stack, so Undo reverts it too. The viewport manager is looked up on
 * each call, and without one copying and pasting do nothing.
 */
#include "render/TVX_NavigationManager.h"

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"

namespace {

constexpr int kTextUndoingNavigation = 608;
constexpr int kTextRedoingNavigation = 609;
constexpr int kCommandFlashCurrentViewport = 7014;
constexpr int kCommandFlashAllViewports = 7015;

TVX_NavigationManager* theNavigationManager = nullptr;

}  // namespace

TVX_NavigationManager* TVX_GetNavigationManager() { return theNavigationManager; }

TVX_NavigationManager::TVX_NavigationManager()
{
    SetName("TVX_NavigationManager");
    theNavigationManager = this;
}

TVX_NavigationManager::~TVX_NavigationManager()
{
    // A newer manager may have taken over the pointer in its constructor; destroying the older one
    // must not clear it.
    if (theNavigationManager == this) theNavigationManager = nullptr;
}

void TVX_NavigationManager::Push(Stack& stack, const TVX_Viewport* viewport)
{
    auto record = std::make_unique<TVX_ViewportPresetData>();
    record->GetFromViewport(viewport);
    // The front is the top, where Step reads, so the newest record is the first to be undone.
    stack.insert(stack.begin(), std::move(record));
}

void TVX_NavigationManager::SetupUndo(TVX_Viewport* viewport)
{
    if (viewport) Push(UndoStack, viewport);
}

void TVX_NavigationManager::BeginNavigation(TVX_Viewport* viewport)
{
    RedoStack.clear();
    SetupUndo(viewport);
}

void TVX_NavigationManager::Step(Stack& from, Stack& to, int message)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // Neighbouring records with the same actionNumber are stepped together: with 5, 5, 4 from the
    // top, the loop applies both records of 5 and stops before 4.
    while (!from.empty()) {
        std::unique_ptr<TVX_ViewportPresetData> record = std::move(from.front());
        from.erase(from.begin());
        TVX_Viewport* viewport = viewports ? viewports->Viewport(record->ViewportIndex) : nullptr;
        // A record whose viewport cannot be found ends the history: both stacks are emptied,
        // including what this step has already moved.
        if (!viewport) {
            CleanUndoAndRedoStacks();
            break;
        }
        // The present camera has to be saved before the record overwrites it, or the opposite step
        // could not return to it.
        Push(to, viewport);
        record->PutToViewport(viewport, false);
        if (from.empty() || from.front()->actionNumber != record->actionNumber) break;
    }
    OS.PrintMessageNoRepeat("%s", Lang.GetText(message));
    if (viewports) viewports->OnAllViewportsChanged();
}

void TVX_NavigationManager::Undo() { Step(UndoStack, RedoStack, kTextUndoingNavigation); }
void TVX_NavigationManager::Redo() { Step(RedoStack, UndoStack, kTextRedoingNavigation); }

void TVX_NavigationManager::CopyViewport()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* current = viewports ? viewports->CurrentViewport() : nullptr;
    if (!current) return;
    ViewportClipboard.GetFromViewport(current);
    ViewportCopied = true;
    KZMEvents_PushEvent(kCommandFlashCurrentViewport);
}

void TVX_NavigationManager::CopyAllViewports()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    for (int i = 0; i < 4; ++i) AllViewportsClipboard[i].GetFromViewport(viewports->Viewport(i));
    AllViewportsCopied = true;
    KZMEvents_PushEvent(kCommandFlashAllViewports);
}

void TVX_NavigationManager::PasteViewport()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* current = viewports ? viewports->CurrentViewport() : nullptr;
    if (!ViewportCopied || !current) return;
    Push(UndoStack, current);
    ViewportClipboard.PutToViewport(current, false);
    KZMEvents_PushEvent(kCommandFlashCurrentViewport);
    viewports->ProcessAutoViewports();
    viewports->OnAllViewportsChanged();
}

void TVX_NavigationManager::PasteAllViewports()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    // With nothing copied the cameras stay as they are, yet the refresh and the flash below still
    // run.
    if (AllViewportsCopied)
        for (int i = 0; i < 4; ++i) {
            TVX_Viewport* viewport = viewports->Viewport(i);
            if (!viewport) continue;
            Push(UndoStack, viewport);
            AllViewportsClipboard[i].PutToViewport(viewport, false);
        }
    viewports->ProcessAutoViewports();
    viewports->OnAllViewportsChanged();
    KZMEvents_PushEvent(kCommandFlashAllViewports);
}

void TVX_NavigationManager::CleanUndoAndRedoStacks()
{
    UndoStack.clear();
    RedoStack.clear();
}
