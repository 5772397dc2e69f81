// The default look of a node and the drawing primitives every widget
// composes its appearance from.
#include <algorithm>
#include <cmath>

#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Node.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_TextPlacement.h"
#include "glkit/TGui_Theme.h"

namespace {

const float kBlack[3] = {0, 0, 0};
const float kGrey[3] = {0.5f, 0.5f, 0.5f};

// Gives the height that screen-following gradients are measured against. A node without a master
// falls back to the window height.
float RootHeight(TGui_Node* node)
{
    TGui_Master* master = node->GetMaster();
    return static_cast<float>(master ? master->height : TGui_GetWindowHeight());
}

}  // namespace

// Sets the viewport and matrices so that drawing can use node coordinates, with (0, 0) at the
// top-left corner and y growing downwards. With clip, the viewport shrinks to the part of the node
// that lies inside every ancestor. Without it the whole window stays open, which DrawShadow and
// DrawStippledOutline need because they paint outside the node's rectangle.
void TGui_Node::SetupToDraw(bool clip)
{
    TGui_Painter& painter = TGui_GetPainter();
    const int W = TGui_GetWindowWidth();
    const int H = TGui_GetWindowHeight();
    if (!clip) {
        painter.Viewport(0, 0, W, H);
        // Ortho resets the model-view matrix, so it has to come before the Translate and Scale
        // calls.
        painter.Ortho(W, H, -1, 1);
        painter.Translate(PIXEL_OFFSET_X, PIXEL_OFFSET_Y, 0);
        painter.Scale(1, -1, 1);
        // OpenGL counts y from the bottom, so the flip needs a shift by the window height. In a
        // window 600 high, a node with absoluteY 100 gets its local y 0 at 600 - 100 = 500, before
        // the pixel offset.
        painter.Translate(0, static_cast<float>(-H), 0);
        painter.Translate(static_cast<float>(absoluteX), static_cast<float>(absoluteY), 0);
        return;
    }
    int left = absoluteX, top = absoluteY, right = absoluteX + width, bottom = absoluteY + height;
    // Narrows the rectangle by each ancestor in turn, in window coordinates. A node spanning x 90
    // to 150 in a parent spanning 0 to 120 keeps 90 to 120.
    for (TGui_Node* node = parent; node; node = node->parent) {
        left = std::max(left, node->absoluteX);
        top = std::max(top, node->absoluteY);
        right = std::min(right, node->absoluteX + node->width);
        bottom = std::min(bottom, node->absoluteY + node->height);
    }
    // A node cut away entirely draws into an empty viewport.
    right = std::max(right, left);
    // Both clamps keep the size from going negative, which glViewport rejects.
    bottom = std::max(bottom, top);
    // The viewport's y is its lower edge measured from the window's bottom: with H 600 and bottom
    // 250 it starts at 350.
    painter.Viewport(left, H - bottom, right - left, bottom - top);
    painter.Ortho(right - left, bottom - top, -1, 1);
    painter.Translate(PIXEL_OFFSET_X, PIXEL_OFFSET_Y, 0);
    painter.Scale(1, -1, 1);
    // Moves the node back by whatever was cut off at the left and top; 10 pixels lost on the left
    // give x -10. The y part reduces to absoluteY - bottom, which after the flip puts top at the
    // viewport's upper edge.
    painter.Translate(static_cast<float>(absoluteX - left), static_cast<float>(absoluteY - top - (bottom - top)), 0);
}

// Same y-down setup as the unclipped SetupToDraw, but with the origin at a window position chosen
// by the caller. The depth range reaches 1000 either way instead of 1, so geometry with larger z
// values is not cut off.
void TGui_Node::SetupToDrawAt(int atX, int atY)
{
    TGui_Painter& painter = TGui_GetPainter();
    const int W = TGui_GetWindowWidth();
    const int H = TGui_GetWindowHeight();
    painter.Viewport(0, 0, W, H);
    painter.Ortho(W, H, -1000, 1000);
    painter.Translate(PIXEL_OFFSET_X, PIXEL_OFFSET_Y, 0);
    painter.Scale(1, -1, 1);
    painter.Translate(0, static_cast<float>(-H), 0);
    painter.Translate(static_cast<float>(atX), static_cast<float>(atY), 0);
}

