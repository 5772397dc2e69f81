// The plain OpenGL canvas's sample picture, which nothing in the program
// loads: "test-viewport.png" of the installation folder becomes a texture of
// at most 1024 x 1024, once per run.
#include <gtest/gtest.h>

#include <memory>

#include <wx/frame.h>
#include <wx/image.h>

#include <GL/gl.h>

#include "WindowToolkit.h"
#include "core/TOS.h"
#include "mesh/TKZMImageMap.h"
#include "support/TempFolder.h"
#include "window/TVX_WX_GL_Canvas.h"

namespace {

using TVX::GUI::GLCanvas;
using TVX::GUI::sampleViewportImage;

class SampleCanvas : public testing::Test {
protected:
    void SetUp() override
    {
        WindowToolkit& toolkit = WindowToolkit::Get();
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        savedMainPath = OS.GetMainPath();
        OS.SetMainPath(install.Root());
        callbacks = std::make_unique<ForeignCanvasCallbacks>();
        frame = new wxFrame(nullptr, wxID_ANY, "sample", wxDefaultPosition, wxSize(200, 200));
        canvas = new GLCanvas(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 200), 0, "GLCanvas");
        frame->Show();
        for (int tries = 0; tries < 100 && !canvas->IsShownOnScreen(); ++tries) toolkit.Run(0.05);
        ASSERT_TRUE(canvas->IsShownOnScreen());
        ASSERT_TRUE(canvas->SetCurrent(*canvas->GetContext()));
        ForgetPicture();
    }
    void TearDown() override
    {
        ForgetPicture();
        if (frame) {
            frame->Hide();  // no more events reach the callbacks once they are back
            frame->Destroy();
        }
        callbacks.reset();
        OS.SetMainPath(savedMainPath);
    }
    static void ForgetPicture()
    {
        delete sampleViewportImage;
        sampleViewportImage = nullptr;
    }
    // A picture of one colour.
    void WritePicture(int width, int height)
    {
        wxImage image(width, height);
        image.SetRGB(wxRect(0, 0, width, height), 200, 40, 90);
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(install.Root() + "test-viewport.png"), wxBITMAP_TYPE_PNG));
    }

    TempFolder install;
    std::string savedMainPath;
    std::unique_ptr<ForeignCanvasCallbacks> callbacks;
    wxFrame* frame = nullptr;
    GLCanvas* canvas = nullptr;
};

// A 1500 x 700 picture: the texture's sides are powers of two, the width
// held at 1024 and the height raised to it; every texel keeps the colour.
TEST_F(SampleCanvas, PictureBecomesATextureOfAtMost1024)
{
    WritePicture(1500, 700);
    canvas->ConsiderLoadingSampleViewportTexture();
    ASSERT_NE(sampleViewportImage, nullptr);
    EXPECT_EQ(sampleViewportImage->GetWidth(), 1500);
    EXPECT_EQ(sampleViewportImage->GetHeight(), 700);
    const GLuint texture = sampleViewportImage->GetGLTexure();
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 1024);
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    for (size_t texel : {size_t{0}, size_t{512 * 1024 + 300}, texels.size() / 3 - 1}) {
        SCOPED_TRACE(texel);
        EXPECT_EQ(texels[texel * 3], 200);
        EXPECT_EQ(texels[texel * 3 + 1], 40);
        EXPECT_EQ(texels[texel * 3 + 2], 90);
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    // Loaded once: a second call leaves the picture and its texture alone.
    TKZMImageMap* first = sampleViewportImage;
    canvas->ConsiderLoadingSampleViewportTexture();
    EXPECT_EQ(sampleViewportImage, first);
    EXPECT_EQ(sampleViewportImage->GetGLTexure(), texture);
}

// Without the file the picture stays empty and no texture is made.
TEST_F(SampleCanvas, MissingPictureMakesNoTexture)
{
    canvas->ConsiderLoadingSampleViewportTexture();
    ASSERT_NE(sampleViewportImage, nullptr);
    EXPECT_EQ(sampleViewportImage->GetWidth(), 0);
    EXPECT_EQ(sampleViewportImage->GetGLTexure(), 0u);
}

}  // namespace
