/*
 * Paints a filled rectangle, ellipse or polygon into the stroke overlay and draws its outline
 * while the user drags. The list callback sets shapeType, which then selects the branch in the
 * bounds, fill and drawing methods. Rectangles and ellipses are built from the press point and the
 * pointer, polygons from the recorded path. Positions arrive as -1..1 viewport coordinates and are
 * scaled to pixels here. The two global switches are shared by the fill and drawing code, so the
 * outline and the filled shape must read them in the same way.
 */
#include "paint/TVX_PaintBrushes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/KZMEvent.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

// File-wide settings, not per-brush state: the parameter list binds to these addresses, and
// ShapeFill and the fill methods read them directly.
bool UseBrushShapeForGeometricBrush = false;
bool CentreClickGeometricBrush = true;

namespace shape_brush {

// Type 0 is the rectangle, 1 the ellipse and 2 the polygon. A new type needs a label row in
// Type_ListFunc and a branch in each method that tests shapeType.
constexpr int kShapeTypes = 3;
constexpr int kEllipseSegments = 72;

// A pixel bound of a shape, limited to the overlay: 0..limit (exclusive
// bounds may equal the limit). Doubles keep a far-off corner from
// overflowing the conversion.
int ClampedBound(double value, int limit)
{
    // With a limit of 800, -12.7 gives 0, 799.6 gives 799 and 1e12 gives 800.
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, static_cast<double>(limit)));
}

// The pixel's value: solid, or the brush-tip shape stretched over the box.
class ShapeFill {
public:
    ShapeFill(double bx0, double by0, double bx1, double by1) : bx0(bx0), by0(by0), bx1(bx1), by1(by1)
    {
        // shape stays null, meaning a solid 255 fill, when the option is off, there is no manager
        // or tip image, or the box has no width or height. The box test also protects the
        // divisions in At. The image is borrowed from the manager, so a ShapeFill should live only
        // for one fill.
        TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
        if (UseBrushShapeForGeometricBrush && shapes && !shapes->brushShape.pixels.empty() && bx1 != bx0 &&
            by1 != by0)
            shape = &shapes->brushShape;
    }
    uint8_t At(int j, int i) const
    {
        if (!shape) return 255;
        uint8_t value = 0;
        // Scales the pixel's place in the box to the tip image. For a box from 100 to 200 and a
        // tip 64 wide, j = 150 samples x = 32.
        GetColorFromMap_Mask_Clamp(&value, shape->pixels.data(), shape->width, shape->height,
                                   static_cast<float>((j - bx0) / (bx1 - bx0) * shape->width),
                                   static_cast<float>((i - by0) / (by1 - by0) * shape->height));
        return value;
    }

private:
    double bx0, by0, bx1, by1;
    const TVX_ByteImage* shape = nullptr;
};

// Makes one GL unit equal one viewport pixel, with the origin at the lower left. It pushes both
// the projection and the modelview stack, so each call must be paired with RestoreMatrices.
void SetOrthographicPixels(TVX_Viewport* viewport)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, viewport->ViewportWidth, 0.0, viewport->ViewportHeight, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void RestoreMatrices()
{
    // Pops both stacks and leaves GL_MODELVIEW as the current matrix mode, as
    // SetOrthographicPixels does.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The closed outline through `points` (pixel x, y pairs) as marquee points.
void DrawOutline(TVX_Viewport* viewport, const std::vector<float>& points)
{
    const size_t n = points.size() / 2;
    glBegin(GL_POINTS);
    for (size_t k = 0; k < n; ++k) {
        // The modulo joins the last point back to the first, so callers must not repeat the first
        // point at the end.
        const size_t next = (k + 1) % n;
        const float a[3] = {points[k * 2], points[k * 2 + 1], 0.0f};
        const float b[3] = {points[next * 2], points[next * 2 + 1], 0.0f};
        TVX_Renderer4::Rasterize_Line_For_SelectionOverlay_Marquee_With_GL_Points(a, b, viewport->ViewportWidth,
                                                                                  viewport->ViewportHeight, 255);
    }
    glEnd();
}

}  // namespace shape_brush