// The strip grows downwards, so y is its upper edge: width 2 at y 10 covers 10 to 12. It takes
// whatever colour the caller set last.
void DrawHorizLineWidthQuads(float x0, float x1, float y, int width)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(x0, y);
    painter.Vertex(x1, y);
    painter.Vertex(x1, y + width);
    painter.Vertex(x0, y + width);
    painter.End();
}

// The strip grows to the right of x, so one that should end at a right edge must start width
// pixels before it, as in DrawBevel.
void DrawVertLineWidthQuads(float x, float y0, float y1, int width)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(x, y0);
    painter.Vertex(x + width, y0);
    painter.Vertex(x + width, y1);
    painter.Vertex(x, y1);
    painter.End();
}

float XtoU(float value) { return value / 255; }
float YtoV(float value) { return value / 255; }
bool CanUseGLDrawPixels(TGui_Node*, TVX_GL_Texture*) { return false; }

// Builds the frame from four strips that lie inside the given rectangle. A lineWidth of zero or
// less draws nothing, so callers can pass bevelWidth unchecked.
void TGui_Node::DrawBevel(int bx, int by, int w, int h, bool pressed, int lineWidth)
{
    if (lineWidth <= 0) return;
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(false);
    painter.LineWidth(static_cast<float>(lineWidth));
    const float* light = KZMglutWigits_DefaultBevelLightColor;
    const float* dark = KZMglutWigits_DefaultBevelDarkColor;
    // pressed and sunkenBevel both pick dark for the top and left and do not cancel out, so a
    // sunken node keeps the same bevel when pressed. The other two sides take the opposite colour.
    const float* topLeft = pressed ? dark : (sunkenBevel ? dark : light);
    const float* bottomRight = topLeft == dark ? light : dark;
    SetColor(topLeft);
    DrawVertLineWidthQuads(static_cast<float>(bx), static_cast<float>(by), static_cast<float>(by + h), lineWidth);
    DrawHorizLineWidthQuads(static_cast<float>(bx), static_cast<float>(bx + w), static_cast<float>(by), lineWidth);
    SetColor(bottomRight);
    // Drawn after the top and left strips, so this colour wins in the shared top-right and
    // bottom-left corners. With bx 0, w 100 and lineWidth 2, the right strip covers x 98 to 100
    // and the bottom one can stop at 98.
    DrawVertLineWidthQuads(static_cast<float>(bx + w - lineWidth), static_cast<float>(by), static_cast<float>(by + h),
                           lineWidth);
    DrawHorizLineWidthQuads(static_cast<float>(bx), static_cast<float>(bx + w - lineWidth),
                            static_cast<float>(by + h - lineWidth), lineWidth);
    painter.LineWidth(1);
}

// Fills the node with a horizontal colour blend, then lays the bevel and the name over it.
// flameEnd is the x where the flame turns fully red and matters only in the fire theme.
void TGui_Node::DrawBarFace(float flameEnd)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(true);
    const float W = static_cast<float>(width), H = static_cast<float>(height), R = flameEnd;
    painter.Begin(TGui_Primitive::Quads);
    if (KZMglut_FireTheme) {
        SetColor(KZMglutWigits_DefaultBackgroundColor);
        painter.Vertex(0, 0);
        painter.Vertex(W, 0);
        painter.Vertex(W, H);
        painter.Vertex(0, H);
        // Each colour applies to the vertices issued after it, and smooth shading blends between
        // them: yellow at the left edge, red at flameEnd. The background quad has to come first or
        // it would cover the flame.
        SetColor(1, 1, 0);
        painter.Vertex(0, 0);
        SetColor(1, 0, 0);
        painter.Vertex(R, 0);
        painter.Vertex(R, H);
        SetColor(1, 1, 0);
        painter.Vertex(0, H);
        SetColor(1, 0, 0);
        painter.Vertex(R, 0);
        // The flame's tail fades from red into the background along a slant: with flameEnd 200 it
        // ends at x 250 on the top edge and 220 on the bottom.
        SetColor(KZMglutWigits_DefaultBackgroundColor);
        painter.Vertex(R + 50, 0);
        painter.Vertex(R + 20, H);
        SetColor(1, 0, 0);
        painter.Vertex(R, H);
    } else {
        SetColor(KZMglutWigits_TitleBarColorA);
        painter.Vertex(0, 0);
        SetColor(KZMglutWigits_TitleBarColorB);
        painter.Vertex(W, 0);
        painter.Vertex(W, H);
        SetColor(KZMglutWigits_TitleBarColorA);
        painter.Vertex(0, H);
    }
    painter.End();
    painter.SmoothShading(false);
    DrawBevel(0, 0, width, height, false, bevelWidth);
    DrawName();
}

