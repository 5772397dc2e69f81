/*
 * Builds an orthographic camera by plain arithmetic, frames it on scene points and moves its state
 * to and from text. SetupMatrix drives the matrix work: it runs SetupModelViewMatrix twice around
 * the clip-distance fit, builds the projection and then calls SetupInverseMatrix;
 * LoadMatricesIntoGL, Copy and GetUVBuffersForDisplacements use the matrices as they were last
 * left. Framing runs from the installed sources through TVX_FindFramingBox into FrameBox, which
 * moves the look-at point and zoom and queues an event. Loading tracks with two flags whose part
 * of a block it is in, because viewport and layer share key names.
 */
#include "render/raster/TVX_Viewport.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_RenderSetup.h"

namespace {

// This pointer and the two framing sources below are shared by all viewports. Only the pointer is
// kept, so a change to the 16 floats behind it shows up the next time a standard view is asked
// for.
const float* globalOrientation = nullptr;  // the application's; null = identity
TVX_FramingPointSource framingPointSource;
TVX_FramingBoxSource framingBoxSource;

// Height over width of a rectangle, 1 for a collapsed one (a minimised window),
// so the projection stays finite.
float HeightOverWidth(int width, int height)
{
    if (width <= 0 || height <= 0) return 1.0f;
    return static_cast<float>(height) / static_cast<float>(width);
}

// The orthographic projection of left -1, right 1, bottom -r, top r and the
// clip distances, as OpenGL's orthographic call builds it.
void BuildOrthographicProjection(float* m, float r, float nearDistance, float farDistance)
{
    // Maps eye x -1..1, y -r..r and z -near..-far to -1..1 each. For a viewport of 800 x 400, r is
    // 0.5 and m[5] is 2, so eye y 0.5 lands on the top edge. The two clip distances must differ,
    // as their difference is a divisor.
    KZMMatrix_Identity4x4(m);
    m[0] = 1.0f;                                     // 2 / (right - left)
    m[5] = 2.0f / (r - -r);                          // 2 / (top - bottom)
    m[10] = -2.0f / (farDistance - nearDistance);
    m[14] = -(farDistance + nearDistance) / (farDistance - nearDistance);
}

// p as a point (w = 1) through m, without division by w.
TVX_Vector3 TransformPoint(const float* m, const TVX_Vector3& p)
{
    // Points are row vectors, with the translation in elements 12 to 14. Skipping the division is
    // exact for the matrices built here, as an orthographic projection leaves w at 1.
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// 16 numbers, each as "%.8f" followed by a blank.
std::string MatrixText(const float* m)
{
    std::string text;
    for (int i = 0; i < 16; ++i) {
        text += TVX_FormatFixed(m[i], 8);
        text += ' ';
    }
    return text;
}

// The viewport's own keys, which the layer's part of its block follows.
bool IsOwnKey(const char* key)
{
    // Keep this list in step with the chain in LoadFromStream_Text_ConsiderCommand: a key found
    // here marks the viewport's own part of the block as begun, and the next basic key is then
    // taken as the layer's.
    for (const char* own : {"RotationMatrix", "DefaultRotationMatrix", "LookAt", "Zoom", "AutoView", "ViewLocked",
                            "CopyViewportIndex", "DisplayMode", "Current", "Maximized", "MaterialChannelName"})
        if (strcmp(key, own) == 0) return true;
    return false;
}

// The keys every item block starts with (TVX_Thingy::SaveBasicStuff_Text) but "Current".
bool IsBasicKey(const char* key)
{
    return KZMstrcmpi(key, "name") == 0 || strcmp(key, "ReadOnly") == 0 || strcmp(key, "Collapsed") == 0 ||
           strcmp(key, "ID") == 0;
}

// True when the text starts (after blanks) with an integer, as a scanf of
// "%d" would find one.
bool StartsWithInteger(const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    // After the blanks and at most one sign a digit has to follow: "-1" passes, while "", "-" and
    // "on" fail, and the loader then leaves its field unchanged instead of reading them as 0.
    if (*text == '+' || *text == '-') ++text;
    return *text >= '0' && *text <= '9';
}

}  // namespace

void TVX_GetStandardViewRotation(TVX_StandardView view, float* out)
{
    // First three rows of each view's rotation (elements 0-2, 4-6, 8-10).
    static const float rows[6][9] = {
        {1, 0, 0, 0, 1, 0, 0, 0, 1},     // front
        {-1, 0, 0, 0, 1, 0, 0, 0, -1},   // back
        {0, 0, -1, 0, 1, 0, 1, 0, 0},    // left
        {0, 0, 1, 0, 1, 0, -1, 0, 0},    // right
        {1, 0, 0, 0, 0, 1, 0, -1, 0},    // top
        {1, 0, 0, 0, 0, -1, 0, 1, 0},    // bottom
    };
    // The enum value is the table index, so the table must keep the order of TVX_StandardView.
    // Each row is where a world axis goes in eye space: for Right the first row is (0, 0, 1),
    // which turns world +x towards the viewer.
    const float* r = rows[static_cast<int>(view)];
    KZMMatrix_Identity4x4(out);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) out[4 * row + column] = r[3 * row + column];
}

