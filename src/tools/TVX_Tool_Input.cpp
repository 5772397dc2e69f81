// The common input handling of TVX_Tool: press, motion and release with the
// modifiers, pressure, Shift axis constraint and brush-adjustment drags; the
// drag-to-angle mapping; the motion guides and the cursor image.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "app/TVX_Application.h"
#include "core/gl/KZMglut.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolManager.h"

namespace tool_input {

// Keeps whatever the tablet reports within 0..1 for the code that reads pressure.
float Pressure() { return std::clamp(KZMTablet_GetPressure(), 0.0f, 1.0f); }

// Without a tool manager no adjustment can be running, so the answer is none.
int BrushAdjustmentMode()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    return tools ? tools->BrushAdjustmentMode() : eBrushAdjustment_None;
}

// The 1.0 for a null or empty viewport keeps the divisions by this value finite.
float Width(TVX_Viewport* viewport)
{
    return viewport && viewport->ViewportWidth > 0 ? static_cast<float>(viewport->ViewportWidth) : 1.0f;
}
float Height(TVX_Viewport* viewport)
{
    return viewport && viewport->ViewportHeight > 0 ? static_cast<float>(viewport->ViewportHeight) : 1.0f;
}

// Rounds halves away from zero.
float RoundAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// Guides show on any background: black, then white, each at alpha 0.5.
template <class Draw>
void TwoPasses(Draw draw)
{
    // Blending is still on when this returns; the caller turns it off, directly or through
    // EndStipple.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (int pass = 0; pass < 2; ++pass) {
        float c = pass == 0 ? 0.0f : 1.0f;
        glColor4f(c, c, c, 0.5f);
        draw(pass);
    }
}

// Undoes what Stipple and TwoPasses switched on, so later drawing gets solid lines, no blending
// and size 1.
void EndStipple()
{
    glDisable(GL_LINE_STIPPLE);
    glDisable(GL_BLEND);
    glPointSize(1.0f);
    glLineWidth(1.0f);
}

void Stipple(int pass)
{
    glEnable(GL_LINE_STIPPLE);
    // The two patterns are complements, so the white dashes fill the gaps of the black ones. The
    // points go from 6 to 4 pixels, which leaves a black rim around the white.
    glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
    glPointSize(pass == 0 ? 6.0f : 4.0f);
    glLineWidth(1.0f);
}

}  // namespace tool_input

// State 0 is a press and state 1 a release. The result is false only for a press that starts a
// brush adjustment, which tells the caller not to begin a normal stroke. A release leaves pressX,
// pressY and MaxMouseDisplacement alone, so they still describe the drag that just ended.
bool TVX_Tool::OnMouse(TVX_Mesh*, TVX_Viewport*, int button, int state, float x, float y)
{
    pressure = 1.0f;
    motionStarted = false;
    firstMotion = false;
    motionCount = 0;
    lockMotionX = false;
    lockMotionY = false;
    lastButton = button;
    lastState = state;
    moved = false;
    currentX = x;
    currentY = y;
    if (state == 1) {
        // Releasing any button ends the adjustment, so the mode lasts for one drag at most.
        if (TVX_ToolManager* tools = TVX_GetToolManager())
            if (tools->BrushAdjustmentMode() != eBrushAdjustment_None)
                tools->SetBrushAdjustmentMode(eBrushAdjustment_None);
        if (button == 0) TVX_Tools_LockMouseWheel(false);
    } else if (state == 0) {
        if (tool_input::BrushAdjustmentMode() != eBrushAdjustment_None) {
            pressX = x;
            pressY = y;
            // Makes the call below read the brush's present value instead of writing one; the
            // first OnMotion clears the flag.
            handleBrushAdjustmentGetInitialValue = true;
            HandleBrushAdjustment();
            return false;
        }
        MaxMouseDisplacement = 0.0f;
        altAtPress = OS.IsAltHeld();
        shiftAtPress = OS.IsShiftHeld();
        ctrlAtPress = OS.IsCtrlHeld();
        if (button == 0) TVX_Tools_LockMouseWheel(true);
        pressTime = KZMGetTime();
        sensitiveMode = false;
        sensitivityFactor = 1.0f;
        // Alt is sampled once for the sensitive mode, so pressing or releasing it during the drag
        // does not change the factor.
        if (CanUseSensitiveMouse() && OS.IsAltHeld()) {
            sensitiveMode = true;
            sensitivityFactor = 0.1f;
        }
        pressX = x;
        pressY = y;
    }
    pressure = tool_input::Pressure();
    return true;
}