// Bilinear sample of a tightly packed one-byte image, which must be at least 1 by 1. Pixel centres
// lie at half units, hence the 0.5 shift: x = 2.0 blends columns 1 and 2 equally, so values 100
// and 201 give 150 after truncation. Positions outside the image take the edge value.
void GetColorFromMap_Mask_Clamp(uint8_t* dst, const uint8_t* pixels, int width, int height, float x, float y)
{
    const float xc = std::clamp(x - 0.5f, 0.0f, static_cast<float>(width - 1));
    const float yc = std::clamp(y - 0.5f, 0.0f, static_cast<float>(height - 1));
    const int x0 = static_cast<int>(xc), y0 = static_cast<int>(yc);
    // On the last column or row the second sample falls back to the first, so nothing past the
    // image is read.
    const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    const float fx = xc - x0, fy = yc - y0;
    auto p = [&](int px, int py) { return static_cast<float>(pixels[px + static_cast<size_t>(py) * width]); };
    const float value = (p(x0, y0) * (1 - fx) + p(x1, y0) * fx) * (1 - fy) + (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
    *dst = static_cast<uint8_t>(value);
}

// Even-odd test: counts the polygon edges that a ray from the point towards larger x meets, and an
// odd count means inside. The modulo closes the polygon. For the square 0..10 and the point (5, 5)
// only the right edge counts, so the result is 255.
int InsidePolygon4_Return_255(const float* vertices, int count, float x, float y)
{
    int crossings = 0;
    for (int k = 1; k <= count; ++k) {
        const float x1 = vertices[(k - 1) * 2], y1 = vertices[(k - 1) * 2 + 1];
        const float x2 = vertices[(k % count) * 2], y2 = vertices[(k % count) * 2 + 1];
        // An edge covers y from just above its lower end up to and including its upper end. A
        // vertex shared by a rising pair of edges is thus counted once, not twice. Horizontal
        // edges are skipped, which also keeps y2 - y1 from being zero in the division below.
        if (!(y > std::min(y1, y2) && y <= std::max(y1, y2) && x <= std::max(x1, x2) && y1 != y2)) continue;
        // For a vertical edge the x test above has already shown that it lies at or to the right
        // of the point.
        if (x1 == x2) {
            ++crossings;
            continue;
        }
        const float crossing = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
        if (static_cast<double>(crossing) >= static_cast<double>(x)) ++crossings;
    }
    return (crossings & 1) ? 255 : 0;
}

TVX_CombinedGeometryBrush::TVX_CombinedGeometryBrush()
{
    SetName("%s", Lang.GetText(406));
    iconImage = TVX_GL_GetTextureFromList("PaintGeometry");
    SetHint("%s", Lang.GetText(407));
    geometricStroke = true;
}

// Static callback of the Type list, so the brush is found through the event's owner ID and that
// parameter's owner. Commands 0 and 1 return the two texts of an entry, 2 reports the current
// type, 3 stores a new one and 4 gives the entry count.
bool TVX_CombinedGeometryBrush::Type_ListFunc(KZMEvent* event)
{
    if (!event) return false;
    auto* parameter = GetThingyFromID<TVX_Parameter>(event->GetOwnerID());
    auto* brush = parameter ? dynamic_cast<TVX_CombinedGeometryBrush*>(parameter->owner) : nullptr;
    if (!brush) return false;
    static const int labels[shape_brush::kShapeTypes][2] = {{416, 417}, {419, 420}, {906, 907}};
    const int index = event->GetIndex();
    const bool known = index >= 0 && index < shape_brush::kShapeTypes;
    switch (event->GetCommand()) {
    case 0: event->AssignStringParameter(known ? Lang.GetText(labels[index][0]) : "ERROR", 0); return true;
    case 1: event->AssignStringParameter(known ? Lang.GetText(labels[index][1]) : "", 0); return true;
    case 2: event->SetIndex(brush->shapeType); return true;
    case 3:
        brush->shapeType = index;
        // The existing overlay was made with the previous shape type, so it is invalidated once
        // the new one is stored.
        if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
        KZMEvents_PushEvent(TVX_Command_RefreshToolInterface);
        return true;
    case 4: event->intParams[0] = shape_brush::kShapeTypes; return true;
    default: return false;
    }
}

void TVX_CombinedGeometryBrush::UpdateParameters()
{
    TVX_GeometryBrush::UpdateParameters();
    // Each entry is deleted by the same address it is added with, so rebuilding the list does not
    // leave a second copy.
    DeleteParameter(reinterpret_cast<const void*>(&Type_ListFunc));
    AddListParameter(Lang.GetText(665), Lang.GetText(666), &Type_ListFunc, true);
    DeleteParameter(&UseBrushShapeForGeometricBrush);
    AddBoolParameter(Lang.GetText(1626), Lang.GetText(1627), &UseBrushShapeForGeometricBrush);
    DeleteParameter(&CentreClickGeometricBrush);
    // The enabled state is worked out from shapeType during this call, so a changed type shows
    // only after the list is rebuilt. Centre-click applies to rectangle and ellipse, freehand to
    // the polygon.
    AddBoolParameter(Lang.GetText(1628), Lang.GetText(1629), &CentreClickGeometricBrush)
        ->SetDisplayEnabled(shapeType == 0 || shapeType == 1);
    DeleteParameter(&freehand);
    AddBoolParameter(Lang.GetText(1468), Lang.GetText(1470), &freehand)->SetDisplayEnabled(shapeType == 2);
}

bool TVX_CombinedGeometryBrush::GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper,
                                                         float x, float y)
{
    if (shapeType == 2) {
        GetBoundsForCustomTilingFromPointList(left, lower, right, upper, x, y);
        return true;
    }
    if (shapeType != 0 && shapeType != 1) return false;
    float px = pressX, py = pressY;
    // In centre mode the opposite corner is the pointer mirrored through the press point: a press
    // at 0.2 with the pointer at 0.5 gives -0.1.
    if (CentreClickGeometricBrush) {
        px = 2.0f * pressX - x;
        py = 2.0f * pressY - y;
    }
    left = px;
    lower = y;
    right = x;
    upper = py;
    return true;
}