// Fills a rectangle in node coordinates with the current colour, which the caller must set first.
// A texture passed in must already be bound, because its size and filter are reached through the
// painter's current binding.
void TGui_Node::DrawRectangle(int rx, int ry, int w, int h, bool screenMapped, TVX_GL_Texture* texture, bool)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(false);
    float u0 = 0, u1 = 1, vTop = 1, vBottom = 0;
    int textureWidth = 0, textureHeight = 0;
    if (screenMapped) {
        // Texture coordinates come from the position in the window, so the pattern stays fixed to
        // the window when the node moves.
        u0 = static_cast<float>(rx + absoluteX) / 255;
        u1 = static_cast<float>(rx + absoluteX + w - 1) / 255;
        vTop = static_cast<float>(ry + absoluteY) / 255;
        vBottom = static_cast<float>(ry + absoluteY + h - 1) / 255;
    } else if (texture && painter.BoundTextureSize(textureWidth, textureHeight) && textureWidth > 0 &&
               textureHeight > 0) {
        // One texel per pixel; texture row 0 is the bottom row.
        u1 = static_cast<float>(w) / textureWidth;
        // A rectangle 32 high over a texture 64 high gets vTop 0.5 and shows the texture's lower
        // half. If the size cannot be read, the 0 to 1 defaults stretch the whole texture over the
        // rectangle.
        vTop = static_cast<float>(h) / textureHeight;
        vBottom = 0;
    }
    if (texture) painter.NearestFilter();
    painter.Enable(TGui_Capability::ColorMaterial, true);
    painter.SmoothShading(true);
    float current[4];
    // Read before the loop, because shading changes the current colour at each corner and must
    // scale the caller's original one.
    painter.GetColor(current);
    TGui_Master* master = GetMaster();
    // The size checks protect the divisions by the master's width and height in the loop.
    const bool shade = master && master->windowShading && master->width > 0 && master->height > 0;
    struct Corner {
        int px, py;
        float u, v;
    } corners[4] = {{rx, ry, u0, vTop}, {rx + w, ry, u1, vTop}, {rx + w, ry + h, u1, vBottom}, {rx, ry + h, u0, vBottom}};
    painter.Begin(TGui_Primitive::Quads);
    for (const Corner& corner : corners) {
        if (shade) {
            float su = static_cast<float>(corner.px + absoluteX) / master->width;
            float sv = static_cast<float>(corner.py + absoluteY) / master->height;
            // Brightness grows with the distance from the master's bottom-left corner. It is 0.75
            // there, 1.0 at the top-left and bottom-right, and about 1.10 at the top-right.
            float factor = 0.25f * std::sqrt(su * su + (1 - sv) * (1 - sv)) + 0.75f;
            SetColor(current[0] * factor, current[1] * factor, current[2] * factor);
        }
        // OpenGL gives a vertex the colour and texture coordinate current when it is issued, so
        // both must be set before it.
        painter.TexCoord(corner.u, corner.v);
        painter.Vertex(static_cast<float>(corner.px), static_cast<float>(corner.py));
    }
    painter.End();
    // The colour is left white, not put back to the caller's, so whatever is drawn next must set
    // its own.
    painter.Color(1, 1, 1, 1);
    painter.Enable(TGui_Capability::ColorMaterial, false);
}