void TVX_GetStandardViewMatrix(TVX_StandardView view, float* out)
{
    float fixed[16];
    TVX_GetStandardViewRotation(view, fixed);
    if (!globalOrientation) {
        Vector_Copy(out, fixed, 16);
        return;
    }
    // The first factor is applied to a point first, so the global orientation acts in world space
    // before the view's rotation. Swapping the two would give a different view as soon as the
    // orientation is not the identity.
    KZMMatrix_MultiplyMatrix4x4(globalOrientation, fixed, out);
}

void TVX_SetGlobalOrientationMatrix(const float* matrix) { globalOrientation = matrix; }
const float* TVX_GetGlobalOrientationMatrix() { return globalOrientation; }

void TVX_AssignFramingPointSource(TVX_FramingPointSource source)
{
    framingPointSource = std::move(source);
    framingBoxSource = nullptr;
}

void TVX_AssignFramingBoxSource(TVX_FramingBoxSource source) { framingBoxSource = std::move(source); }

TVX_FramingBox TVX_FindFramingBox(TVX_Object* object, TVX_Framing_Style style)
{
    if (framingBoxSource) return framingBoxSource(object, style);
    TVX_FramingBox box;
    const TVX_FramingPointVisitor visit = [&](const TVX_Vector3& p) {
        // The first point has to seed both corners. Folding it into the zeroed box would always
        // keep the origin inside: a lone point at x = 5 would give 0..5 instead of 5..5.
        if (!box.found) {
            box.min = box.max = p;
            box.found = true;
            return;
        }
        // The box side must stay the first argument: std::min and std::max return it unless the
        // second is strictly beyond it. A NaN coordinate compares false and so leaves a side of 2
        // at 2.
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    };
    box.examined = framingPointSource ? framingPointSource(object, style, visit) : style != TVX_Framing_Object;
    return box;
}

TVX_Viewport::TVX_Viewport() : Layer(std::make_unique<TVX_Layer>())
{
    // These two arrays have no initialiser in the class, so without this they would hold
    // indeterminate values until SetupInverseMatrix first runs.
    KZMMatrix_Identity4x4(InverseModelViewMatrix);
    KZMMatrix_Identity4x4(InverseProjectionMatrix);
}

TVX_Viewport::~TVX_Viewport()
{
    ViewLocked = 0;
    ClearRenderedPixels();
}

bool TVX_Viewport::SaveToStream_Text(FILE* file, bool asBlock)
{
    if (!file) return false;
    {
        // The inner scope ends the block object's life before ferror is asked, so a failure while
        // the block is being closed still counts in the result.
        TStartTextFileBlock block("viewport", std::to_string(ViewportIndex).c_str(), file, asBlock);
        TVX_Thingy::SaveToStream_Text(file, asBlock);
        TVX_WriteKeyText(file, "RotationMatrix", MatrixText(RotationMatrix).c_str());
        TVX_WriteKeyText(file, "DefaultRotationMatrix", MatrixText(DefaultRotationMatrix).c_str());
        TVX_WriteKeyFloats(file, "LookAt", LookAt.Data(), 3);
        TVX_WriteKeyFloat(file, "Zoom", GetZoom());
        TVX_WriteKeyInt(file, "Current", Current);
        TVX_WriteKeyInt(file, "ViewLocked", IsLocked() ? 1 : 0);
        TVX_WriteKeyInt(file, "AutoView", AutoView);
        TVX_WriteKeyInt(file, "CopyViewportIndex", CopyViewportIndex);
        TVX_WriteKeyInt(file, "Maximized", Maximized);
        TVX_WriteKeyInt(file, "DisplayMode", DisplayMode);
        TVX_WriteKeyText(file, "MaterialChannelName", MaterialChannelName.c_str());
        // The layer's keys must come last. The loader recognises them by a basic key that turns up
        // after one of the viewport's own, and writing them earlier would give the layer's name to
        // the viewport.
        Layer->SaveToStream_Text(file, false);
    }
    return !ferror(file);
}

