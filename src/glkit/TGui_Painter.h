#pragma once
// The drawing seam of the widget kit: every pixel the kit puts on the screen
// goes through the current painter, a small immediate-mode interface. The
// program draws with the OpenGL painter; tests install a recording painter
// and check what would have been drawn without a display.
//
// Coordinates are those of the fixed-function pipeline: vertices pass the
// model-view matrix (Translate, Scale) and the projection set by Ortho into
// the viewport. Colours are raw: brightness and window dimming are applied
// by the nodes before they reach the painter.
//
// Threads: GUI thread only. The OpenGL painter does nothing while no OpenGL
// context is current, so code that draws runs safely in tests.

class TVX_GL_Texture;

enum class TGui_Primitive { Points, Lines, LineLoop, Triangles, Quads };
enum class TGui_Capability { Texture2D, Blend, LineStipple, ColorMaterial };
// Alpha: source alpha over one minus source alpha. Screen: one and one minus
// source colour (brightens). Multiply: destination colour and zero.
enum class TGui_BlendMode { Alpha, Screen, Multiply };

class TGui_Painter {
public:
    virtual ~TGui_Painter() = default;

    // --- Frame ---
    // Plain 2D state (KZMglResetState) and the back buffer selected for drawing.
    virtual void BeginFrame() = 0;
    // Clears the colour buffer to an opaque colour.
    virtual void Clear(float r, float g, float b) = 0;
    // Finishes a frame that is not swapped.
    virtual void Flush() = 0;

    // --- State ---
    virtual void Color(float r, float g, float b, float a) = 0;
    // The current colour (red, green, blue, alpha).
    virtual void GetColor(float* rgba) = 0;
    virtual void SmoothShading(bool smooth) = 0;
    virtual void Enable(TGui_Capability capability, bool on) = 0;
    virtual void BlendFunc(TGui_BlendMode mode) = 0;
    virtual void LineWidth(float width) = 0;
    virtual void LineStipple(int factor, unsigned short pattern) = 0;

    // --- Geometry ---
    virtual void Begin(TGui_Primitive primitive) = 0;
    virtual void TexCoord(float u, float v) = 0;
    virtual void Vertex(float x, float y, float z = 0) = 0;
    virtual void End() = 0;

    // --- Transforms ---
    virtual void Viewport(int x, int y, int width, int height) = 0;
    // Projection = orthographic over 0..width by 0..height, depth near..far;
    // the model-view matrix becomes the identity.
    virtual void Ortho(double width, double height, double nearZ, double farZ) = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void Scale(float x, float y, float z) = 0;

    // --- Textures ---
    // Binds and enables a texture (uploading it when needed); false when it
    // could not be bound.
    virtual bool BindTexture(TVX_GL_Texture* texture) = 0;
    virtual void UnbindTexture(TVX_GL_Texture* texture) = 0;
    // Nearest filtering for the bound texture.
    virtual void NearestFilter() = 0;
    // Size of level 0 of the bound texture; false when none is bound.
    virtual bool BoundTextureSize(int& width, int& height) = 0;

    // --- The font texture ---
    // Deletes `oldName` when not 0 and uploads a luminance-alpha atlas into a
    // new texture (clamped, nearest, modulate); its name, 0 on failure.
    virtual unsigned UploadFontTexture(unsigned oldName, const unsigned char* atlas, int width, int height) = 0;
    // Text state: texturing with the font texture, and an alpha test that
    // passes only fully opaque texels. EndText leaves it.
    virtual void BeginText(unsigned fontTexture) = 0;
    virtual void EndText() = 0;
};

// The painter the kit draws with: the installed one, else the OpenGL painter.
TGui_Painter& TGui_GetPainter();
// Installs a painter (not owned); null restores the OpenGL painter.
void TGui_SetPainter(TGui_Painter* painter);