// Paints the face first and the bevel over it. A texture that binds takes precedence over rgb and
// is drawn in white so that its own colours come through. With neither, the current colour stays
// in use.
void TGui_Node::DrawBeveledSurface(int sx, int sy, int w, int h, bool pressed, const float* rgb,
                                   TVX_GL_Texture* texture)
{
    TGui_Painter& painter = TGui_GetPainter();
    bool bevel = bevelWidth > 0;
    // Away from the mouse such a node stays flat unless it is pressed.
    if (flatUntilHover && !mouseOver) bevel = pressed;
    bool bound = texture && painter.BindTexture(texture);
    if (bound) SetColor(kGuiWhite);
    else if (rgb) SetColor(rgb);
    // The rounded path takes its colours from the node's fields, not from rgb. It returns early,
    // so it needs its own unbind.
    if (roundedSurface) {
        DrawRoundedBeveledSurface(sx, sy, w, h, bevel, pressed, gradient, gradientDirection, gradientFollowsScreen,
                                  backgroundColor, backgroundColorB);
        if (bound) painter.UnbindTexture(texture);
        return;
    }
    DrawRectangle(sx, sy, w, h, false, bound ? texture : nullptr);
    // Released before the bevel so that the strips come out in plain colour.
    if (bound) painter.UnbindTexture(texture);
    if (bevel) DrawBevel(sx, sy, w, h, pressed, bevelWidth);
}

// The fill stays one pixel inside the rectangle and leaves the outer ring to DrawRoundedBevel.
// Directions other than 0 and 1 get no fill, only the bevel.
void TGui_Node::DrawRoundedBeveledSurface(int sx, int sy, int w, int h, bool bevel, bool pressed, bool withGradient,
                                          int direction, bool followsScreen, const float* colorA,
                                          const float* colorB)
{
    TGui_Painter& painter = TGui_GetPainter();
    float topColor[3], bottomColor[3];
    const float R = RootHeight(this);
    // Treats the gradient as spanning the whole root and cuts out the node's share. With a root
    // 600 high, absoluteY 150 and h 301, t0 is 0.25 and t1 is 450 / 600 = 0.75, so the node shows
    // the middle half of the blend.
    if (followsScreen && h > 0 && R > 0) {
        float t0 = absoluteY / R;
        float t1 = (absoluteY + h - 1) / R;
        for (int i = 0; i < 3; ++i) {
            topColor[i] = t0 * colorB[i] + (1 - t0) * colorA[i];
            bottomColor[i] = t1 * colorB[i] + (1 - t1) * colorA[i];
        }
    } else {
        std::copy(colorA, colorA + 3, topColor);
        std::copy(colorB, colorB + 3, bottomColor);
    }
    // Swapping the ends turns the gradient over while pressed; the plain fill uses backgroundColor
    // and does not change.
    if (pressed) std::swap(topColor, bottomColor);
    const float left = static_cast<float>(sx + 1), right = static_cast<float>(sx + w - 1);
    const float top = static_cast<float>(sy + 1), bottom = static_cast<float>(sy + h - 1);
    if (direction == 0 || direction == 1) {
        if (withGradient) {
            painter.SmoothShading(true);
            painter.Begin(TGui_Primitive::Quads);
            // Direction 0 blends from top to bottom, 1 from left to right.
            if (direction == 0) {
                SetColor(topColor);
                painter.Vertex(left, top);
                painter.Vertex(right, top);
                SetColor(bottomColor);
                painter.Vertex(right, bottom);
                painter.Vertex(left, bottom);
            } else {
                SetColor(topColor);
                painter.Vertex(left, bottom);
                painter.Vertex(left, top);
                SetColor(bottomColor);
                painter.Vertex(right, top);
                painter.Vertex(right, bottom);
            }
            painter.End();
        } else {
            SetColor(backgroundColor);
            painter.Begin(TGui_Primitive::Quads);
            painter.Vertex(left, top);
            painter.Vertex(right, top);
            painter.Vertex(right, bottom);
            painter.Vertex(left, bottom);
            painter.End();
        }
    }
    painter.SmoothShading(false);
    if (bevel) DrawRoundedBevel(sx, sy, w, h, pressed);
}

