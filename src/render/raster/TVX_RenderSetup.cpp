/*
 * Sizes the pixel images a frame is drawn into, puts a setup back to its defaults and closes a
 * frame. The constructor and each reuse share InitializeDefaults, which leaves images and
 * previous-frame fields alone, so FinishFrame's record of the last completed frame survives a
 * reset.
 */
#include "render/raster/TVX_RenderSetup.h"

#include "core/TOS.h"

void TVX_RenderImage::SetDimensions(int newWidth, int newHeight, int newBytesPerPixel)
{
    if (newWidth == width && newHeight == height && newBytesPerPixel == bytesPerPixel) return;
    if (newWidth <= 0 || newHeight <= 0 || newBytesPerPixel <= 0) {
        width = height = bytesPerPixel = 0;
        pixels.clear();
        pixels.shrink_to_fit();
        return;
    }
    width = newWidth;
    height = newHeight;
    bytesPerPixel = newBytesPerPixel;
    // The factors are widened before multiplying, so a product beyond the range of int does not
    // overflow in int arithmetic.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel), 0);
}

TVX_RenderSetup::TVX_RenderSetup() { InitializeDefaults(nullptr); }

void TVX_RenderSetup::InitializeDefaults(const TVX_Viewport* viewport)
{
    if (viewport) Viewport.Copy(viewport);
    Rendering = false;
    RenderSubDs = false;
    UseLighting = false;
    WireFrameOverlay = false;
    VertexOverlay = false;
    FlatShading = false;
    Filter = true;
    ShadeSelection = false;
    ThreadCount = OS.GetNumberOfCPUs();
    ShowMissingMapPatterns = false;
    KeepPixelInfo = false;
    BackfaceCulling = true;
    CullNodesByNormals = true;
    SplitOutput = false;
    BackgroundValid = false;
    RenderType = TVX_RenderType_OpenGL;
    View = 4;
    RenderFlags = 0;
    UseDisplayLists = true;
    CallDisplayLists = true;
    CompileDisplayLists = true;
    Cancel = false;
    DrawBackgroundWithGL = false;
    OnFinished = nullptr;
    OnFinishedData = nullptr;
}

void TVX_RenderSetup::FinishFrame()
{
    // Cleared before the callback runs, so OnFinished already sees IsRendering() as false.
    Rendering = false;
    if (Cancel) return;
    PreviousRenderType = RenderType;
    PreviousView = View;
    if (OnFinished) OnFinished(OnFinishedData);
}
