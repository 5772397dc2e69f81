#include "tools/kinds/TVX_TileSetupTool.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_ToolMath.h"

namespace tile_setup {

constexpr float kPi = 3.14159f;  // the constant the shapes step their angles by

void Transpose(const float* m, float* out) { KZMMatrix_Transpose4x4(out, m); }

TVX_BrushTileManager* Tiles() { return TVX_GetBrushTileManager(); }
TVX_Viewport* Current()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports ? viewports->CurrentViewport() : nullptr;
}

void RecordUndo()
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr) undo->SetupUndoForTiling(Lang.GetText(1480), false);
}

TVX_UtilityManager* Utility()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->UtilityManager() : nullptr;
}

// A brush image is loaded and tiling is on.
bool Loaded(const TVX_BrushTileManager& tiles) { return tiles.HasBrushImage && tiles.TileBrushTexture; }
// E: loaded and a style other than Viewport Plane.
bool Editable(const TVX_BrushTileManager& tiles)
{
    return Loaded(tiles) && tiles.GetPaintMappingStyle() != ePaintMapping_ViewportPlane;
}

TVX_Vector3 Centre(const TVX_BrushTileManager& tiles)
{
    return {tiles.TileCentre[0], tiles.TileCentre[1], tiles.TileCentre[2]};
}

// A local point of the tile frame in world space.
TVX_Vector3 TilePoint(const TVX_BrushTileManager& tiles, float x, float y, float z)
{
    const float* m = tiles.TileRotationMatrix;
    return {tiles.TileCentre[0] + x * m[0] + y * m[1] + z * m[2] + m[3],
            tiles.TileCentre[1] + x * m[4] + y * m[5] + z * m[6] + m[7],
            tiles.TileCentre[2] + x * m[8] + y * m[9] + z * m[10] + m[11]};
}

// A world point as drawn: the first two components of (p, 1) x C.
void Vertex(TVX_Viewport* viewport, const TVX_Vector3& p)
{
    const TVX_Vector3 q = TVX_ToolMath_Transform(viewport->CombinedMatrix, p);
    glVertex2f(q.x, q.y);
}

// A zero vector stays zero.
TVX_Vector3 Normalize(TVX_Vector3 v)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 0.0f ? TVX_Vector3{v.x / length, v.y / length, v.z / length} : v;
}

void Colour(float shade) { glColor4f(shade, shade, shade, 0.15f); }

void SetCentre(TVX_BrushTileManager& tiles, const TVX_Vector3& c)
{
    tiles.TileCentre[0] = c.x, tiles.TileCentre[1] = c.y, tiles.TileCentre[2] = c.z;
}

}  // namespace tile_setup

TVX_TileSetupTool::TVX_TileSetupTool()
{
    SetName("%s", Lang.GetText(1485));
    SetHint("%s", Lang.GetText(1486));
    TVX_ToolMath_Identity(snapshotMatrix);
    flags |= ToolFlag_Symmetry | ToolFlag_MotionAnywhere;
}