bool TVX_Tool::OnDoubleClick(TVX_Mesh*, TVX_Viewport*, float x, float y)
{
    moved = false;
    currentX = x;
    currentY = y;
    return true;
}

// Returns false when the motion was used up by a brush adjustment, so that the caller does not
// also paint or deform with it.
bool TVX_Tool::OnMotion(TVX_Mesh*, TVX_Viewport*, float x, float y)
{
    pressure = tool_input::Pressure();
    currentX = x;
    currentY = y;
    moved = true;
    // True for the first motion after a press or release only, because OnMouse resets
    // motionStarted.
    firstMotion = !motionStarted;
    motionStarted = true;
    ++motionCount;
    // The axis is chosen within the first two motions and then stays for the drag; the second may
    // overrule the first, when the direction is clearer. From a press at (0, 0), a motion to (0.3,
    // 0.1) is horizontal and locks y. A tie locks x. Shift pressed from the third motion on has no
    // effect.
    if (motionCount <= 2 && OS.IsShiftHeld() && (flags & ToolFlag_ShiftConstraint)) {
        // Compared in tool units: a horizontal drag keeps y at the press height.
        bool horizontal = std::fabs(x - pressX) > std::fabs(y - pressY);
        lockMotionX = !horizontal;
        lockMotionY = horizontal;
    }
    // Keeps the farthest distance reached, so a drag that returns to its start still counts as a
    // drag.
    MaxMouseDisplacement = std::max(MaxMouseDisplacement, std::hypot(x - pressX, y - pressY));
    handleBrushAdjustmentGetInitialValue = false;
    return !HandleBrushAdjustment();
}

// Works in two phases: at the press it stores the starting value of the adjusted property, and on
// each motion it sets that property from the drag. Returns true whenever an adjustment mode is on,
// even one without a case here.
bool TVX_Tool::HandleBrushAdjustment()
{
    int mode = tool_input::BrushAdjustmentMode();
    if (mode == eBrushAdjustment_None) return false;
    if (handleBrushAdjustmentGetInitialValue) {
        switch (mode) {
        case eBrushAdjustment_Size: handleBrushAdjustmentInitialValue = GetSize(); break;
        case eBrushAdjustment_Strength: handleBrushAdjustmentInitialValue = GetStrength(); break;
        case eBrushAdjustment_Hardness: handleBrushAdjustmentInitialValue = GetHardness(); break;
        case eBrushAdjustment_Density: handleBrushAdjustmentInitialValue = GetDensity(); break;
        default: break;
        }
        return true;
    }
    float v = GetValueForBrushAdjustment(this);
    switch (mode) {
    case eBrushAdjustment_Size: SetSize(v); break;
    case eBrushAdjustment_Strength: SetStrength(v); break;
    case eBrushAdjustment_Hardness: SetHardness(v); break;
    case eBrushAdjustment_Density: SetDensity(v); break;
    default: break;
    }
    TVX_Tool_InvalidateBrushOverlay();
    return true;
}

