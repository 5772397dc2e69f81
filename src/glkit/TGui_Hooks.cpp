/*
 * Forwards what the widget kit asks of its window to callables installed from outside, so the kit
 * calls plain functions and does not depend on the window code behind them. Each hook is reached
 * through free functions that either install a callable or call it. Both size queries install
 * width and height as a pair but ask for them separately.
 */
#include "glkit/TGui_Hooks.h"

#include "core/KZMHook.h"

namespace {

// These hooks are state for the whole program: an installed callable serves later calls until it
// is replaced or reset, so what it captures must live that long.
KZMHook<void()> fPostRedisplay{"glkit/fPostRedisplay"};
KZMHook<int()> fWindowWidth{"glkit/fWindowWidth"};
KZMHook<int()> fWindowHeight{"glkit/fWindowHeight"};
KZMHook<int()> fScreenWidth{"glkit/fScreenWidth"};
KZMHook<int()> fScreenHeight{"glkit/fScreenHeight"};
KZMHook<void()> fSwapBuffers{"glkit/fSwapBuffers"};
KZMHook<bool(const char*, int, int, int, int, void**)> fCreateWindow{"glkit/fCreateWindow"};
KZMHook<void(const TGui_WindowCallbacks&)> fInstallCallbacks{"glkit/fInstallCallbacks"};
KZMHook<bool()> fFullWindowMode{"glkit/fFullWindowMode"};

}  // namespace

void TGui_PostRedisplay() { fPostRedisplay(); }
void TGui_AssignPostRedisplay(std::function<void()> hook) { fPostRedisplay.Install(std::move(hook)); }

int TGui_GetWindowWidth() { return fWindowWidth(); }
int TGui_GetWindowHeight() { return fWindowHeight(); }
void TGui_AssignWindowSize(std::function<int()> width, std::function<int()> height)
{
    fWindowWidth.Install(std::move(width));
    fWindowHeight.Install(std::move(height));
}

int TGui_GetScreenWidth() { return fScreenWidth(); }
int TGui_GetScreenHeight() { return fScreenHeight(); }
void TGui_AssignScreenSize(std::function<int()> width, std::function<int()> height)
{
    fScreenWidth.Install(std::move(width));
    fScreenHeight.Install(std::move(height));
}

void TGui_SwapBuffers() { fSwapBuffers(); }
bool TGui_CanSwapBuffers() { return fSwapBuffers.IsInstalled(); }
void TGui_AssignSwapBuffers(std::function<void()> hook) { fSwapBuffers.Install(std::move(hook)); }

bool TGui_CreateWindow(const char* title, int x, int y, int width, int height, void** handle)
{
    // The test is made here because the fallback also has to clear the handle, so a caller that
    // checks only the handle finds null and no old value. The handle pointer itself may be null in
    // this branch.
    if (!fCreateWindow.IsInstalled()) {
        if (handle) *handle = nullptr;
        return false;
    }
    return fCreateWindow(title, x, y, width, height, handle);
}
void TGui_AssignCreateWindow(std::function<bool(const char*, int, int, int, int, void**)> hook)
{
    fCreateWindow.Install(std::move(hook));
}

void TGui_InstallWindowCallbacks(const TGui_WindowCallbacks& callbacks) { fInstallCallbacks(callbacks); }
void TGui_AssignInstallWindowCallbacks(std::function<void(const TGui_WindowCallbacks&)> hook)
{
    fInstallCallbacks.Install(std::move(hook));
}

bool TGui_IsFullWindowMode() { return fFullWindowMode(); }
void TGui_AssignFullWindowMode(std::function<bool()> hook) { fFullWindowMode.Install(std::move(hook)); }
