#pragma once
// Automatic UV mapping: gives the selected polygons of one mesh a fresh
// texture layout in one call. The surface is cut into nearly flat charts
// (TVX_PolyChopper), each chart is projected onto its own plane and turned to
// the angle of its smallest bounding rectangle, the charts are packed into
// the unit square (BinPack3, TVX_ChartPacker.h), the layout is stretched to
// fill the square up to a margin, and texture vertices that coincide again
// are merged.
//
// Participation: a polygon takes part when it is neither hidden nor locked
// and its resolved selection is above 0.0499, unless it shares its material
// with a polygon that does not take part (such polygons are left out with one
// warning naming the materials). The participation is kept in the chopper's
// own array, so rebuilding the mesh's selection cache during the call (which
// sets the custom polygon flag afresh) cannot change it.
//
// Threads: the GUI thread. The per-chart projection and angle search and the
// layout run on the worker pool; the result does not depend on the number of
// threads. No undo step is recorded.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMMath.h"

class TVX_Mesh;

// Settings of the mapping (process-wide; the paint setup wizard shows the
// first two and sets the map size for each run).
extern float QualityForUVMap;             // 0..1, how flat a chart must be; 0.8
extern float SelectionMagnifierForUVMap;  // 0.1..10, size of fully selected surface against unselected; 1
extern int MinimumWidthForAutoUVMap;      // map width in texels the margin is computed for; 1024
extern int MinimumHeightForAutoUVMap;     // map height in texels; 1024
extern float AutoUV_CutoffCosThetaA;      // cosine cut-off of chart growth, set from the quality
extern float AutoUV_CutoffCosThetaA_Min;  // at quality 0: 0.2
extern float AutoUV_CutoffCosThetaA_Max;  // at quality 1: 0.8
extern float AutoUV_CutoffCosThetaB;      // second cut-off, kept with the settings; nothing reads it
extern float AutoUV_CutoffCosThetaB_Min;  // 0.1
extern float AutoUV_CutoffCosThetaB_Max;  // 0.9

// Polygon flag bits of the mapping.
inline constexpr uint32_t TVX_Polygon_ChartMark = 0x40000;  // the polygon already belongs to a chart
inline constexpr uint32_t TVX_Polygon_AutoUVScratch = 0x100;  // cleared at the start of a mapping

// One chart.
struct TVX_AutoMapNode {
    TVX_AutoMapNode() = default;
    TVX_AutoMapNode(const TVX_AutoMapNode&) = delete;
    TVX_AutoMapNode& operator=(const TVX_AutoMapNode&) = delete;

    KZMList<int> polygons;         // polygon indices, ascending
    int index = 0;                 // position in the chopper's chart list
    float rectangle[4] = {};       // u min, v min, u max, v max; after layout 0, 0, width, height
    TVX_Vector3 seedNormal;        // unit normal of the seed polygon
    TVX_Vector3 seedPoint;         // position of the seed polygon's first corner
    int seedPolygon = -1;
    float selectionWeight = 0.0f;  // mean resolved vertex selection of the chart's corners
    TVX_Vector3 meanNormal;        // normalised sum of the polygon normals
    int placementColumn = 0;       // cell of the packing grid (BinPack3)
    int placementRow = 0;
    float centreDistance = 0.0f;   // seed's distance from the box centre over the box diagonal (thinnest axis left out)
    TVX_AutoMapNode* next = nullptr;      // not owned
    TVX_AutoMapNode* previous = nullptr;  // not owned
    bool placed = false;                   // BinPack3 found its cell
    std::vector<uint8_t> cellMask;         // maskWidth x maskHeight, row-major (BinPack3)
    int maskWidth = 0;                     // in cells
    int maskHeight = 0;
    float angle = 0.0f;                    // radians, chosen by the angle search
    // The projection frame.
    TVX_Vector3 origin;
    TVX_Vector3 planeNormal;
    TVX_Vector3 uAxis;
    TVX_Vector3 vAxis;
    float scale = 1.0f;
};

// Builds the charts of a mesh.
class TVX_PolyChopper {
public:
    TVX_PolyChopper() = default;
    ~TVX_PolyChopper() { Cleanup(); }
    TVX_PolyChopper(const TVX_PolyChopper&) = delete;
    TVX_PolyChopper& operator=(const TVX_PolyChopper&) = delete;