void TVX_TileSetupTool::UpdateParameters()
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles) return;
    const bool loaded = tile_setup::Loaded(*tiles), e = tile_setup::Editable(*tiles);
    const bool e2 = e && !tiles->AutoAlignTilingWithViewport;
    auto enable = [](TVX_Parameter* p, bool on) {
        if (p) p->SetDisplayEnabled(on);
        return p;
    };
    auto member = [](TVX_Parameter* p, int i, bool on) {
        if (p && p->children[i]) p->children[i]->SetDisplayEnabled(on);
    };
    const char* none = nullptr;
    enable(AddListParameter(Lang.GetText(837), none, TileType_ListFunc, false), loaded);
    AddFloatParameter(Lang.GetText(344), Lang.GetText(345), &tiles->TileRepeat, 0.01f, 10.0f);
    enable(AddBoolParameter(Lang.GetText(618), Lang.GetText(619), &tiles->AutoAlignTilingWithViewport), e);
    AddParameterSeparator();
    TVX_Parameter* row = enable(AddBoolParameterTriplet(nullptr, nullptr, Lang.GetText(1498), Lang.GetText(1499),
                                                        &moveMode, Lang.GetText(1500), Lang.GetText(1501),
                                                        &rotateMode, nullptr, nullptr, nullptr),
                                e);
    member(row, 1, e2);
    enable(AddBoolParameterTriplet(nullptr, nullptr, Lang.GetText(1503), Lang.GetText(1504), &sizeMode,
                                   Lang.GetText(1527), Lang.GetText(1505), &frameMode, nullptr, nullptr, nullptr),
           e);
    AddParameterSeparator();
    row = enable(AddButtonParameterTriplet(Lang.GetText(1508), nullptr, Lang.GetText(1509), Lang.GetText(1510),
                                           CommandCB, 1, Lang.GetText(1511), Lang.GetText(1512), CommandCB, 2,
                                           Lang.GetText(1513), Lang.GetText(1514), CommandCB, 0),
                 e);
    member(row, 0, e2);
    AddParameterSeparator();
    const struct {
        int caption, hint1, hint2, first;
        bool enabled;
    } pairs[] = {{1515, 1517, 1519, 3, e}, {1520, 1521, 1522, 5, e2}, {1523, 1524, 1525, 7, e}};
    for (const auto& p : pairs)
        enable(AddButtonParameterTriplet(Lang.GetText(p.caption), nullptr, Lang.GetText(1516), Lang.GetText(p.hint1),
                                         CommandCB, p.first, Lang.GetText(1518), Lang.GetText(p.hint2), CommandCB,
                                         p.first + 1, "", nullptr, nullptr, -1),
               p.enabled);
    AddParameterSeparator(Lang.GetText(1500));
    const struct {
        int caption, hint, first;
        const char* names[3];
        bool enabled;
    } triplets[] = {{1528, 1529, 9, {"90", "-90", "180"}, e2},
                    {1530, 1531, 12, {"90", "-90", "180"}, e2},
                    {1532, 1533, 15, {"90", "-90", "180"}, e2},
                    {1535, 1536, 18, {"X", "Y", "Z"}, e},
                    {1516, 1536, 21, {"U", "V", "W"}, e}};
    for (int i = 0; i < 5; ++i) {
        if (i == 3) AddParameterSeparator(Lang.GetText(1534));
        const auto& t = triplets[i];
        const char* hint = Lang.GetText(t.hint);
        enable(AddButtonParameterTriplet(Lang.GetText(t.caption), hint, t.names[0], hint, CommandCB, t.first,
                                         t.names[1], hint, CommandCB, t.first + 1, t.names[2], hint, CommandCB,
                                         t.first + 2),
               t.enabled);
    }
}

std::string TVX_TileSetupTool::GetDepthName() { return Lang.GetText(rotateMode ? 148 : 99); }
std::string TVX_TileSetupTool::GetDepthHint() { return Lang.GetText(rotateMode ? 149 : 100); }

bool TVX_TileSetupTool::DepthIsEnabled()
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles) return false;
    if ((tiles->AutoAlignTilingWithViewport && rotateMode) ||
        tiles->GetPaintMappingStyle() == ePaintMapping_ViewportPlane || frameMode || sizeMode)
        return false;
    return !repeatMode;
}

bool TVX_TileSetupTool::DirectionIsEnabled()
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles) return false;
    if ((tiles->AutoAlignTilingWithViewport && rotateMode) ||
        tiles->GetPaintMappingStyle() == ePaintMapping_ViewportPlane || frameMode)
        return false;
    return !repeatMode;
}

void TVX_TileSetupTool::OnActivate()
{
    TVX_Tool::OnActivate();
    OS.PrintMessage("%s", Lang.GetText(1496));
    TVX_AllViewportsChanged();
}

void TVX_TileSetupTool::OnParameterChange(TVX_Parameter* parameter)
{
    TVX_Tool::OnParameterChange(parameter);
    if (!parameter) return;
    bool* modes[] = {&rotateMode, &moveMode, &frameMode, &repeatMode, &sizeWidthMode, &sizeHeightMode, &sizeMode};
    for (bool* mode : modes)
        if (parameter->GetData() == mode) {
            for (bool* other : modes) *other = other == mode;
            return;
        }
}

