/*
 * Picks a colour from the rendered viewport and makes it the primary or secondary brush colour. A
 * press only passes the checks, and the release reads the pixel under the pointer. The colour is
 * then stored in the application object, and events are pushed to flash the swatch and refresh the
 * interface.
 */
#include "paint/TVX_PaintBrushes.h"

#include "app/TVX_Application.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"

namespace color_grabber {

constexpr int kCursorHotSpotX = 3;
constexpr int kCursorHotSpotY = 16;

}  // namespace color_grabber

TVX_ColorGrabberBrush::TVX_ColorGrabberBrush()
{
    SetName("%s", Lang.GetText(900));
    SetHint("%s", Lang.GetText(901));
    iconImage = cursorImage = TVX_GL_GetTextureFromList("EyeDropper");
    cursorHotSpotX = color_grabber::kCursorHotSpotX;
    cursorHotSpotY = color_grabber::kCursorHotSpotY;
    flags &= ~(ToolFlag_Mirror | ToolFlag_Symmetry);
}

void TVX_ColorGrabberBrush::UpdateParameters()
{
    DeleteParameter(&pickUnlitColors);
    AddBoolParameter(Lang.GetText(998), Lang.GetText(999), &pickUnlitColors);
}

void TVX_ColorGrabberBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
}

bool TVX_ColorGrabberBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // Picking needs display mode 3. The warning is tied to state 0, the press, so the drag and
    // release that follow do not raise it again.
    if (!viewport || viewport->DisplayMode != 3) {
        if (state == 0) OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    // The colour is taken where the button comes up.
    if (state != 1) return true;
    // Maps -1..1 to a pixel: at width 800, x = 0 gives column 400. x = 1 gives 800, which the
    // range test below rejects.
    const int column = static_cast<int>((x + 1.0f) / 2.0f * viewport->ViewportWidth);
    const int row = static_cast<int>((y + 1.0f) / 2.0f * viewport->ViewportHeight);
    const TVX_PaintImageView image = TVX_ViewportRender(viewport, pickUnlitColors);
    if (!image.pixels || image.bytesPerPixel < 3) return false;
    if (column < 0 || row < 0 || column >= image.width || row >= image.height) return false;
    const uint8_t* pixel = image.pixels + (static_cast<size_t>(row) * image.width + column) * image.bytesPerPixel;
    const float colour[3] = {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f};
    // ALT is read at the release, so holding it only during the press does not select the
    // secondary colour.
    const bool secondary = OS.IsAltHeld();
    KZMEvents_PushEvent(secondary ? TVX_Command_FlashSecondaryColour : TVX_Command_FlashPrimaryColour);
    if (App) std::copy(colour, colour + 3, secondary ? App->SecondaryBrushColor : App->PrimaryBrushColor);
    KZMEvents_PushEvent(TVX_Command_UpdateWholeInterface);
    KZMEvents_PushEvent(TVX_Command_RefreshToolInterface);
    return true;
}