bool TVX_Viewport::LoadFromStream_Text(FILE* file)
{
    // LoadFromStream_Text_ConsiderCommand can be called on its own and sets ownKeysRead too, so
    // the flags are reset here for each block to start in the viewport's part.
    ownKeysRead = readingLayerKeys = false;
    // The layer's "Current" line is written only when it is set: a block
    // without one says the layer is not current.
    Layer->SetCurrent(false);
    const bool read = TVX_Thingy::LoadFromStream_Text(file);
    ownKeysRead = readingLayerKeys = false;
    return read;
}

void TVX_Viewport::LoadFromStream_Text_ConsiderKeyLine(FILE* file, const char* key, const char* value)
{
    // The block holds the viewport's basic keys, its own keys and then the
    // layer's basic keys and options: a "Name" or "ReadOnly" after the own
    // keys is the layer's and must not overwrite the viewport's.
    if (IsBasicKey(key) && ownKeysRead) readingLayerKeys = true;
    // With the keys Name, Zoom, Current, Name, Current, the first Name and the first Current
    // belong to the viewport; the second Name sets readingLayerKeys, and it and the last Current
    // go to the layer. The layer's other options fall through to
    // LoadFromStream_Text_ConsiderCommand, whose last branch passes them on.
    if (readingLayerKeys && (IsBasicKey(key) || strcmp(key, "Current") == 0)) {
        Loaded = 1;
        Layer->LoadFromStream_Text_ConsiderCommand_BasicStuff(file, key, value);
        return;
    }
    // "Current" is the viewport's own mark, never the item's current flag
    // (which would add a second "Current" line to the block when written).
    if (IsBasicKey(key)) LoadFromStream_Text_ConsiderCommand_BasicStuff(file, key, value);
    LoadFromStream_Text_ConsiderCommand(file, key, value);
}

bool TVX_Viewport::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    Loaded = 1;
    if (!key) return false;
    if (!value) value = "";
    if (IsOwnKey(key)) ownKeysRead = true;
    const auto is = [key](const char* name) { return strcmp(key, name) == 0; };
    float numbers[16];
    if (is("RotationMatrix")) {
        // Numbers are parsed into a local buffer first, so a line with only 15 of them leaves the
        // matrix as it was instead of half overwritten. The other numeric keys using this buffer
        // follow the same pattern.
        if (TVX_TextToFloats(value, numbers, 16) != 16) return false;
        SetRotationMatrixForLoadingOnly(numbers);
    } else if (is("DefaultRotationMatrix")) {
        if (TVX_TextToFloats(value, numbers, 16) != 16) return false;
        Vector_Copy(DefaultRotationMatrix, numbers, 16);
    } else if (is("LookAt")) {
        if (TVX_TextToFloats(value, numbers, 3) != 3) return false;
        SetLookAtForLoadingOnly({numbers[0], numbers[1], numbers[2]});
    } else if (is("Zoom")) {
        if (TVX_TextToFloats(value, numbers, 1) != 1) return false;
        SetZoomForLoadingOnly(numbers[0]);
    } else if (is("AutoView")) {
        if (!StartsWithInteger(value)) return false;
        SetAutoView(TVX_TextToInt(value) != 0);
    } else if (is("ViewLocked")) {
        if (!StartsWithInteger(value)) return false;
        if (TVX_TextToInt(value) != 0)
            Lock();
        else
            Unlock();
    } else if (is("CopyViewportIndex")) {
        CopyViewportIndex = TVX_TextToInt(value);
    } else if (is("DisplayMode")) {
        DisplayMode = TVX_TextToInt(value);
    } else if (is("Current")) {
        Current = TVX_TextToInt(value) != 0 ? 1 : 0;
    } else if (is("Maximized")) {
        Maximized = TVX_TextToInt(value) != 0 ? 1 : 0;
    } else if (is("MaterialChannelName")) {
        // strnlen stops at the limit, so a name of 300 bytes is stored as its first 259.
        MaterialChannelName.assign(value, strnlen(value, TVX_Viewport_MaterialChannelNameLimit));
    } else {
        return Layer->LoadFromStream_Text_ConsiderCommand(file, key, value);
    }
    return true;
}