bool TVX_TileSetupTool::TileType_ListFunc(KZMEvent* event)
{
    // The list's parameter: the event's owner, as the panel protocol sends it, or its dispatcher.
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    if (!parameter && event) parameter = GetThingyFromID<TVX_Parameter>(event->dispatcherID);
    auto* tool = parameter ? dynamic_cast<TVX_TileSetupTool*>(parameter->owner) : nullptr;
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tool || !tiles) return false;
    static const int labels[] = {371, 373, 382, 384}, hints[] = {372, 374, 383, 385};
    const int index = event->GetIndex();
    const bool known = index >= 0 && index < 4;
    switch (event->GetCommand()) {
    case 0: event->AssignStringParameter(known ? Lang.GetText(labels[index]) : "ERROR", 0); return true;
    case 1: event->AssignStringParameter(known ? Lang.GetText(hints[index]) : "", 0); return true;
    case 2: event->SetIndex(tiles->GetPaintMappingStyle()); return true;
    case 3:
        tile_setup::RecordUndo();
        if (index != tiles->GetPaintMappingStyle()) {
            tiles->SetPaintMappingStyle(static_cast<ePaintMappingStyle>(index));
            TVX_AllViewportsChanged();
            KZMEvents_PushEvent(12015);
        }
        return true;
    case 4: event->intParams[0] = 4; return true;
    default: return false;
    }
}

bool TVX_TileSetupTool::CommandCB(KZMEvent* event)
{
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    if (parameter && parameter->parent) parameter = parameter->parent;
    auto* tool = parameter ? dynamic_cast<TVX_TileSetupTool*>(parameter->owner) : nullptr;
    if (!tool) return false;
    return tool->Command(event->GetCommand());
}

void TVX_TileSetupTool::TurnSnapshot(TVX_Viewport* viewport, const float* turn)
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    float m[16];
    KZMMatrix_MultiplyMatrix4x4(snapshotMatrix, viewport->RotationMatrix, m);
    KZMMatrix_MultiplyMatrix4x4(m, turn, m);
    KZMMatrix_MultiplyMatrix4x4(m, viewport->InverseRotationMatrix, m);
    tile_setup::Transpose(m, tiles->TileRotationMatrix);
}

