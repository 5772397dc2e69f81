/*
 * Turns the kit's drawing calls into fixed-function OpenGL and decides which painter receives
 * them. TGui_GetPainter returns the installed painter, or the OpenGL one when none is set. State
 * such as colour, shading and blending lives in OpenGL and lasts until another call changes it, so
 * the order of calls matters. Ortho starts the matrices afresh for Translate and Scale to build
 * on, vertices belong between Begin and End, and text between BeginText and EndText.
 */
#include "glkit/TGui_Painter.h"

#include <GL/gl.h>

#include "core/gl/KZMglut.h"
#include "core/gl/TVX_GL_Texture.h"

namespace {

// Every call asks for a current context first: without one the kit draws
// nothing instead of reaching OpenGL.
class TGui_GLPainter final : public TGui_Painter {
public:
    void BeginFrame() override
    {
        if (!Ready()) return;
        KZMglResetState();
        // Drawing goes to the back buffer and stays unseen until the buffers are swapped.
        glDrawBuffer(GL_BACK);
    }
    void Clear(float r, float g, float b) override
    {
        if (!Ready()) return;
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    void Flush() override
    {
        if (Ready()) glFlush();
    }
    void Color(float r, float g, float b, float a) override
    {
        if (Ready()) glColor4f(r, g, b, a);
    }
    void GetColor(float* rgba) override
    {
        // Filled in first so that a caller without a context gets opaque white, not uninitialised
        // values; DrawRectangle multiplies by them.
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f;
        if (Ready()) glGetFloatv(GL_CURRENT_COLOR, rgba);
    }
    void SmoothShading(bool smooth) override
    {
        if (Ready()) glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
    }
    void Enable(TGui_Capability capability, bool on) override
    {
        if (!Ready()) return;
        GLenum cap = GL_TEXTURE_2D;
        switch (capability) {
        case TGui_Capability::Texture2D: cap = GL_TEXTURE_2D; break;
        case TGui_Capability::Blend: cap = GL_BLEND; break;
        case TGui_Capability::LineStipple: cap = GL_LINE_STIPPLE; break;
        case TGui_Capability::ColorMaterial:
            cap = GL_COLOR_MATERIAL;
            // Chosen before enabling, because glEnable at once copies the current colour into the
            // selected material properties.
            if (on) glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
            break;
        }
        if (on) glEnable(cap);
        else glDisable(cap);
    }
    void BlendFunc(TGui_BlendMode mode) override
    {
        if (!Ready()) return;
        switch (mode) {
        case TGui_BlendMode::Alpha: glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        // Gives source + target * (1 - source): 0.5 over 0.4 becomes 0.7.
        case TGui_BlendMode::Screen: glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR); break;
        // Gives source * target: 0.5 over 0.4 becomes 0.2.
        case TGui_BlendMode::Multiply: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
        }
    }
    void LineWidth(float width) override
    {
        if (Ready()) glLineWidth(width);
    }
    void LineStipple(int factor, unsigned short pattern) override
    {
        if (Ready()) glLineStipple(factor, pattern);
    }
    void Begin(TGui_Primitive primitive) override
    {
        inside = Ready();
        if (!inside) return;
        // Indexed by the enum's value, so the entries must keep the order of TGui_Primitive, and a
        // new primitive needs its entry at the matching place.
        static const GLenum modes[] = {GL_POINTS, GL_LINES, GL_LINE_LOOP, GL_TRIANGLES, GL_QUADS};
        glBegin(modes[static_cast<int>(primitive)]);
    }
    void TexCoord(float u, float v) override
    {
        if (inside) glTexCoord2f(u, v);
    }
    void Vertex(float x, float y, float z) override
    {
        if (inside) glVertex3f(x, y, z);
    }
    void End() override
    {
        if (inside) glEnd();
        inside = false;
    }
    void Viewport(int x, int y, int width, int height) override
    {
        if (Ready()) glViewport(x, y, width, height);
    }
    void Ortho(double width, double height, double nearZ, double farZ) override
    {
        if (!Ready()) return;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The origin is at the bottom left with y upwards; nodes flip it with Scale(1, -1, 1).
        glOrtho(0, width, 0, height, nearZ, farZ);
        // Leaves the model-view matrix selected, since Translate and Scale act on whichever matrix
        // is current.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void Translate(float x, float y, float z) override
    {
        if (Ready()) glTranslatef(x, y, z);
    }
    void Scale(float x, float y, float z) override
    {
        if (Ready()) glScalef(x, y, z);
    }
    // False means nothing was bound: a null texture, no context, or a failed Set. Callers unbind
    // only after true.
    bool BindTexture(TVX_GL_Texture* texture) override { return texture && Ready() && texture->Set(); }
    void UnbindTexture(TVX_GL_Texture* texture) override
    {
        if (texture && Ready()) texture->Remove();
    }
    void NearestFilter() override
    {
        if (!Ready()) return;
        // The filter belongs to the bound texture object, so it stays with that texture after
        // unbinding.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    bool BoundTextureSize(int& width, int& height) override
    {
        width = height = 0;
        if (!Ready()) return false;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // Name 0 means that no texture object is bound, so there is no size to report.
        if (bound == 0) return false;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        return true;
    }
    // Replaces the atlas texture: the old name is deleted and the caller must keep the returned
    // one. Without a context it returns 0 and leaves the old texture alone. The atlas holds two
    // bytes per pixel, luminance then alpha, and the new texture is still bound on return.
    unsigned UploadFontTexture(unsigned oldName, const unsigned char* atlas, int width, int height) override
    {
        if (!Ready()) return 0;
        if (oldName != 0) glDeleteTextures(1, &oldName);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // Must exist before glTexImage2D, which reads the atlas using the unpack settings.
        KZMglPixelStore store(KZMglPixelStore::Unpack, width, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, width, height, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
                     atlas);
        return name;
    }
    void BeginText(unsigned fontTexture) override
    {
        if (!Ready()) return;
        glEnable(GL_TEXTURE_2D);
        glEnable(GL_ALPHA_TEST);
        // Passes only pixels whose alpha is exactly 1, which gives hard glyph edges without
        // blending. Modulate multiplies in the current colour's alpha, so text drawn with alpha
        // 0.8 would not appear at all.
        glAlphaFunc(GL_EQUAL, 1.0f);
        glBindTexture(GL_TEXTURE_2D, fontTexture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    void EndText() override
    {
        if (!Ready()) return;
        glDisable(GL_TEXTURE_2D);
        // Left on, the alpha test would also drop pixels from later shapes.
        glDisable(GL_ALPHA_TEST);
    }

private:
    static bool Ready() { return KZMGL_HasCurrentContext(); }
    bool inside = false;  // a Begin reached OpenGL, so its vertices and End do too
};

TGui_GLPainter glPainter;
TGui_Painter* installed = nullptr;

}  // namespace

TGui_Painter& TGui_GetPainter() { return installed ? *installed : glPainter; }
// Null brings back the OpenGL painter. Only the pointer is kept, so an installed painter must
// outlive its use here.
void TGui_SetPainter(TGui_Painter* painter) { installed = painter; }