void TVX_Viewport::SetupModelViewMatrix()
{
    // A larger zoom factor shows more of the world: with a factor of 4, a point 2 units from the
    // look-at point ends up 0.5 from the centre in eye space. The factor must not be 0.
    const float scale = 1.0f / GetZoomFactor();
    float step[16];
    KZMMatrix_CreateTranslation4x4(step, -LookAt.x, -LookAt.y, -LookAt.z);
    KZMMatrix_MultiplyMatrix4x4(step, RotationMatrix, ModelViewMatrix);
    KZMMatrix_CreateScale4x4(step, scale, scale, scale);
    // The output is also an input here, so the multiply has to cope with that. Scaling comes
    // before the camera translation, which keeps CameraDistance in scaled eye units, the same
    // units as the clip distances.
    KZMMatrix_MultiplyMatrix4x4(ModelViewMatrix, step, ModelViewMatrix);
    KZMMatrix_Translate4x4(ModelViewMatrix, 0.0f, 0.0f, -CameraDistance);
}

void TVX_Viewport::SetupInverseMatrix()
{
    // The exact inverse of BuildOrthographicProjection.
    KZMMatrix_Identity4x4(InverseProjectionMatrix);
    // Takes the same ratio as the projection did, including the fallback of 1. If the viewport's
    // size or the clip distances change after SetupMatrix, calling this alone gives an inverse
    // that no longer matches ProjectionMatrix.
    InverseProjectionMatrix[5] = HeightOverWidth(ViewportWidth, ViewportHeight);
    InverseProjectionMatrix[10] = -(FarDistance - NearDistance) / 2.0f;
    InverseProjectionMatrix[14] = -(FarDistance + NearDistance) / 2.0f;

    const float zoom = GetZoomFactor();
    float step[16];
    // Undoes SetupModelViewMatrix step by step in reverse: camera distance back, scale by the zoom
    // factor, inverse rotation, look-at point added. A step added there needs its inverse at the
    // mirrored place here.
    KZMMatrix_CreateTranslation4x4(InverseModelViewMatrix, 0.0f, 0.0f, CameraDistance);
    KZMMatrix_CreateScale4x4(step, zoom, zoom, zoom);
    KZMMatrix_MultiplyMatrix4x4(InverseModelViewMatrix, step, InverseModelViewMatrix);
    KZMMatrix_MultiplyMatrix4x4(InverseModelViewMatrix, InverseRotationMatrix, InverseModelViewMatrix);
    KZMMatrix_Translate4x4(InverseModelViewMatrix, LookAt.x, LookAt.y, LookAt.z);

    // The order is reversed against CombinedMatrix: device coordinates go to eye space first, then
    // to the world.
    KZMMatrix_MultiplyMatrix4x4(InverseProjectionMatrix, InverseModelViewMatrix, InverseCombinedMatrix);
}