// The value is computed from the press each time, not added up per motion, so dragging back
// restores the start. With pressY 0.25, currentY 0.5 and a starting value of 0.5 the result is
// 0.75; a starting value of 0.9 would be clamped to 1. Digits past the third decimal are cut off,
// not rounded.
float TVX_Tool::GetValueForBrushAdjustment(TVX_Tool* tool)
{
    float v = (tool->currentY - tool->pressY) + handleBrushAdjustmentInitialValue;
    v = std::trunc(v * 1000.0f) / 1000.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

// Pins the locked coordinate to the press position, in the caller's variables as well as in
// currentX and currentY. Depth needs one axis only, so the other is pinned; otherwise each
// switched-off direction is pinned, and with both off the point stays at the press.
void TVX_Tool::PreProcess_fx_fy(float& fx, float& fy)
{
    if (DirectionIsEnabled() && DirectionLocksMouse()) {
        if (DepthIsEnabled() && GetDirDepth()) {
            if (DepthControlledHorizontally())
                fy = pressY;
            else
                fx = pressX;
        } else {
            if (!GetDirHoriz()) fx = pressX;
            if (!GetDirVert()) fy = pressY;
        }
    }
    currentX = fx;
    currentY = fy;
}

float TVX_Tool::GetAngleFromPixelDistanceInDegrees(float pixels)
{
    // Sign and size are handled apart, so left and right drags give mirrored angles.
    float r = tool_input::RoundAway(pixels);
    float s = r < 0 ? -1.0f : 1.0f;
    float a = std::fabs(r);
    bool alt = OS.IsAltHeld();
    // Fine at first, coarser further out: small drags give fractions of a
    // degree, long drags reach large angles (Alt for finer control).
    const float firstSpan = alt ? 100.0f : 10.0f;
    // Without Alt, 10 pixels give 1 degree, 108 give 50 and 158 give 100. With Alt, 100 pixels
    // give 1 degree and 290 give 20.
    const float secondSpan = alt ? 190.0f : 98.0f;
    const float secondRate = alt ? 0.1f : 0.5f;
    const float tiny = 1e-30f;
    float angle = std::min(firstSpan, a) / firstSpan;
    if (a <= firstSpan + tiny) return s * angle;
    float a1 = a - firstSpan;
    angle += std::min(secondSpan, a1) * secondRate;
    if (a1 <= secondSpan + tiny) return s * angle;
    float a2 = a1 - secondSpan;
    // The last span has no upper limit. With Alt each pixel adds 0.2 degrees, so 300 pixels give
    // 22. Without Alt the angle moves in steps of 5: 170 pixels leave 12 past the third span,
    // which rounds to two steps and gives 110.
    if (alt) {
        angle += tool_input::RoundAway(a2) * 0.2f;
    } else {
        angle += std::min(50.0f, a2);
        if (a2 <= 50.0f) return s * angle;
        angle += 5.0f * tool_input::RoundAway((a2 - 50.0f) / 5.0f);
    }
    return s * angle;
}

void TVX_Tool::GetTiltRotationFromViewportMotion(TVX_Viewport* viewport, float dx, float& angle, float* matrix)
{
    // The viewport is 2 tool units wide, hence the half: dx 0.05 in an 800 pixel viewport is 20
    // pixels, or 6 degrees before the sensitivity adjustment. The angle is returned in radians.
    float pixels = tool_input::Width(viewport) * dx * 0.5f;
    angle = AdjustValueForSensitvity(GetAngleFromPixelDistanceInDegrees(pixels)) * static_cast<float>(M_PI / 180.0);
    // The matrix is optional; the angle has already been written.
    if (!matrix) return;
    std::fill(matrix, matrix + 16, 0.0f);
    float c = std::cos(angle), s = std::sin(angle);
    matrix[0] = c;
    matrix[1] = -s;
    matrix[4] = s;
    matrix[5] = c;
    matrix[10] = 1.0f;
    matrix[15] = 1.0f;
}

void TVX_Tool::GetTwoDimRotationFromViewportMotion(TVX_Viewport* viewport, float dx, float dy, float& horizontalAngle,
                                                   float& verticalAngle, float* matrix)
{
    const float toRadians = static_cast<float>(M_PI / 180.0);
    horizontalAngle =
        AdjustValueForSensitvity(GetAngleFromPixelDistanceInDegrees(tool_input::Width(viewport) * dx * 0.5f)) *
        toRadians;
    verticalAngle =
        AdjustValueForSensitvity(GetAngleFromPixelDistanceInDegrees(tool_input::Height(viewport) * dy * 0.5f)) *
        toRadians;
    if (!matrix) return;
    float ry[16] = {}, rx[16] = {};
    float ch = std::cos(horizontalAngle), sh = std::sin(horizontalAngle);
    float cv = std::cos(verticalAngle), sv = std::sin(verticalAngle);
    ry[0] = ch, ry[2] = -sh, ry[8] = sh, ry[10] = ch, ry[5] = 1, ry[15] = 1;
    rx[0] = 1, rx[5] = cv, rx[6] = -sv, rx[9] = sv, rx[10] = cv, rx[15] = 1;
    // Multiplies ry by rx, with elements at 4 * row + column. The order matters: swapping the
    // factors gives a different rotation.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += ry[4 * i + k] * rx[4 * k + j];
            matrix[4 * i + j] = sum;
        }
}

