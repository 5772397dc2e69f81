// The main window's interface-rescaling pass over the menu frame.
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {

namespace {

// At most this many shrinking attempts per parent, so fitting cannot loop.
constexpr int kFitAttempts = 5;
// Content is shrunk to this share of what would just fit.
constexpr float kFitMargin = 0.975f;

float RatioX()
{
    TVX_WX_App* app = GetTVXApp();
    return app ? app->GetRescaleRatioX() : 1.0f;
}

float RatioY()
{
    TVX_WX_App* app = GetTVXApp();
    return app ? app->GetRescaleRatioY() : 1.0f;
}

bool RescaleMenuFrame() { return TVX_App().GetRescaleMenuFrame(); }

void ApplyFont(wxWindow* window, int pixelHeight)
{
    if (pixelHeight > 0) SetFontHeight(window, pixelHeight);
    if (dynamic_cast<wxStaticText*>(window)) ResizeFontToFitWidget(window);
}

// Only when it changes: on GTK, a frame without a resize border that is given
// the client size it already has, after its panels were resized while it was
// hidden, comes back one pixel wide when it is shown again.
void SetClientHeight(wxWindow* frame, int height)
{
    const wxSize client = frame->GetClientSize();
    if (client.GetHeight() != height) frame->SetClientSize(client.GetWidth(), height);
}

}  // namespace

void MainWindow::RescaleWXWindow(wxWindow* window, float rx, float ry)
{
    if (!window || dynamic_cast<wxStatusBar*>(window)) return;
    const wxWindowSizeBuffer record = RecordOriginalGeometry(window, this);

    TVX_RescaleRules rules;
    rules.rx = rx;
    rules.ry = ry;
    using Role = TVX_RescaleRules::Role;
    if (window == static_cast<wxWindow*>(glCanvas))
        rules.role = Role::Canvas;
    else if (window == static_cast<wxWindow*>(topPanel))
        rules.role = Role::TopStrip;
    else if (window == static_cast<wxWindow*>(bottomPanel))
        rules.role = Role::BottomStrip;
    rules.noScaleHeight = CheckCustomFlagForWindow(window, TVX_Tag_NoScaleHeight);
    rules.preserveRatio = CheckCustomFlagForWindow(window, TVX_Tag_PreserveRatio);
    rules.secondHalf = CheckCustomFlagForWindow(window, TVX_Tag_SecondHalfOfSeparator);
    rules.centreX = CheckCustomFlagForWindow(window, TVX_Tag_CentreXAfterResizing);
    if (previousRescaledWindow) {
        rules.hasPrevious = true;
        rules.previous = previousRescaledWindow->GetRect();
    }
    if (wxWindow* parent = window->GetParent()) rules.parentWidth = parent->GetClientSize().GetWidth();
    rules.client = GetClientSize();
    if (glCanvas) rules.canvas = glCanvas->GetRect();

    const wxRect geometry = TVX_ScaledGeometry(record, rules);
    // A frame keeps its place on the screen; only its size follows.
    if (!dynamic_cast<wxFrame*>(window)) window->Move(geometry.GetPosition());
    window->SetSize(geometry.GetSize());
    ApplyFont(window, TVX_ScaledFontHeight(record.fontHeight, rx, ry));
}

void MainWindow::RecurseAllWXChildren(wxWindow* parent, float rx, float ry)
{
    if (!parent) return;
    previousRescaledWindow = nullptr;
    int bottom = 0;
    for (wxWindow* child : parent->GetChildren()) {
        RescaleWXWindow(child, rx, ry);
        RecurseAllWXChildren(child, rx, ry);
        bottom = std::max(bottom, child->GetPosition().y + child->GetSize().GetHeight());
        previousRescaledWindow = child;
    }
    previousRescaledWindow = nullptr;
    if (!RescaleMenuFrame()) return;
    // Shrinks from the same ratio each time (the factor is not compounded).
    int h = parent->GetSize().GetHeight();
    for (int attempt = 0; attempt < kFitAttempts && bottom > 0 && bottom > h; ++attempt) {
        RecurseAllWXChildren(parent, rx, ry * kFitMargin * static_cast<float>(h) / static_cast<float>(bottom));
        const int after = parent->GetSize().GetHeight();
        if (after == h) break;
        h = after;
    }
}

void MainWindow::HandleInterfaceReshapeMenuFrameOnly()
{
    wxWindow* menuFrame = TVX_MenuFrame().Window();
    const wxSize client = GetClientSize();
    if (!menuFrame || client.GetWidth() <= 0 || client.GetHeight() <= 0) return;
    const float rx = RatioX(), ry = RatioY();
    const bool rescale = RescaleMenuFrame();
    if (rescale) {
        RescaleWXWindow(menuFrame, rx, ry);
        RecurseAllWXChildren(menuFrame, rx, ry);
    } else {
        RecurseAllWXChildren(menuFrame, rx, rx);
        int lowest = 0;
        GetMaxHeightInWindow(menuFrame, lowest);
        const int height = TVX_FittedMenuFrameHeight(lowest);
        SetClientHeight(menuFrame, height);
        ResizePanelHeights(menuFrame, height, 2, 0);
    }
    StretchTreeCtrl(menuFrame);
    UpdateViewportControls();
    RepositionMainWindowShortcuts();
}

}  // namespace TVX::GUI