// Rasterises the shape from the press point and lastMouse, or from the path for a polygon. Without
// an overlay nothing is painted and the stroke bounds keep their earlier values.
void TVX_CombinedGeometryBrush::ProcessOverlayGeometric(TVX_Viewport* viewport)
{
    TVX_ByteImage* overlay = PrepareOverlay(viewport);
    if (!overlay) return;
    const float cx = lastMouse[0], cy = lastMouse[1];
    switch (shapeType) {
    case 0:
        if (CentreClickGeometricBrush)
            FillRectangle(*overlay, pressX - (cx - pressX), pressY - (cy - pressY), cx, cy);
        else
            FillRectangle(*overlay, pressX, pressY, cx, cy);
        break;
    case 1:
        // The last two arguments are a corner of the ellipse's bounding box, not lengths. Outside
        // centre mode the centre is the midpoint: a press at -0.2 and a pointer at 0.6 give 0.2,
        // with a half-width of 0.4.
        if (CentreClickGeometricBrush)
            FillEllipse(*overlay, pressX, pressY, cx, cy);
        else
            FillEllipse(*overlay, (pressX + cx) * 0.5f, (pressY + cy) * 0.5f, cx, cy);
        break;
    case 2: FillPolygon(*overlay); break;
    default: break;
    }
}

void TVX_CombinedGeometryBrush::FillRectangle(TVX_ByteImage& overlay, float ax, float ay, float cx, float cy)
{
    // The stroke bounds are centred on corner a and reach 1.1 times the full side both ways, so
    // they hold the rectangle with a margin. Corners at -0.5 and 0.5 give -1.6 to 0.6. They are
    // set before the size test, so a shape too small to fill still updates them.
    const double ex = std::fabs(static_cast<double>(ax) - cx) * 1.1, ey = std::fabs(static_cast<double>(ay) - cy) * 1.1;
    strokeMin[0] = static_cast<float>(ax - ex);
    strokeMin[1] = static_cast<float>(ay - ey);
    strokeMax[0] = static_cast<float>(ax + ex);
    strokeMax[1] = static_cast<float>(ay + ey);
    const int W = overlay.width, H = overlay.height;
    // At W = 800, corners at -0.5 and 0.5 become 200 and 600. The upper bound is exclusive, so
    // columns 200 to 599 are filled.
    const double gx = (ax + 1.0) * 0.5 * W, hx = (cx + 1.0) * 0.5 * W;
    const double gy = (ay + 1.0) * 0.5 * H, hy = (cy + 1.0) * 0.5 * H;
    if (std::fabs(gx - hx) < 0.9 || std::fabs(gy - hy) < 0.9) return;
    // The shape's own box places the brush shape; the overlay limits the writes.
    const double bx0 = std::trunc(std::min(gx, hx)), bx1 = std::trunc(std::max(gx, hx));
    const double by0 = std::trunc(std::min(gy, hy)), by1 = std::trunc(std::max(gy, hy));
    const shape_brush::ShapeFill fill(bx0, by0, bx1, by1);
    const int j0 = shape_brush::ClampedBound(bx0, W), j1 = shape_brush::ClampedBound(bx1, W);
    const int i0 = shape_brush::ClampedBound(by0, H), i1 = shape_brush::ClampedBound(by1, H);
    for (int i = i0; i < i1; ++i)
        for (int j = j0; j < j1; ++j) overlay.At(j, i) = fill.At(j, i);
}

