#pragma once
// What the widget-kit tests share: a painter that records what would have
// been drawn (with every vertex also in window pixels, y down), a hand-driven
// clock, and a fixture that puts the kit in the state the program starts it
// in (blue theme, sans font, an 800 x 600 canvas) with these doubles.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "glkit/TGui_Painter.h"
#include "support/ScriptedOS.h"

class KZMEvent;
class TGui_Master;

struct RecordedVertex {
    float x, y;            // as given, in the drawing node's pixels
    float windowX, windowY;  // in window pixels, origin top left
    float color[4];
    bool textured;         // texturing (or text state) was on
};

struct RecordedPrimitive {
    TGui_Primitive primitive;
    std::vector<RecordedVertex> vertices;
    bool text;             // drawn in the text state (a glyph)
    bool blend;
};

class RecordingPainter final : public TGui_Painter {
public:
    RecordingPainter();   // installs itself
    ~RecordingPainter() override;  // restores the OpenGL painter

    void BeginFrame() override { ++frames; }
    void Clear(float r, float g, float b) override { clears.push_back({r, g, b}); }
    void Flush() override { ++flushes; }
    void Color(float r, float g, float b, float a) override;
    void GetColor(float* rgba) override;
    void SmoothShading(bool) override {}
    void Enable(TGui_Capability capability, bool on) override;
    void BlendFunc(TGui_BlendMode) override {}
    void LineWidth(float width) override { lineWidth = width; }
    void LineStipple(int, unsigned short) override {}
    void Begin(TGui_Primitive primitive) override;
    void TexCoord(float, float) override {}
    void Vertex(float x, float y, float z) override;
    void End() override;
    void Viewport(int x, int y, int width, int height) override;
    void Ortho(double width, double height, double, double) override;
    void Translate(float x, float y, float) override;
    void Scale(float x, float y, float) override;
    bool BindTexture(TVX_GL_Texture* texture) override;
    void UnbindTexture(TVX_GL_Texture*) override { texture2D = false; }
    void NearestFilter() override {}
    bool BoundTextureSize(int& width, int& height) override;
    unsigned UploadFontTexture(unsigned, const unsigned char*, int, int) override { return ++uploads; }
    void BeginText(unsigned) override { inText = true; }
    void EndText() override { inText = false; }

    // Glyph quads drawn so far, as window rectangles (left, top, width, height).
    struct Rect {
        float left, top, width, height;
    };
    std::vector<Rect> GlyphRects() const;
    void Reset();

    std::vector<RecordedPrimitive> primitives;
    struct Viewport4 {
        int x, y, width, height;
    };
    std::vector<Viewport4> viewports;
    std::vector<std::array<float, 3>> clears;
    std::vector<double> orthoSizes;   // width, height pairs
    int frames = 0, flushes = 0;
    unsigned uploads = 0;
    float lineWidth = 1;

private:
    float current[4] = {1, 1, 1, 1};
    bool texture2D = false, inText = false, blend = false;
    TVX_GL_Texture* bound = nullptr;
    int viewportX = 0, viewportY = 0;
    double orthoHeight = 0;
    float sx = 1, sy = 1, tx = 0, ty = 0;   // the model-view matrix (2D)
    bool open = false;
};

// The clock behind KZMGetTime while a fixture runs.
struct FakeClock {
    static float now;
    static float Read() { return now; }
};

class GlkitTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one frame of the root (layout and draw into the recorder).
    void Frame(TGui_Master& root);
    // Takes every queued event off the queue without dispatching it.
    std::vector<std::unique_ptr<KZMEvent>> TakeQueued();

    std::unique_ptr<RecordingPainter> painter;
    ScriptedOS os;
    int redisplays = 0;

public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;
};

// A root of the test canvas's size.
std::unique_ptr<TGui_Master> MakeRoot(int width = GlkitTest::kWidth, int height = GlkitTest::kHeight);