// Rounds the frame by leaving the four corner pixels unpainted. Each edge stops short of the
// corner and a single point one pixel in on the diagonal joins it to the next. For w 20 at bx 0,
// the top line runs from x 2 to 18 and the right edge sits at x 19.
void TGui_Node::DrawRoundedBevel(int bx, int by, int w, int h, bool pressed)
{
    TGui_Painter& painter = TGui_GetPainter();
    auto point = [&](float px, float py) {
        painter.Begin(TGui_Primitive::Points);
        // Half a pixel aims at the pixel's centre instead of the boundary between two pixels.
        painter.Vertex(px + 0.5f, py + 0.5f);
        painter.End();
    };
    auto line = [&](float x0, float y0, float x1, float y1) {
        painter.Begin(TGui_Primitive::Lines);
        painter.Vertex(x0 + 0.5f, y0 + 0.5f);
        painter.Vertex(x1 + 0.5f, y1 + 0.5f);
        painter.End();
    };
    const float fx = static_cast<float>(bx), fy = static_cast<float>(by);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    // Grey on the top and left with black opposite looks raised; pressed exchanges the two.
    SetColor(pressed ? kBlack : kGrey);
    point(fx + fw - 2, fy + 1);
    line(fx + 2, fy, fx + fw - 2, fy);
    point(fx + 1, fy + 1);
    line(fx, fy + 2, fx, fy + fh - 2);
    SetColor(pressed ? kGrey : kBlack);
    point(fx + 1, fy + fh - 2);
    line(fx + 2, fy + fh - 1, fx + fw - 2, fy + fh - 1);
    point(fx + fw - 2, fy + fh - 2);
    line(fx + fw - 1, fy + 2, fx + fw - 1, fy + fh - 2);
}

// Centres the arrow in the given box and sizes it from the height alone.
void TGui_Node::DrawLeftRightTriangle(int tx, int ty, int w, int h, bool pointLeft, int inset)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(false);
    SetColor(IsEnabled() ? KZMglutWigits_DefaultTextColor : disabledTextColor);
    // The inset counts twice. With h 20 and inset 1, e is 8 and d is 4: the tip lies 4 pixels to
    // one side of cx, and the base 4 to the other, reaching 8 above and below cy. At inset 5 the
    // size is already zero.
    const int e = h / 2 - 2 * inset;
    const int cx = tx + w / 2, cy = ty + h / 2 - 1;
    const int s = pointLeft ? 1 : -1;
    const int d = (e / 2) * s;
    painter.Begin(TGui_Primitive::Triangles);
    painter.Vertex(static_cast<float>(cx - d), static_cast<float>(cy));
    // Multiplying by s swaps the two base corners for a right arrow, which keeps the vertex order
    // turning the same way.
    painter.Vertex(static_cast<float>(cx + d), static_cast<float>(cy - s * e));
    painter.Vertex(static_cast<float>(cx + d), static_cast<float>(cy + s * e));
    painter.End();
}

// Counterpart of DrawLeftRightTriangle that sizes the arrow from the width. With w 20 and inset 1,
// e is 8 and d is 4, so the base is 16 wide and the tip 8 away from it. A negative d moves the tip
// below the base.
void TGui_Node::DrawUpDownTriangle(int tx, int ty, int w, int h, bool pointUp, int inset)
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(false);
    SetColor(IsEnabled() ? KZMglutWigits_DefaultTextColor : disabledTextColor);
    const int e = w / 2 - 2 * inset;
    const int cx = tx + w / 2, cy = ty + h / 2;
    const int s = pointUp ? 1 : -1;
    const int d = (e / 2) * s;
    painter.Begin(TGui_Primitive::Triangles);
    painter.Vertex(static_cast<float>(cx), static_cast<float>(cy - d));
    painter.Vertex(static_cast<float>(cx + e), static_cast<float>(cy + d));
    painter.Vertex(static_cast<float>(cx - e), static_cast<float>(cy + d));
    painter.End();
}