void TVX_Viewport::SetupMatrix(const TVX_Vector3& boxMin, const TVX_Vector3& boxMax)
{
    // Two passes: the first finds the near distance with the eye at the
    // look-at point, the second moves the eye back so that the near distance
    // comes out as 1, which keeps depth precision independent of the scene.
    CameraDistance = 0.0f;
    SetupModelViewMatrix();
    CalculateNearAndFar(boxMin, boxMax);
    // If the first pass finds a near distance of -5, the eye moves back by 6 and the second pass
    // finds -5 + 6 = 1. The model-view matrix has to be rebuilt before the distances are measured
    // again.
    CameraDistance = 1.0f - NearDistance;
    SetupModelViewMatrix();
    CalculateNearAndFar(boxMin, boxMax);
    // Widens the range so that geometry on the faces of the box is not clipped. The near distance
    // is about 1 here, so the factor moves it towards the eye: 1 and 11 become 0.9 and 12.1. Both
    // inverse and projection use these widened values.
    NearDistance = 0.9f * NearDistance;
    FarDistance = static_cast<float>(1.1 * static_cast<double>(FarDistance));

    BuildOrthographicProjection(ProjectionMatrix, HeightOverWidth(ViewportWidth, ViewportHeight), NearDistance,
                                FarDistance);
    if (KZMGL_HasCurrentContext()) {
        // Drawing code expects the projection stack reset and selected.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
    }

    KZMMatrix_MultiplyMatrix4x4(ModelViewMatrix, ProjectionMatrix, CombinedMatrix);
    SetupInverseMatrix();
    // The eye looks along -z, so +z turned back into world space points from the scene towards the
    // viewer.
    ViewDirection = TransformPoint(InverseRotationMatrix, {0.0f, 0.0f, 1.0f});
    calcViewVolumePlanes();
}

void TVX_Viewport::LoadMatricesIntoGL() const
{
    if (!KZMGL_HasCurrentContext()) return;
    glMatrixMode(GL_PROJECTION);
    // glLoadMatrixf expects the translation in elements 12 to 14, where these arrays keep it, so
    // no transposing is needed.
    glLoadMatrixf(ProjectionMatrix);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(ModelViewMatrix);
}

void TVX_Viewport::SetToStandardView(TVX_StandardView view, bool autoView)
{
    SetAutoView(autoView);
    CopyViewportIndex = -1;
    float m[16];
    TVX_GetStandardViewMatrix(view, m);
    SetRotationMatrix(m);
    Vector_Copy(DefaultRotationMatrix, m, 16);
}

void TVX_Viewport::CloneViewport(const TVX_Viewport* source, bool autoView)
{
    SetAutoView(autoView);
    if (!source) {
        CopyViewportIndex = -1;
        return;
    }
    CopyViewportIndex = source->ViewportIndex;
    SetRotationMatrix(source->RotationMatrix);
    SetLookAt(source->LookAt);
    SetZoom(source->Zoom);
}

void TVX_Viewport::Copy(const TVX_Viewport* source)
{
    if (!source || source == this) return;
    ViewportX = source->ViewportX;
    ViewportY = source->ViewportY;
    ViewportWidth = source->ViewportWidth;
    ViewportHeight = source->ViewportHeight;
    Aspect = source->Aspect;
    ViewportIndex = source->ViewportIndex;
    // These two map points between world and device coordinates in a copy at once.
    // LoadMatricesIntoGL on a copy needs SetupMatrix first, because the matrices it loads are not
    // taken over.
    Vector_Copy(CombinedMatrix, source->CombinedMatrix, 16);
    Vector_Copy(InverseCombinedMatrix, source->InverseCombinedMatrix, 16);
    // The rotation and its inverse are copied as a pair, so they still match without being
    // computed again.
    Vector_Copy(InverseRotationMatrix, source->InverseRotationMatrix, 16);
    Vector_Copy(RotationMatrix, source->RotationMatrix, 16);
    Vector_Copy(DefaultRotationMatrix, source->DefaultRotationMatrix, 16);
    SetLookAtForLoadingOnly(source->LookAt);
    SetZoomForLoadingOnly(source->Zoom);
    AutoView = source->AutoView;
    ViewLocked = source->ViewLocked;
    CopyViewportIndex = source->CopyViewportIndex;
    Current = source->Current;
    Maximized = source->Maximized;
    DisplayMode = source->DisplayMode;
    MaterialChannelName = source->MaterialChannelName;
    Layer->Copy(source->Layer.get());
    // Last: the look-at setter above moved the pan.
    ScreenOffset[0] = source->ScreenOffset[0];
    ScreenOffset[1] = source->ScreenOffset[1];
}

void TVX_Viewport::FrameView(TVX_Object* object, TVX_Framing_Style style)
{
    FrameBox(TVX_FindFramingBox(object, style), style);
}

