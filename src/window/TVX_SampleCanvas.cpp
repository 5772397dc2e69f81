// The sample canvas's picture: a developer's test image shown in a plain
// OpenGL canvas, which the program itself never makes.
#include <string>

#include "core/TOS.h"
#include "mesh/TKZMImageMap.h"
#include "window/TVX_WX_GL_Canvas.h"

namespace TVX::GUI {

TKZMImageMap* sampleViewportImage = nullptr;

namespace {

// The largest texture side of the sample picture.
constexpr int kSampleTextureSide = 1024;

}  // namespace

void GLCanvas::ConsiderLoadingSampleViewportTexture()
{
    if (sampleViewportImage) return;
    // Kept even when the file is missing: the picture is tried once per run.
    sampleViewportImage = new TKZMImageMap;
    const std::string path = std::string(OS.GetMainPath()) + "test-viewport.png";
    if (sampleViewportImage->ImportFile(path.c_str(), false))
        sampleViewportImage->MakeGLTexture(kSampleTextureSide, kSampleTextureSide);
}

}  // namespace TVX::GUI