// Brightens the node from the middle outwards. Under screen blending black changes nothing, so the
// glow fades out towards the edges, while the grey centre lightens what is already there. It has
// to be drawn after the content it should brighten.
void TGui_Node::DrawHighlight()
{
    TGui_Painter& painter = TGui_GetPainter();
    painter.Enable(TGui_Capability::Blend, true);
    painter.BlendFunc(TGui_BlendMode::Screen);
    painter.SmoothShading(true);
    // The border bands take a fifth of each side, in whole pixels: a width of 104 gives 20.
    const float a = static_cast<float>(width / 5), b = static_cast<float>(height / 5);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    // Outer corners black, inner corners grey: four bands and the centre.
    const float outer[4][2] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    const float inner[4][2] = {{a, b}, {W - a, b}, {W - a, H - b}, {a, H - b}};
    painter.Begin(TGui_Primitive::Quads);
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        painter.Color(0, 0, 0, 1);
        painter.Vertex(outer[i][0], outer[i][1]);
        painter.Vertex(outer[j][0], outer[j][1]);
        painter.Color(0.5f, 0.5f, 0.5f, 1);
        painter.Vertex(inner[j][0], inner[j][1]);
        painter.Vertex(inner[i][0], inner[i][1]);
    }
    // The centre quad inherits the grey set in the loop's last pass.
    for (const auto& corner : inner) painter.Vertex(corner[0], corner[1]);
    painter.End();
    painter.Enable(TGui_Capability::Blend, false);
    painter.SmoothShading(false);
}

// Darkens what lies to the right of and below the node, so that background must already be drawn.
// Under multiply blending black gives full shadow and white leaves the pixel alone; smooth shading
// fades between them over shadowSize pixels.
void TGui_Node::DrawShadow()
{
    if (!dropShadow) return;
    TGui_Painter& painter = TGui_GetPainter();
    painter.SmoothShading(true);
    painter.Enable(TGui_Capability::Blend, true);
    painter.BlendFunc(TGui_BlendMode::Multiply);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float S = static_cast<float>(shadowSize), O = static_cast<float>(shadowOffset);
    auto dark = [&] { painter.Color(0, 0, 0, 1); };
    auto clear = [&] { painter.Color(1, 1, 1, 1); };
    painter.Begin(TGui_Primitive::Triangles);
    // Right band with a triangular top end.
    dark(), painter.Vertex(W, O + S), clear(), painter.Vertex(W, O), painter.Vertex(W + S, O + S);
    // With width 100, height 40, shadowOffset 4 and shadowSize 6, the right band starts at y 4, is
    // fully dark along the node's edge from y 10 to 40, and fades out at x 106.
    dark(), painter.Vertex(W, O + S), painter.Vertex(W, H), clear(), painter.Vertex(W + S, O + S);
    dark(), painter.Vertex(W, H), clear(), painter.Vertex(W + S, H), painter.Vertex(W + S, O + S);
    // Corner.
    dark(), painter.Vertex(W, H), clear(), painter.Vertex(W + S, H), painter.Vertex(W, H + S);
    // Bottom band with a triangular left end.
    dark(), painter.Vertex(O + S, H), clear(), painter.Vertex(O, H), painter.Vertex(O + S, H + S);
    dark(), painter.Vertex(O + S, H), painter.Vertex(W, H), clear(), painter.Vertex(O + S, H + S);
    dark(), painter.Vertex(W, H), clear(), painter.Vertex(W, H + S), painter.Vertex(O + S, H + S);
    painter.End();
    painter.Enable(TGui_Capability::Blend, false);
    painter.SmoothShading(false);
}

// Marks the flash as shown and paints it over the node, so it belongs after the node's own
// drawing.
void TGui_Node::DrawFlash()
{
    TGui_Painter& painter = TGui_GetPainter();
    flashShown = true;
    painter.Color(1, 1, 0, 0.8f);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    if (flashOutline) {
        painter.LineWidth(4);
        painter.Begin(TGui_Primitive::LineLoop);
        painter.Vertex(0, 0);
        painter.Vertex(W, 0);
        painter.Vertex(W, H);
        painter.Vertex(0, H);
        painter.End();
        painter.LineWidth(1);
    } else {
        painter.Enable(TGui_Capability::Blend, true);
        // With alpha 0.8 a fifth of the underlying colour still shows through the yellow.
        painter.BlendFunc(TGui_BlendMode::Alpha);
        painter.Begin(TGui_Primitive::Quads);
        painter.Vertex(0, 0);
        painter.Vertex(W, 0);
        painter.Vertex(W, H);
        painter.Vertex(0, H);
        painter.End();
    }
    painter.Color(1, 1, 1, 1);
    painter.Enable(TGui_Capability::Blend, false);
}