float TVX_Tool::GetOneDimStrength(TVX_Mesh*, TVX_Viewport* viewport, float, float y0, float, float y1, bool zoomed)
{
    float d = y1 - y0;
    return zoomed && viewport ? d * viewport->GetZoomFactor() : d;
}

void TVX_Tool::GetTwoDimStrength(TVX_Mesh*, TVX_Viewport* viewport, float out[2], float x0, float y0, float x1,
                                 float y1)
{
    float zoom = viewport ? viewport->GetZoomFactor() : 1.0f;
    out[0] = (x1 - x0) * zoom;
    // Height over width puts y on the scale of x, so equal pixel distances give equal strengths.
    // In an 800 by 400 viewport at zoom 1, 100 pixels are 0.25 across and 0.5 up, and both yield
    // 0.25.
    out[1] = (y1 - y0) * zoom * tool_input::Height(viewport) / tool_input::Width(viewport);
}

bool TVX_Tool::DoDrawAltGraphic()
{
    if (!altCursorImage) return false;
    return lastState == 0 ? OS.IsAltHeld() : OS.IsAltHeldRightNow();
}

// While a button is down only the pressed viewport draws, even if the pointer strays over another.
// Otherwise the viewport must be both under the pointer and current. A tool with its own cursor is
// refused first when the pointer is over no viewport, even during a press.
bool TVX_Tool::DoCallOnDraw(TVX_Viewport* viewport)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return true;
    if (DrawsOwnMouseCursor() && viewports->MouseOverViewportIndex < 0) return false;
    if (viewports->MouseDownViewportIndex >= 0) return viewports->Viewport(viewports->MouseDownViewportIndex) == viewport;
    return viewports->MouseOverViewportIndex >= 0 &&
           viewports->Viewport(viewports->MouseOverViewportIndex) == viewport && viewports->CurrentViewport() == viewport;
}

void TVX_Tool::OnDraw(TVX_Mesh*, TVX_Viewport* viewport, float x, float y)
{
    // Cleared before the early return, so the flag is reset even when there is no image to draw.
    moved = false;
    TVX_GL_Texture* image = DoDrawAltGraphic() ? altCursorImage : cursorImage;
    if (!image || !KZMGL_HasCurrentContext()) return;
    float left = x - 2.0f * cursorHotSpotX / tool_input::Width(viewport);
    // glDrawPixels fills upward from the lower left corner, while the hot spot is counted from the
    // top row. For an image 32 pixels high with hot spot 0, the bottom therefore lies 31 pixels
    // below the pointer.
    float bottom = y - 2.0f * (image->height - 1 - cursorHotSpotY) / tool_input::Height(viewport);
    glRasterPos2f(left, bottom);
    if (image->hasAlpha) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glDrawPixels(image->width, image->height, image->hasAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                 image->pixels);
    glDisable(GL_BLEND);
}