void TVX_CombinedGeometryBrush::FillEllipse(TVX_ByteImage& overlay, float centreX, float centreY, float radiusX,
                                            float radiusY)
{
    const double ex = std::fabs(static_cast<double>(centreX) - radiusX) * 1.1;
    const double ey = std::fabs(static_cast<double>(centreY) - radiusY) * 1.1;
    strokeMin[0] = static_cast<float>(centreX - ex);
    strokeMin[1] = static_cast<float>(centreY - ey);
    strokeMax[0] = static_cast<float>(centreX + ex);
    strokeMax[1] = static_cast<float>(centreY + ey);
    const int W = overlay.width, H = overlay.height;
    const double cx = (centreX + 1.0) * 0.5 * W, cy = (centreY + 1.0) * 0.5 * H;
    // The radius is the pixel distance from the centre to the given corner, so the drag direction
    // does not matter.
    const double rx = std::fabs(cx - (radiusX + 1.0) * 0.5 * W), ry = std::fabs(cy - (radiusY + 1.0) * 0.5 * H);
    // Radii under one pixel paint nothing, which also keeps the divisions by rx and ry below well
    // away from zero.
    if (rx * rx < 1.0 || ry * ry < 1.0) return;
    const shape_brush::ShapeFill fill(std::trunc(cx - rx), std::trunc(cy - ry),
                                      std::trunc(cx + rx), std::trunc(cy + ry));
    // Only the overlay's pixels within the ellipse's box can be inside.
    const int j0 = shape_brush::ClampedBound(cx - rx, W), j1 = shape_brush::ClampedBound(cx + rx + 1.0, W);
    // The added 1.0 makes up for the exclusive upper bound: cy = 100 and ry = 20.5 scan rows 79 to
    // 120.
    const int i0 = shape_brush::ClampedBound(cy - ry, H), i1 = shape_brush::ClampedBound(cy + ry + 1.0, H);
    for (int i = i0; i < i1; ++i)
        for (int j = j0; j < j1; ++j) {
            // Offsets in units of the radii: 12 of 20 across and 6 of 10 up give 0.36 + 0.36 =
            // 0.72, which is inside. A sum of exactly 1 is left out.
            const double u = (j - cx) / rx, v = (i - cy) / ry;
            if (u * u + v * v < 1.0) overlay.At(j, i) = fill.At(j, i);
        }
}

