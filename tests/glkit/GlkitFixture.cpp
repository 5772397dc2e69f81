/*
 * Implements a painter that draws nothing and records primitives, and a fixture that runs the
 * widget kit against it. State calls change the current colour, viewport, scale and offset, and
 * each vertex is stored with the values in force when it arrives. The fixture installs the painter
 * and fake clock before a test and takes them out afterwards. A test builds a root, runs a frame
 * and then reads the records.
 */
#include "GlkitFixture.h"

#include "core/KZMEvent.h"
#include "core/KZMTimer.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Theme.h"

float FakeClock::now = 10.0f;

RecordingPainter::RecordingPainter() { TGui_SetPainter(this); }
RecordingPainter::~RecordingPainter() { TGui_SetPainter(nullptr); }

// Only the records are emptied. Colour, transform, bound texture and the frame and upload counters
// carry over.
void RecordingPainter::Reset()
{
    primitives.clear();
    viewports.clear();
    clears.clear();
    orthoSizes.clear();
}

void RecordingPainter::Color(float r, float g, float b, float a)
{
    current[0] = r;
    current[1] = g;
    current[2] = b;
    current[3] = a;
}

void RecordingPainter::GetColor(float* rgba)
{
    for (int i = 0; i < 4; ++i) rgba[i] = current[i];
}

void RecordingPainter::Enable(TGui_Capability capability, bool on)
{
    if (capability == TGui_Capability::Texture2D) texture2D = on;
    if (capability == TGui_Capability::Blend) blend = on;
}

void RecordingPainter::Begin(TGui_Primitive primitive)
{
    // Text and blend state are taken once here, while colour and texturing are taken per vertex.
    primitives.push_back({primitive, {}, inText, blend});
    open = true;
}

void RecordingPainter::Vertex(float x, float y, float)
{
    if (!open) return;
    float mx = sx * x + tx, my = sy * y + ty;
    // The viewport counts y from the bottom, the record from the top: in a window 600 high,
    // viewportY 100 and my 20 give 600 - 120 = 480.
    RecordedVertex vertex{x, y, static_cast<float>(viewportX + mx),
                          static_cast<float>(TGui_GetWindowHeight() - (viewportY + my)),
                          {current[0], current[1], current[2], current[3]}, texture2D || inText};
    primitives.back().vertices.push_back(vertex);
}

void RecordingPainter::End() { open = false; }

void RecordingPainter::Viewport(int x, int y, int width, int height)
{
    viewports.push_back({x, y, width, height});
    viewportX = x;
    viewportY = y;
}

void RecordingPainter::Ortho(double width, double height, double, double)
{
    orthoSizes.push_back(width);
    orthoSizes.push_back(height);
    orthoHeight = height;
    // A new projection also drops earlier moves and scales.
    sx = sy = 1;
    tx = ty = 0;
}

void RecordingPainter::Translate(float x, float y, float)
{
    // The move is scaled by what is already set, as in OpenGL: after a scale of 2, moving by 5
    // shifts 10 pixels.
    tx += sx * x;
    ty += sy * y;
}

void RecordingPainter::Scale(float x, float y, float)
{
    sx *= x;
    sy *= y;
}

bool RecordingPainter::BindTexture(TVX_GL_Texture* texture)
{
    bound = texture;
    texture2D = true;
    return texture != nullptr;
}

bool RecordingPainter::BoundTextureSize(int& width, int& height)
{
    if (!bound) return false;
    width = bound->width;
    height = bound->height;
    return true;
}

std::vector<RecordingPainter::Rect> RecordingPainter::GlyphRects() const
{
    std::vector<Rect> rects;
    for (const RecordedPrimitive& p : primitives) {
        if (!p.text || p.primitive != TGui_Primitive::Quads || p.vertices.size() != 4) continue;
        // Vertices 0 and 2 are opposite corners. Minimum and absolute difference give the same
        // rectangle whichever corner comes first.
        const RecordedVertex& a = p.vertices[0];
        const RecordedVertex& c = p.vertices[2];
        rects.push_back({std::min(a.windowX, c.windowX), std::min(a.windowY, c.windowY),
                         std::abs(c.windowX - a.windowX), std::abs(c.windowY - a.windowY)});
    }
    return rects;
}

void GlkitTest::SetUp()
{
    KZMglutWigits_SetThemeToBlue();
    KZMglutWigits_SetFontToArial();
    KZMglutWigits_InterfaceBrightness = 1.0f;
    painter = std::make_unique<RecordingPainter>();
    FakeClock::now = 10.0f;
    KZMSetTimeSource(&FakeClock::Read);
    TGui_AssignWindowSize([] { return kWidth; }, [] { return kHeight; });
    TGui_AssignPostRedisplay([this] { ++redisplays; });
    KZMEvents_Clean();
}

void GlkitTest::TearDown()
{
    KZMEvents_Clean();
    painter.reset();
    KZMSetTimeSource(nullptr);
}

void GlkitTest::Frame(TGui_Master& root)
{
    // Clearing first leaves exactly one frame in the records.
    painter->Reset();
    root.Redisplay(false);
}

std::vector<std::unique_ptr<KZMEvent>> GlkitTest::TakeQueued()
{
    // Popping stops at the first null, and ownership of the events passes to the caller.
    std::vector<std::unique_ptr<KZMEvent>> events;
    while (auto event = KZMEvents_PopEvent()) events.push_back(std::move(event));
    return events;
}

std::unique_ptr<TGui_Master> MakeRoot(int width, int height)
{
    auto root = std::make_unique<TGui_Master>(nullptr);
    root->Reshape(width, height);
    return root;
}