void TVX_Tool::DrawInitialCrossHairs(TVX_Mesh*, TVX_Viewport* viewport)
{
    if (!KZMGL_HasCurrentContext()) return;
    // 20 over the size in pixels is 10 pixels in tool units, so the cross keeps its size in any
    // viewport.
    float ax = 20.0f / tool_input::Width(viewport), ay = 20.0f / tool_input::Height(viewport);
    tool_input::TwoPasses([&](int pass) {
        glLineWidth(pass == 0 ? 3.0f : 1.0f);
        glBegin(GL_LINES);
        glVertex2f(pressX - ax, pressY);
        glVertex2f(pressX + ax, pressY);
        glVertex2f(pressX, pressY - ay);
        glVertex2f(pressX, pressY + ay);
        glEnd();
    });
    glLineWidth(1.0f);
    glDisable(GL_BLEND);
}

void TVX_Tool::DrawHorizVertMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!KZMGL_HasCurrentContext()) return;
    DrawInitialCrossHairs(mesh, viewport);
    // The guide ends at the adjusted distance, which need not be where the pointer is.
    float ex = pressX + AdjustValueForSensitvity(x - pressX);
    float ey = pressY + AdjustValueForSensitvity(y - pressY);
    tool_input::TwoPasses([&](int pass) {
        // Must come before glBegin, since OpenGL rejects these state changes between glBegin and
        // glEnd.
        tool_input::Stipple(pass);
        glBegin(GL_LINES);
        if (GetDirHoriz()) glVertex2f(pressX, pressY), glVertex2f(ex, pressY);
        if (GetDirVert()) glVertex2f(pressX, pressY), glVertex2f(pressX, ey);
        glEnd();
        glBegin(GL_POINTS);
        if (GetDirHoriz()) glVertex2f(ex, pressY);
        if (GetDirVert()) glVertex2f(pressX, ey);
        glEnd();
    });
    tool_input::EndStipple();
}

void TVX_Tool::DrawDepthMotionHorizontally(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float)
{
    if (!KZMGL_HasCurrentContext()) return;
    DrawInitialCrossHairs(mesh, viewport);
    float ex = pressX + AdjustValueForSensitvity(x - pressX);
    tool_input::TwoPasses([&](int pass) {
        tool_input::Stipple(pass);
        glBegin(GL_LINES);
        glVertex2f(pressX, pressY);
        glVertex2f(ex, pressY);
        glEnd();
        glBegin(GL_POINTS);
        glVertex2f(ex, pressY);
        glEnd();
    });
    tool_input::EndStipple();
}

void TVX_Tool::DrawDepthMotionViaConcentricBoxes(TVX_Mesh* mesh, TVX_Viewport* viewport, float, float y)
{
    if (!KZMGL_HasCurrentContext()) return;
    float d = AdjustValueForSensitvity(y - pressY);
    tool_input::TwoPasses([&](int pass) {
        tool_input::Stipple(pass);
        for (int i = 0; i < 5; ++i) {
            float h = 2.0f * TVX_Tool_ConcentricBoxFraction(i, d);
            glBegin(GL_LINE_LOOP);
            glVertex2f(pressX - h, pressY - h);
            glVertex2f(pressX + h, pressY - h);
            glVertex2f(pressX + h, pressY + h);
            glVertex2f(pressX - h, pressY + h);
            glEnd();
        }
    });
    tool_input::EndStipple();
    // Drawn after EndStipple, or the cross would come out dashed.
    DrawInitialCrossHairs(mesh, viewport);
}

float TVX_Tool_ConcentricBoxFraction(int i, float d)
{
    // Spaces five boxes a fifth apart and wraps them into 0..1, so a growing d moves them outward
    // and back in at the centre. Box 4 with d 0.5 gives 1.3 and wraps to 0.3; box 0 with d -0.25
    // wraps to 0.75. Exactly 1 is kept.
    float s = static_cast<float>(i) / 5.0f + d;
    if (s < 0.0f || s > 1.0f) s -= std::floor(s);
    return s;
}

void TVX_Tool::DrawBrushShape(TVX_Viewport* viewport, float x, float y, float* matrix)
{
    TVX_Tools_DrawBrushShape(this, viewport, x, y, matrix);
}