bool TVX_TileSetupTool::Command(int command)
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    TVX_Viewport* viewport = tile_setup::Current();
    TVX_ObjectManager* objects = TVX_Objects();
    if (!tiles) return false;
    if (command > 23 || command < 0) return true;
    float min[3], max[3], normal[3] = {0, 0, 1}, position[3] = {0, 0, 0};
    TVX_UtilityManager* utility = tile_setup::Utility();
    const bool needsBox = command == 4 || command == 8, needsNormal = command == 6 || command == 8;
    if (needsBox || needsNormal) {
        const bool found = utility && (!needsBox || utility->CalculateSelectedMinMax(min, max, command == 4, nullptr)) &&
                           (!needsNormal || utility->CalculateSelectedNormalAndPosition(normal, position, false));
        if (!found) {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(1473));
            return false;
        }
    }
    if ((command == 3 || command == 5 || command == 7 || command >= 9) && !viewport) return false;
    tile_setup::RecordUndo();
    float* m = tiles->TileRotationMatrix;
    const float* worldMin = objects ? objects->WorldMin : nullptr;
    const float* worldMax = objects ? objects->WorldMax : nullptr;
    auto worldCentre = [&] {
        return worldMin ? TVX_Vector3{(worldMin[0] + worldMax[0]) / 2, (worldMin[1] + worldMax[1]) / 2,
                                      (worldMin[2] + worldMax[2]) / 2}
                        : TVX_Vector3{};
    };
    switch (command) {
    case 0:
        TVX_ToolMath_Identity(m);
        tile_setup::SetCentre(*tiles, worldCentre());
        if (worldMin) {
            tiles->SetTileWidth(worldMax[0] - worldMin[0]);
            tiles->SetTileHeight(worldMax[1] - worldMin[1]);
        }
        break;
    case 1: TVX_ToolMath_Identity(m); break;
    case 2: tile_setup::SetCentre(*tiles, worldCentre()); break;
    case 3: tile_setup::SetCentre(*tiles, viewport->GetLookAt()); break;
    case 4: tile_setup::SetCentre(*tiles, {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2}); break;
    case 5: std::memcpy(m, viewport->RotationMatrix, sizeof(float) * 16); break;
    case 6:
    case 8: {
        // The tile faces along the selection's mean normal, its v axis as
        // upright as the normal allows (x when the normal is vertical).
        const TVX_Vector3 n{normal[0], normal[1], normal[2]};
        TVX_Vector3 a = Cross(n, {0, 1, 0});
        if (Dot(a, a) < 1e-12f) a = Cross(n, {0, 0, 1});
        a = tile_setup::Normalize(a);
        const TVX_Vector3 b = tile_setup::Normalize(Cross(a, n));
        const float columns[16] = {a.x, b.x, -n.x, 0, a.y, b.y, -n.y, 0, a.z, b.z, -n.z, 0, 0, 0, 0, 1};
        std::memcpy(m, columns, sizeof columns);
        if (command == 6) break;
        tile_setup::SetCentre(*tiles, {(min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2});
        if (utility->CalculateSelectedMinMax(min, max, false, m)) {
            tiles->SetTileWidth(max[0] - min[0]);
            tiles->SetTileHeight(max[1] - min[1]);
        }
        break;
    }
    case 7:
        std::memcpy(m, viewport->RotationMatrix, sizeof(float) * 16);
        tile_setup::SetCentre(*tiles, viewport->GetLookAt());
        tiles->SetTileWidth(2.0f * viewport->GetZoom());
        tiles->SetTileHeight(2.0f * viewport->GetZoom() * viewport->Aspect);
        break;
    case 18:
    case 19:
    case 20: tiles->TileCentre[command - 18] = 0.0f; break;
    case 21:
    case 22:
    case 23: {
        TVX_Vector3 q = TVX_ToolMath_Transform(viewport->CombinedMatrix, tile_setup::Centre(*tiles));
        (&q.x)[command - 21] = 0.0f;
        tile_setup::SetCentre(*tiles, TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, q));
        break;
    }
    default: {
        // 9..17: turns about the viewport's vertical, horizontal and depth axes.
        const int axis = (command - 9) / 3, which = (command - 9) % 3;
        const float theta = which == 0 ? float(M_PI / 2) : which == 1 ? float(-M_PI / 2) : float(M_PI);
        const float c = std::cos(theta), s = std::sin(theta);
        float turn[16];
        TVX_ToolMath_Identity(turn);
        if (axis == 0) turn[0] = c, turn[2] = -s, turn[8] = s, turn[10] = c;
        if (axis == 1) turn[5] = c, turn[6] = -s, turn[9] = s, turn[10] = c;
        if (axis == 2) turn[0] = c, turn[1] = -s, turn[4] = s, turn[5] = c;
        tile_setup::Transpose(m, snapshotMatrix);
        TurnSnapshot(viewport, turn);
        const float degrees = theta * 180.0f / float(M_PI);
        if (axis == 0) OS.PrintHint(Lang.GetText(1478), 0.0, double(degrees));
        if (axis == 1) OS.PrintHint(Lang.GetText(1478), double(degrees), 0.0);
        if (axis == 2) OS.PrintHint(Lang.GetText(1479), double(degrees));
        break;
    }
    }
    TVX_AllViewportsChanged();
    return true;
}

void TVX_TileSetupTool::TakeSnapshot()
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    tile_setup::Transpose(tiles->TileRotationMatrix, snapshotMatrix);
    std::memcpy(snapshotCentre, tiles->TileCentre, sizeof snapshotCentre);
    snapshotHeight = tiles->TileHeight;
    snapshotWidth = tiles->TileWidth;
    snapshotRepeat = tiles->TileRepeat;
}

bool TVX_TileSetupTool::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float fx, float fy)
{
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, fx, fy)) return false;
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles || !tile_setup::Loaded(*tiles) ||
        !(tiles->GetPaintMappingStyle() != ePaintMapping_ViewportPlane || repeatMode))
        return true;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (state == 0) {
        tile_setup::RecordUndo();
        if (viewports) viewports->IsNavigating = 1;
    } else {
        if (viewports) viewports->IsNavigating = 0;
        TVX_AllViewportsChanged();
    }
    TakeSnapshot();
    return true;
}

void TVX_TileSetupTool::PrintSizeHint()
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    const double w = tiles->TileWidth * 100.0, h = tiles->TileHeight * 100.0;
    switch (tiles->GetPaintMappingStyle()) {
    case ePaintMapping_FixedPlane: OS.PrintHint(Lang.GetText(1476), w, h); break;
    case ePaintMapping_Cylindrical: OS.PrintHint(Lang.GetText(1474), w, h); break;
    case ePaintMapping_Spherical: OS.PrintHint(Lang.GetText(1475), w); break;
    default: break;
    }
}