// The outline runs one pixel outside the node. A node without a parent gets none.
void TGui_Node::DrawStippledOutline()
{
    if (!parent) return;
    TGui_Painter& painter = TGui_GetPainter();
    SetColor(kBlack);
    painter.Enable(TGui_Capability::LineStipple, true);
    // The pattern's bits alternate between 1 and 0, and factor 1 uses each bit for one pixel, so
    // every second pixel is drawn.
    painter.LineStipple(1, 0x5555);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    painter.Begin(TGui_Primitive::LineLoop);
    painter.Vertex(-1, -1);
    painter.Vertex(W + 1, -1);
    painter.Vertex(W + 1, H + 1);
    painter.Vertex(-1, H + 1);
    painter.End();
    painter.Enable(TGui_Capability::LineStipple, false);
}

// Takes node coordinates and lifts the text by textRaise. Text placed below the window's bottom
// edge is skipped; the other edges are not tested.
void TGui_Node::DrawActualText(int tx, int ty, const char* text, bool)
{
    if (ty + absoluteY > TGui_GetWindowHeight()) return;
    KZM_glFontDrawText(text, static_cast<float>(tx), static_cast<float>(ty - textRaise), 0);
}

// showName hides any text passed in here, not just the node's name. The position depends on the
// measured width of this text, then moves by textShiftX and textShiftY.
void TGui_Node::DrawTextColored(const char* text, const float* rgb)
{
    if (!showName) return;
    const TGui_TextOrigin origin = TGui_PlaceText(*this, GetStringWidth(text));
    const int tx = origin.x + textShiftX, ty = origin.y + textShiftY;
    // The shadow sits one pixel right and down and goes first, so the real text covers it where
    // they overlap.
    if (textShadow) {
        SetColor(0.7f, 0.7f, 0.7f);
        DrawActualText(tx + 1, ty + 1, text);
    }
    SetColor(rgb);
    DrawActualText(tx, ty, text);
}

void TGui_Node::DrawNameColored(const float* rgb) { DrawTextColored(GetName(), rgb); }

// Chooses the colour by the enabled state, so a disabled node shows its name in disabledTextColor.
void TGui_Node::DrawName()
{
    if (!showName) return;
    DrawNameColored(IsEnabled() ? textColor : disabledTextColor);
}

// Works from back to front: face, bevel, then name. A picture takes precedence over the surface,
// and a node with neither still gets its bevel and name.
void TGui_Node::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    if (TVX_GL_Texture* picture = GetGraphic()) {
        painter.SmoothShading(false);
        // Transparent parts of the picture would show whatever lies behind the node, so the
        // background colour goes underneath when drawSurface is set.
        if (picture->hasAlpha && drawSurface) {
            SetColor(backgroundColor);
            DrawRectangle(0, 0, width, height, false, nullptr);
        }
        bool bound = painter.BindTexture(picture);
        // Set again after the backdrop so that its colour does not tint the picture.
        SetColor(kGuiWhite, true);
        if (picture->hasAlpha) {
            painter.Enable(TGui_Capability::Blend, true);
            painter.BlendFunc(TGui_BlendMode::Alpha);
        }
        DrawRectangle(0, 0, width, height, false, bound ? picture : nullptr);
        if (bound) painter.UnbindTexture(picture);
        // Switched off whether or not the picture had alpha, so the bevel and name are drawn
        // without blending.
        painter.Enable(TGui_Capability::Blend, false);
        DrawBevel(0, 0, width, height, false, bevelWidth);
    } else if (drawSurface) {
        DrawBeveledSurface(0, 0, width, height, false, backgroundColor, GetTexture());
    } else {
        DrawBevel(0, 0, width, height, false, bevelWidth);
    }
    DrawName();
}