    // Cleanup, seed mode 1, magnifier 1, cut-offs as for quality 0.8.
    void Init();
    // Stores the mesh and sizes the polygon-to-chart table (every entry -1).
    // The participation array is sized too, every polygon out.
    void AssignMesh(TVX_Mesh* mesh);
    // Cut-offs A and B interpolated between their bounds; q is not clamped.
    void SetQuality(float q);
    void SetSelectionMagnifier(float magnifier) { selectionMagnifier = magnifier; }
    // Which polygons take part (one byte per polygon of the assigned mesh).
    std::vector<uint8_t>& Participation() { return participation; }
    // AutoMap_GenerateNodeList, then PostProcessNodes.
    void Execute();
    void AutoMap_GenerateNodeList();
    // The next seed polygon and its unit normal by the seed mode; -1 when none
    // is left (the mode may change; see the .cpp).
    int AutoMap_GetStartingPolygon(int& mode, TVX_Vector3& normal);
    // Grows a chart ring by ring from its seed (the trailing arguments are
    // kept for the callers' sake and not used).
    void AutoMapPolys(TVX_AutoMapNode* chart, int seed, int, int, const float*, float, float);
    void PostProcessNodes();
    // -1 for an index out of range or a polygon in no chart.
    int GetNodeIndexFromPolygonIndex(int polygon) const;
    TVX_AutoMapNode* GetNodeFromPolygonIndex(int polygon) const;
    // Deletes every chart.
    void Cleanup();

    int ChartCount() const { return charts.Count(); }
    TVX_AutoMapNode* Chart(int i) const { return charts[i]; }

private:
    bool Participates(int polygon) const { return participation[static_cast<size_t>(polygon)] != 0; }
    bool PassesFlatness(int polygon, const TVX_Vector3& seedNormal) const;

    TVX_Mesh* mesh = nullptr;            // not owned
    KZMList<TVX_AutoMapNode*> charts;    // owned
    int seedMode = 1;
    float selectionMagnifier = 1.0f;
    KZMList<int> polygonToChart;         // per polygon: chart index, -1 none
    std::vector<uint8_t> participation;  // per polygon: takes part in the mapping
    int seedCursor = 0;                  // seed mode 1 resumes its scan here
};

// The planar projection of a vertex: p projected onto the plane through the
// origin with the given normal, its coordinates a = p'.u and b = p'.v (of p'
// itself), the row vector (a, b, 0, 1) times the row-major 4 x 4 matrix, and
// every component times the scale.
void TransformPointIntoPlanarProjection(TVX_Vector3& result, const TVX_Mesh* mesh, int vertex,
                                        const TVX_Vector3& origin, const TVX_Vector3& normal,
                                        const TVX_Vector3& uAxis, const TVX_Vector3& vAxis, const float* matrix,
                                        float scale);

// The projection frame of a chart (origin, plane normal, u and v axes,
// scale) from its seed point, mean normal and selection weight, and the
// angle, in 24 steps over a quarter turn, of its smallest bounding rectangle
// in that frame (the first of equal areas).
void TVX_AutoMapFrameAndAngle(const TVX_Mesh& mesh, TVX_AutoMapNode& chart);

// A mesh's texture layout as it stands: the texture vertices and every
// corner's texture vertex, to be put back later (the mesh's polygons and
// corner counts unchanged in between).
struct TVX_TextureLayout {
    std::vector<float> coordinates;  // u, v per texture vertex
    std::vector<int32_t> corners;    // texture vertex per corner, polygon by polygon

    static TVX_TextureLayout Take(const TVX_Mesh& mesh);
    // The caller tells the mesh (OnVTsChanged) when it is done.
    void Put(TVX_Mesh& mesh) const;
};

// The outcome of one mapping.
enum class TVX_AutoUVResult {
    Mapped,         // the selected polygons have a new layout without overlaps
    NothingMapped,  // no polygon qualified; no texture coordinate changed
    PackingFailed,  // the charts found no room; the old texture coordinates were kept and a warning shown
    Refused,        // the map size gives no margin (0 texels or fewer): nothing changed, a warning shown
};

// Maps the mesh as described at the top. Sets the map-creation mark
// (TKZMMaterial::flagByte) of every material: true for the materials whose
// polygons were all mapped. The margin is three texels of a map of
// MinimumWidthForAutoUVMap x MinimumHeightForAutoUVMap; a size below 1 is
// refused ("\"%s\" was not UV-mapped: a %d x %d map leaves no margin around
// the charts.") before anything changes. Warnings go through OS. An exception (memory)
// propagates after the chopper is destroyed. `beforeChange`, when given, is
// called once when the new layout is certain (the charts were packed),
// before it is stretched into place and the mesh is told; not at all when
// nothing qualifies, the size is refused or the packing fails (the old
// coordinates were then put back).
TVX_AutoUVResult TestAutoUVMap(TVX_Mesh* mesh, const std::function<void()>& beforeChange = {});