bool TVX_TileSetupTool::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float fx, float fy)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, fx, fy)) return false;
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles || !viewport) return true;
    const float dx = fx - pressX, dy = fy - pressY;
    bool active = tile_setup::Editable(*tiles);
    if (8.0f / static_cast<float>(viewport->ViewportWidth) > MaxMouseDisplacement) active = false;
    const float zoom = viewport->GetZoom(), aspect = viewport->Aspect;
    if (rotateMode) {
        if (active) {
            float a = 0, b = 0, turn[16];
            GetTwoDimRotationFromViewportMotion(viewport, dx, dy, a, b, turn);
            TurnSnapshot(viewport, turn);
            OS.PrintHint(Lang.GetText(1478), double(a * 180.0f / float(M_PI)), double(b * 180.0f / float(M_PI)));
            TVX_AllViewportsChanged();
            if (GetDirDepth()) {
                float t = 0;
                GetTiltRotationFromViewportMotion(viewport, dx, t, turn);
                TurnSnapshot(viewport, turn);
                OS.PrintHint(Lang.GetText(1479), double(t * 180.0f / float(M_PI)));
                TVX_AllViewportsChanged();
            }
        }
    } else if (moveMode) {
        if (active) {
            TVX_Vector3 q = TVX_ToolMath_Transform(viewport->CombinedMatrix,
                                                   {snapshotCentre[0], snapshotCentre[1], snapshotCentre[2]});
            if (GetDirDepth())
                q.z += dy;
            else
                q.x += dx, q.y += dy;
            tile_setup::SetCentre(*tiles, TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, q));
            OS.PrintHint(Lang.GetText(1477), double(tiles->TileCentre[0]), double(tiles->TileCentre[1]),
                         double(tiles->TileCentre[2]));
            TVX_AllViewportsChanged();
        }
    } else if (frameMode) {
        if (active) {
            std::memcpy(tiles->TileRotationMatrix, viewport->RotationMatrix, sizeof(float) * 16);
            const float d = TVX_ToolMath_Transform(viewport->CombinedMatrix,
                                                   {snapshotCentre[0], snapshotCentre[1], snapshotCentre[2]}).z;
            const TVX_Vector3 a = TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, {pressX, pressY, d});
            const TVX_Vector3 b = TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, {fx, fy, d});
            tile_setup::SetCentre(*tiles, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
            tiles->SetTileWidth(zoom * dx);
            tiles->SetTileHeight(zoom * -dy * aspect);
            PrintSizeHint();
            TVX_AllViewportsChanged();
        }
    } else if (repeatMode) {
        float r = snapshotRepeat + 10.0f * dy;
        if (OS.IsShiftHeld()) {
            r = std::max(r, 0.0f);
            OS.PrintMessageNoRepeat("%s - %.2f", Lang.GetText(344), double(r));
        } else {
            r = std::max(std::floor(r + 0.5f), 0.0f);
            OS.PrintMessageNoRepeat("%s - %.0f", Lang.GetText(344), double(r));
        }
        tiles->TileRepeat = r;
        TVX_AllViewportsChanged();
    } else if (sizeMode || sizeWidthMode || sizeHeightMode) {
        if (active) {
            sizeWidthMode = sizeHeightMode = true;
            tiles->SetTileWidth(snapshotWidth + 2.0f * zoom * dx);
            tiles->SetTileHeight(snapshotHeight + 2.0f * zoom * dy * aspect);
            PrintSizeHint();
        }
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (viewports && viewports->SpecialDisplayMode == 2) {
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
        TVX_AllViewportsChanged();
    }
    return true;
}

// ---- Drawing ---------------------------------------------------------------------------------

float TVX_TileSetupTool::GetShadeFromDirectionVector(TVX_Viewport* viewport, const float* transposedTile, float a,
                                                     float b, float c)
{
    const TVX_Vector3 d = tile_setup::Normalize(TVX_ToolMath_Transform(transposedTile, {-b, -c, -a}));
    return 0.25f + 0.75f * (1.0f + Dot(d, viewport->ViewDirection)) / 2.0f;
}

