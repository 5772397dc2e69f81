/*
 * Copies a viewport's camera into a record and back, and turns the record into keyed text lines
 * and back. Saving writes one line per field, while loading handles one key per call, so keys may
 * come in any order and a missing one leaves its field as it was. The viewport index is stored but
 * not applied when the camera is put back: the caller chooses the viewport.
 */
#include "render/TVX_ViewportPresetData.h"

#include <algorithm>

#include "app/TVX_Application.h"
#include "core/TVX_Text_IO.h"
#include "render/raster/TVX_Viewport.h"

TVX_ViewportPresetData::TVX_ViewportPresetData() { SetName("ViewportPresetData"); }

void TVX_ViewportPresetData::GetFromViewport(const TVX_Viewport* viewport)
{
    if (!viewport) return;
    // Without an application object the record falls into action group 0.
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

bool TVX_ViewportPresetData::SaveToStream_Text(FILE* file, bool withBlock)
{
    TStartTextFileBlock block("ViewportPresetData", GetName(), file, withBlock);
    // A failure here does not stop the remaining keys; it is remembered and joined below with the
    // stream's error flag, which stays set after any failed write.
    bool written = SaveBasicStuff_Text(file);
    TVX_WriteKeyInt(file, "ViewportIndex", ViewportIndex);
    const float lookAt[3] = {LookAt.x, LookAt.y, LookAt.z};
    TVX_WriteKeyFloats(file, "LookAt", lookAt, 3);
    TVX_WriteKeyMatrix(file, "RotationMatrix", RotationMatrix);
    TVX_WriteKeyFloat(file, "Zoom", Zoom);
    TVX_WriteKeyInt(file, "AutoView", AutoView ? 1 : 0);
    TVX_WriteKeyInt(file, "Maximized", Maximized ? 1 : 0);
    return written && !ferror(file);
}

bool TVX_ViewportPresetData::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    // A std::string must not be built from a null pointer, so a null key becomes an empty one.
    const std::string k = key ? key : "";
    const char* text = value ? value : "";
    if (k == "ViewportIndex") {
        ViewportIndex = TVX_TextToInt(text);
    } else if (k == "LookAt") {
        float read[3];
        // The numbers go to a temporary array first: a line with two of them returns 2, and LookAt
        // is not half overwritten.
        if (TVX_TextToFloats(text, read, 3) == 3) LookAt = TVX_Vector3{read[0], read[1], read[2]};
    } else if (k == "RotationMatrix") {
        float read[16];
        if (TVX_TextToFloats(text, read, 16) == 16) std::copy_n(read, 16, RotationMatrix);
    } else if (k == "Zoom") {
        Zoom = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "AutoView") {
        AutoView = TVX_TextToInt(text) != 0;
    } else if (k == "Maximized") {
        Maximized = TVX_TextToInt(text) != 0;
    } else {
        // Tells the caller that the key is none of those above.
        return false;
    }
    return true;
}