void TVX_CombinedGeometryBrush::FillPolygon(TVX_ByteImage& overlay)
{
    const int W = overlay.width, H = overlay.height;
    std::vector<float> vertices;
    // Starts inverted so that the first point within -1..1 replaces both limits.
    strokeMin[0] = strokeMin[1] = 1.0f;
    strokeMax[0] = strokeMax[1] = -1.0f;
    for (TVX_Brush_Point* point : path.items) {
        if (!point) continue;
        vertices.push_back(std::trunc((point->x + 1.0f) * 0.5f * W));
        vertices.push_back(std::trunc((point->y + 1.0f) * 0.5f * H));
        strokeMin[0] = std::min(strokeMin[0], point->x);
        strokeMin[1] = std::min(strokeMin[1], point->y);
        strokeMax[0] = std::max(strokeMax[0], point->x);
        strokeMax[1] = std::max(strokeMax[1], point->y);
    }
    const int count = static_cast<int>(vertices.size() / 2);
    // Fewer than three points enclose no area. The size test also keeps the clamps below valid,
    // since their upper limit is W - 1 or H - 1.
    if (count < 3 || W <= 0 || H <= 0) return;
    const int bx0 = std::clamp(static_cast<int>((strokeMin[0] + 1.0f) * 0.5f * W), 0, W - 1);
    const int bx1 = std::clamp(static_cast<int>((strokeMax[0] + 1.0f) * 0.5f * W), 0, W - 1);
    const int by0 = std::clamp(static_cast<int>((strokeMin[1] + 1.0f) * 0.5f * H), 0, H - 1);
    const int by1 = std::clamp(static_cast<int>((strokeMax[1] + 1.0f) * 0.5f * H), 0, H - 1);
    if (UseBrushShapeForGeometricBrush) {
        // A box without width or height holds no inside pixel: no scale to compute.
        if (bx1 == bx0 || by1 == by0) return;
        const shape_brush::ShapeFill fill(bx0, by0, bx1, by1);
        // The whole overlay is tested here; the box serves only to scale the tip image. The solid
        // fill below scans just the box.
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j)
                if (InsidePolygon4_Return_255(vertices.data(), count, static_cast<float>(j), static_cast<float>(i)))
                    overlay.At(j, i) = fill.At(j, i);
        return;
    }
    for (int i = by0; i < by1; ++i)
        for (int j = bx0; j < bx1; ++j)
            if (InsidePolygon4_Return_255(vertices.data(), count, static_cast<float>(j), static_cast<float>(i)))
                overlay.At(j, i) = 255;
}

void TVX_CombinedGeometryBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!viewport) return;
    // The polygon has no press-to-pointer band: its recorded path is drawn, closed through the
    // pointer, and only while the tool has focus.
    if (shapeType == 2) {
        TVX_Tool::OnDraw(mesh, viewport, x, y);
        TVX_ToolManager* tools = TVX_GetToolManager();
        if (tools && tools->DoesToolHaveFocus()) DrawPath(viewport, x, y, 0.0f, true, true, 0);
        return;
    }
    // The rubber band runs from the press: none before the first press (the
    // press point is not set yet) nor after the release.
    if (lastState != 0 || !KZMGL_HasCurrentContext()) return;
    const float W = static_cast<float>(viewport->ViewportWidth), H = static_cast<float>(viewport->ViewportHeight);
    auto toPixels = [&](float u, float v, std::vector<float>& out) {
        out.push_back((u + 1.0f) * 0.5f * W);
        out.push_back((v + 1.0f) * 0.5f * H);
    };
    std::vector<float> outline;
    if (shapeType == 0) {
        // Uses the same corner rule as ProcessOverlayGeometric, so the outline matches what will
        // be filled.
        const float ax = CentreClickGeometricBrush ? 2.0f * pressX - x : pressX;
        const float ay = CentreClickGeometricBrush ? 2.0f * pressY - y : pressY;
        // The corners go round the rectangle in order, because DrawOutline joins neighbours;
        // another order would draw the diagonals.
        toPixels(ax, ay, outline);
        toPixels(x, ay, outline);
        toPixels(x, y, outline);
        toPixels(ax, y, outline);
    } else if (shapeType == 1) {
        const float centreX = CentreClickGeometricBrush ? pressX : (pressX + x) * 0.5f;
        const float centreY = CentreClickGeometricBrush ? pressY : (pressY + y) * 0.5f;
        const float cx = (centreX + 1.0f) * 0.5f * W, cy = (centreY + 1.0f) * 0.5f * H;
        const float rx = std::fabs(cx - (x + 1.0f) * 0.5f * W), ry = std::fabs(cy - (y + 1.0f) * 0.5f * H);
        if (rx * rx < 1.0f || ry * ry < 1.0f) return;
        for (int k = 0; k < shape_brush::kEllipseSegments; ++k) {
            // Steps of 5 degrees: k = 18 is at 90 degrees, and k stops at 71 because 72 would
            // repeat the first point.
            const double angle = k * 2.0 * M_PI / shape_brush::kEllipseSegments;
            outline.push_back(static_cast<float>(cx + rx * std::cos(angle)));
            outline.push_back(static_cast<float>(cy + ry * std::sin(angle)));
        }
    } else {
        return;
    }
    // The early returns all come before this point, so the matrix push is always matched by the
    // pop.
    shape_brush::SetOrthographicPixels(viewport);
    shape_brush::DrawOutline(viewport, outline);
    shape_brush::RestoreMatrices();
}