void TVX_TileSetupTool::DrawFlatPlaneMapping(TVX_Viewport* viewport)
{
    TVX_BrushTileManager& tiles = *tile_setup::Tiles();
    const float w = tiles.TileWidth / 2, h = tiles.TileHeight / 2;
    const TVX_Vector3 corners[4] = {tile_setup::TilePoint(tiles, -w, -h, 0), tile_setup::TilePoint(tiles, w, -h, 0),
                                    tile_setup::TilePoint(tiles, w, h, 0), tile_setup::TilePoint(tiles, -w, h, 0)};
    for (int pass = 0; pass < 2; ++pass) {
        glLineWidth(pass ? 1.0f : 3.0f);
        glPointSize(pass ? 4.0f : 8.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glBegin(GL_LINE_LOOP);
        for (const TVX_Vector3& p : corners) tile_setup::Vertex(viewport, p);
        glEnd();
        glBegin(GL_POINTS);
        tile_setup::Vertex(viewport, tile_setup::Centre(tiles));
        glEnd();
    }
    glLineWidth(1.0f);
    glPointSize(1.0f);
}

void TVX_TileSetupTool::DrawCylindricalMapping(TVX_Viewport* viewport)
{
    TVX_BrushTileManager& tiles = *tile_setup::Tiles();
    const float r = tiles.TileWidth / 2, h = tiles.TileHeight / 2;
    auto surface = [&](float theta, float y) { return tile_setup::TilePoint(tiles, -r * std::sin(theta), y, -r * std::cos(theta)); };
    float transposed[16];
    tile_setup::Transpose(tiles.TileRotationMatrix, transposed);
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glLineStipple(1, pass ? 0x5555 : 0xAAAA);
        glBegin(GL_LINES);
        tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, 0, h, 0));
        tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, 0, -h, 0));
        for (int j = 1; j <= 7; ++j) {
            const float theta = float(j * 2.0 * M_PI / 8);
            tile_setup::Vertex(viewport, surface(theta, -h));
            tile_setup::Vertex(viewport, surface(theta, h));
        }
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
    for (int pass = 0; pass < 2; ++pass) {
        glLineWidth(pass ? 1.0f : 3.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        const struct {
            TVX_Vector3 from, to;
            float a, b, c;
        } lines[] = {{tile_setup::TilePoint(tiles, 0, -h, 0), surface(0, -h), 0, 0, 1},
                     {tile_setup::TilePoint(tiles, 0, h, 0), surface(0, h), 0, 0, -1},
                     {surface(0, -h), surface(0, h), 1, 0, 0}};
        for (const auto& line : lines) {
            if (pass) tile_setup::Colour(GetShadeFromDirectionVector(viewport, transposed, line.a, line.b, line.c));
            glBegin(GL_LINES);
            tile_setup::Vertex(viewport, line.from);
            tile_setup::Vertex(viewport, line.to);
            glEnd();
        }
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        for (float y : {-h, h}) {
            glBegin(GL_LINE_LOOP);
            for (int t = 0; t < 360; ++t)
                tile_setup::Vertex(viewport, surface(static_cast<float>(t * double(tile_setup::kPi) / 180.0), y));
            glEnd();
        }
        glLineWidth(1.0f);
    }
    for (int pass = 0; pass < 2; ++pass) {
        glPointSize(pass ? 2.0f : 4.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glBegin(GL_POINTS);
        tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, 0, -h, 0));
        tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, 0, h, 0));
        glEnd();
    }
    glPointSize(1.0f);
}

