#include "render/TVX_ViewportPresetData.h"

#include <algorithm>

#include "app/TVX_Application.h"
#include "render/raster/TVX_Viewport.h"

TVX_ViewportPresetData::TVX_ViewportPresetData() { SetName("ViewportPresetData"); }

void TVX_ViewportPresetData::GetFromViewport(const TVX_Viewport* viewport)
{
    if (!viewport) return;
    actionNumber = App ? App->UndoActionGroup : 0;
    ViewportIndex = viewport->ViewportIndex;
    Zoom = viewport->GetZoom();
    AutoView = viewport->GetAutoView();
    Maximized = viewport->Maximized != 0;
    LookAt = viewport->GetLookAt();
    std::copy_n(viewport->RotationMatrix, 16, RotationMatrix);
}

void TVX_ViewportPresetData::PutToViewport(TVX_Viewport* viewport, bool withMaximized) const
{
    if (!viewport) return;
    viewport->SetLookAt(LookAt);
    viewport->SetRotationMatrix(RotationMatrix);
    viewport->SetZoom(Zoom);
    viewport->SetAutoView(AutoView);
    if (withMaximized) viewport->Maximized = Maximized ? 1 : 0;
}