void TVX_Viewport::FrameBox(const TVX_FramingBox& box, TVX_Framing_Style style)
{
    // An object with nothing to look at ends here silently, while an empty selection passes this
    // test and gets the warning below.
    if (!box.examined) return;
    if (!box.found && style != TVX_Framing_All) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(811));  // "No points have been selected."
        return;
    }
    // With no objects at all the box is the origin.
    const TVX_Vector3 centre = (box.min + box.max) * 0.5f;
    // The radius is half the box's diagonal: corners (-1, -2, -2) and (1, 2, 2) give a half of (1,
    // 2, 2) and a radius of 3, which with an Aspect of 0.5 becomes a zoom of 6. A single point has
    // radius 0 and is framed as if it were 1.
    TVX_Vector3 half = (box.max - box.min) * 0.5f;
    float radius = Vector_Modulus3(half.Data());
    if (radius < 1e-10f) radius = 1.0f;
    SetLookAt(centre);
    // The bounding sphere fills the viewport's height.
    SetZoom(Aspect > 1e-30f ? radius / Aspect : radius);
    // Reads the field back instead of reusing the value passed to SetZoom, so the default equals
    // the zoom in force even when the gated setter kept the old one.
    DefaultZoomFactor = Zoom;

    auto event = std::make_unique<KZMEvent>(GetID(), TVX_Command_SingleViewportChanged);
    KZMEvents_PushEvent(std::move(event));
}

void TVX_Viewport::GetUVBuffersForDisplacements(float& outX, float& outY, float length) const
{
    const float l = std::fabs(length);
    const TVX_Vector3 axes[2] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    float* outs[2] = {&outX, &outY};
    for (int i = 0; i < 2; ++i) {
        // Turning a screen axis back into world space gives a segment that lies flat on the
        // screen, and subtracting the projected origin cancels the translation. With a zoom factor
        // of 4, length 2 and a viewport of 800 x 400, outX is 0.5 and outY is 1.
        const TVX_Vector3 origin = TransformPoint(CombinedMatrix, TransformPoint(InverseRotationMatrix, {}) * l);
        const TVX_Vector3 end = TransformPoint(CombinedMatrix, TransformPoint(InverseRotationMatrix, axes[i]) * l);
        const TVX_Vector3 d = end - origin;
        *outs[i] = Vector_Modulus3(d.Data());
    }
}

void TVX_Viewport::OnCacheViewport() { CachedFrame.Get(ViewportX, ViewportY, ViewportWidth, ViewportHeight); }

void TVX_Viewport::DrawCachedViewport()
{
    if (CachedFrame.IsValid()) CachedFrame.Draw();
}

// A request for 1 while the status is 2 leaves it at 2, so a partial change cannot cancel a
// pending full render; only ClearRenderedSceneStatus brings it down here.
void TVX_Viewport::SetRenderedSceneStatus(int status) { RenderedSceneStatus = std::max(RenderedSceneStatus, status); }

TVX_DepthBuffer* TVX_Viewport::GetDepthBuffer() const { return RenderSetup ? &RenderSetup->DepthBuffer : nullptr; }

void TVX_Viewport::GetRenderedPixelInfo(int* width, int* height, unsigned char** colour,
                                        unsigned char** pixelColour, int**, unsigned char** pixelMask) const
{
    // The size comes from ColorImage but the pixels from other images, each of which may be empty.
    // Callers must therefore test each pointer even when width and height are not 0.
    if (width) *width = RenderSetup ? RenderSetup->ColorImage.width : 0;
    if (height) *height = RenderSetup ? RenderSetup->ColorImage.height : 0;
    if (colour) *colour = RenderSetup ? RenderSetup->OutputRGBImage.GetPixels() : nullptr;
    if (pixelColour) *pixelColour = RenderSetup ? RenderSetup->PixelColorImage.GetPixels() : nullptr;
    if (pixelMask) *pixelMask = RenderSetup ? RenderSetup->PixelMaskImage.GetPixels() : nullptr;
}

void TVX_Viewport::ClearRenderedPixels()
{
    RenderedPixels.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back as well.
    RenderedPixels.shrink_to_fit();
    RenderedPixelsWidth = 0;
    RenderedPixelsHeight = 0;
}

int TVX_Viewport::GetValidationCounter() const
{
    std::lock_guard<std::mutex> lock(ValidationMutex);
    // The value is copied out before the lock is released. It may be outdated by the time the
    // caller looks at it, so it suits comparing with a remembered count.
    return ValidationCounter;
}