void TVX_TileSetupTool::DrawSphericalMapping(TVX_Viewport* viewport)
{
    TVX_BrushTileManager& tiles = *tile_setup::Tiles();
    const float r = tiles.TileWidth / 2;
    auto meridian = [&](float phi) {
        glBegin(GL_LINES);
        for (int i = 0; i < 180; ++i)
            for (int k = i; k <= i + 1; ++k) {
                const float theta = static_cast<float>(k * double(tile_setup::kPi) / 180.0);
                tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, -r * std::sin(phi) * std::sin(theta),
                                                                   -r * std::cos(theta),
                                                                   -r * std::cos(phi) * std::sin(theta)));
            }
        glEnd();
    };
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glLineStipple(1, pass ? 0x5555 : 0xAAAA);
        for (int j = 1; j <= 7; ++j) meridian(float(j * 2.0 * M_PI / 8));
    }
    glDisable(GL_LINE_STIPPLE);
    const TVX_Vector3 centre = TVX_ToolMath_Transform(viewport->CombinedMatrix, tile_setup::Centre(tiles));
    for (int pass = 0; pass < 2; ++pass) {
        glPointSize(pass ? 2.0f : 4.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glBegin(GL_POINTS);
        glVertex2f(centre.x, centre.y);
        glEnd();
    }
    glPointSize(1.0f);
    float transposed[16];
    tile_setup::Transpose(tiles.TileRotationMatrix, transposed);
    const float zoom = viewport->GetZoom(), aspect = viewport->Aspect;
    for (int pass = 0; pass < 2; ++pass) {
        glLineWidth(pass ? 1.0f : 3.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glBegin(GL_LINE_LOOP);
        for (int t = 0; t < 360; ++t) {
            const float a = static_cast<float>(t * double(tile_setup::kPi) / 180.0);
            glVertex2f(centre.x + r / zoom * std::cos(a), centre.y + r / zoom * std::sin(a) / aspect);
        }
        glEnd();
        if (pass) tile_setup::Colour(GetShadeFromDirectionVector(viewport, transposed, 1, 0, 0));
        meridian(0.0f);
        if (pass) tile_setup::Colour(1.0f);
    }
    glLineWidth(1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        glPointSize(pass ? 4.0f : 8.0f);
        tile_setup::Colour(pass ? 1.0f : 0.0f);
        glBegin(GL_POINTS);
        tile_setup::Vertex(viewport, tile_setup::TilePoint(tiles, 0, r, 0));
        glEnd();
    }
    glPointSize(1.0f);
}

void TVX_TileSetupTool::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float fx, float fy)
{
    TVX_BrushTileManager* tiles = tile_setup::Tiles();
    if (!tiles || !viewport || !tile_setup::Loaded(*tiles)) return;
    tiles->BeforeConsiderTiling(viewport);
    TVX_ToolManager* tools = TVX_GetToolManager();
    const bool current = tools && tools->currentTool == this;
    if (!current) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
    }
    const bool held = lastState == 0;
    bool jitter = false;
    if (held && moveMode && GetDirDepth() && KZMrandom(2) != 0) {
        const int i = KZMrandom(3), j = KZMrandom(3);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glTranslatef((i - 1) * 0.5f / float(viewport->ViewportWidth), (j - 1) * 0.5f / float(viewport->ViewportHeight), 0);
        glMatrixMode(GL_MODELVIEW);
        jitter = true;
    }
    switch (tiles->GetPaintMappingStyle()) {
    case ePaintMapping_FixedPlane: DrawFlatPlaneMapping(viewport); break;
    case ePaintMapping_Cylindrical: DrawCylindricalMapping(viewport); break;
    case ePaintMapping_Spherical: DrawSphericalMapping(viewport); break;
    default: break;
    }
    if (jitter) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    if (current) {
        glEnable(GL_DEPTH_TEST);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthFunc(GL_LEQUAL);
        const float k = 0.25f * viewport->GetZoom();
        const TVX_Vector3 ends[3] = {tile_setup::TilePoint(*tiles, k, 0, 0), tile_setup::TilePoint(*tiles, 0, k, 0),
                                     tile_setup::TilePoint(*tiles, 0, 0, k)};
        const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int pass = 0; pass < 2; ++pass) {
            glLineWidth(pass ? 1.0f : 3.0f);
            for (int a = 0; a < 3; ++a) {
                if (pass)
                    glColor4f(colours[a][0], colours[a][1], colours[a][2], 0.15f);
                else
                    glColor4f(0, 0, 0, 0.15f);
                glBegin(GL_LINES);
                tile_setup::Vertex(viewport, tile_setup::Centre(*tiles));
                tile_setup::Vertex(viewport, ends[a]);
                glEnd();
            }
        }
        glLineWidth(1.0f);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (held && viewports && viewports->CurrentViewport() == viewport) {
        if (moveMode) {
            if (GetDirDepth())
                DrawDepthMotionViaConcentricBoxes(mesh, viewport, fx, fy);
            else
                DrawHorizVertMotion(mesh, viewport, fx, fy);
        }
        if (rotateMode) {
            if (GetDirDepth())
                DrawDepthMotionHorizontally(mesh, viewport, fx, fy);
            else
                DrawHorizVertMotion(mesh, viewport, fx, fy);
        }
    }
}
