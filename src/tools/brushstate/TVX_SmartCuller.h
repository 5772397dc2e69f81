#pragma once
// TVX_SmartCuller: the footprint of one dab of a stroke brush: which vertices
// and polygons the brush reaches and how strongly. It places a brush frame
// in space (screen-aligned, or turned to face the surface under the brush),
// maps points into the brush tip of the brush shape manager for an
// amplitude, fades the weight with depth along the brush axis and, under
// SmartCulling, flood-fills from the polygon under the brush centre across
// connected polygons, so hidden or detached surfaces are never reached.
//
// Matrices are 4 x 4 floats for row vectors (p' = p M, translation in 12..14).
//
// Threads: the GUI thread, inside a brush's dab; the fill uses scratch
// channel 1 of the mesh.

#include <memory>
#include <vector>

#include "core/KZMMath.h"
#include "scene/TVX_PolygonCuller.h"

class TKZMPolyMesh;
class TVX_Mesh;
class TVX_MeshRoot;
class TVX_Tool;
class TVX_Viewport;

class TVX_SmartCuller;
// Whether `vertex` is in the footprint, and its weight.
using TVX_SmartCullerCallback = bool (*)(TVX_SmartCuller* culler, TVX_MeshRoot* mesh, TVX_Viewport* viewport,
                                         void* data, float fx, float fy, int vertex, float& weight);

class TVX_SmartCuller {
public:
    TVX_SmartCuller();

    // The mesh, polygon and world point the fill starts from (point null: origin).
    void PrepareMesh(TVX_MeshRoot* mesh, int polygon, const TVX_Vector3* point);
    // The tool's effective hardness and size, the tips of the brush shape
    // manager and the tip mapping; then PrepareDepthFade.
    void PrepareBrush(TVX_Tool* tool);
    // The same from explicit values and tips (tests, benchmarks).
    void PrepareBrush(float hardness, float size, float viewportAspect, int tipWidth, int tipHeight,
                      const uint8_t* tip, const uint8_t* simplifiedTip);
    // The brush frame for `viewport` centred at (fx, fy); with `align`
    // turned to face the starting polygon's normal.
    void PrepareBrushOrientation(TVX_Viewport* viewport, bool align, float fx, float fy);
    void PrepareDepthFade();
    // The alignment rotation for world normal `normal` under `viewRotation`.
    // Where the normal lies along the view's up axis the cross products fall
    // back to the side axis, so the frame never collapses.
    static void CalculateBrushOrientationRotationMatrix(float* out, const float* viewRotation,
                                                        const TVX_Vector3& normal);
    float GetDepthFactorForVertex(const TVX_Vector3& worldPoint) const;
    // Amplitude 0..1 of brush-space (x, y) around (ox, oy); true when inside
    // the simplified tip.
    bool GetAmplitude_With_Simplified_Shape(float& amplitude, float ox, float oy, float x, float y) const;
    // The fill: affected vertices (vertex selection) or polygons (polygon
    // selection) into AffectedList. Every seed is kept (the stack grows).
    void PerformIteration_B(TVX_Viewport* viewport, float fx, float fy, TVX_SmartCullerCallback callback,
                            void* data);
    // The weight of a polygon containing the brush centre although none of
    // its corners is in the footprint. `brush` decides symmetry and depth fade.
    static bool SmartBackface_ConsiderPolygon(TVX_SmartCuller* culler, TVX_MeshRoot* mesh, TVX_Viewport* viewport,
                                              TVX_Tool* brush, int polygon, float& weight);
    // The brush-space point of triangle a, b, c over the centre (0, 0).
    static bool Get2DCollisionPointWithTriangle(const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& c,
                                                float x, float y, const float* worldToBrush, TVX_Vector3& out);
    // min(255, v x (boost + 1)) / 255 of the tip pixel at (x, y) (flipped as
    // the brush tile manager's flips ask); 0 outside.
    static float SingleClick_GetAmpFromCoords(float x, float y, const uint8_t* pixels, int width, int height,
                                              uint8_t boost);

    // `m` as a scene mesh (null for any other mesh), remembered for the last
    // mesh asked, since the fill asks for every vertex.
    TVX_Mesh* SceneMesh(TVX_MeshRoot* m) const;

    TVX_MeshRoot* Mesh() const { return mesh; }
    int IterationCount() const { return iterationCount; }
    void ResetIterationCount() { iterationCount = 0; }
    // Frees the fill's stack and scratch and the corner table, which the
    // next fill makes again (16 bytes a quad): the application's cleaning of
    // temporary memory, never during a dab. GUI thread.
    void CleanTemporaryMemory();
    // The bytes those hold now.
    size_t TemporaryBytes() const;
    void IncreaseIterationCount() { ++iterationCount; }
    float BrushSize() const { return brushSize; }
    const TVX_Vector3& WorldToBrushZDir() const { return zDirection; }
    const float* WorldToBrushMatrix() const { return worldToBrush; }
    const float* BrushToWorldMatrix() const { return brushToWorld; }
    const float* BrushAlignmentRotationMatrix() const { return alignment; }

    bool backfaceTest = true;    // the fill skips polygons facing away from the brush
    bool autoAlignBrush = true;  // under SmartCulling the brush turns to face the surface

    TVX_MeshRoot* mesh = nullptr;  // not owned
    int startingPolygon = -1;
    TVX_Vector3 startingPoint{0, 0, 0};
    float depthFadeRange = 0.0f, inverseDepthFadeRange = 0.0f;
    float hardness = 0.0f;
    float brushSize = 0.0f;
    uint8_t hardnessBoost = 0;
    float xAspect = 1.0f, yAspect = 1.0f;
    float halfWidth = 1.0f, halfHeight = 1.0f;
    float pixelsPerUnitX = 1.0f, pixelsPerUnitY = 1.0f;
    int tipWidth = 0, tipHeight = 0;
    std::vector<uint8_t> tip, simplifiedTip;
    // The brush tile manager's flips, read by PrepareBrush: the tip lookups
    // of the dab mirror by them.
    bool flipX = false, flipY = false;
    float amplitudeOf[256] = {};  // min(255, v x (boost + 1)) / 255 for each tip value v

private:
    int iterationCount = 0;
    TVX_Vector3 zDirection{0, 0, 1};
    float worldToBrush[16], brushToWorld[16], rotation[16], rotationTranspose[16], alignment[16];
    // The fill's vertices to visit: a block grown (never shrunk) to the seeds
    // and every vertex of the mesh, which bounds the pushes of one fill.
    std::unique_ptr<int[]> stack;
    size_t stackCapacity = 0;
    size_t stackCount = 0;
    mutable TVX_MeshRoot* sceneMeshKey = nullptr;  // the mesh SceneMesh answered last
    mutable TVX_Mesh* sceneMeshValue = nullptr;    // and its answer

    // Ints not set when made and kept when made smaller: the tables below
    // are written whole by the workers, so each page of a large one is first
    // touched by the thread that fills it, and a table made again for the
    // same mesh reuses the pages it has.
    struct GrowOnlyInts {
        std::unique_ptr<int32_t[]> block;
        size_t size = 0, capacity = 0;
        void Resize(size_t n)
        {
            if (n > capacity) {
                block.reset();
                block.reset(new int32_t[n]);
                capacity = n;
            }
            size = n;
        }
        void Free() { block.reset(), size = capacity = 0; }
        int32_t* data() const { return block.get(); }
        int32_t& operator[](size_t i) const { return block[i]; }
    };
    // Every polygon's corner vertices (weld targets applied) of one polygon
    // mesh in one flat array: the fill reads a polygon's corners with one
    // load instead of going through the polygon record and its point block.
    // Made again whenever the mesh's vertex-to-polygon table was rebuilt or
    // its welding was switched.
    struct CornerTable {
        const TVX_MeshRoot* mesh = nullptr;  // not owned; null: nothing made
        uint64_t build = 0;                  // the mesh's VertexPolygonsBuild it was made from
        bool weldsApplied = false;           // weld targets were in force
        int polygonCount = 0, vertexCount = 0;
        static constexpr int kQuadStride = 4;
        // kQuadStride when no polygon has more corners: polygon p's corners
        // are corners[p * stride ..] (unused slots hold -1), and start is empty.
        // 0 otherwise: they are corners[start[p] .. start[p + 1]).
        int stride = 0;
        bool repeatedCorners = false;        // some polygon has a vertex at two corners
        std::vector<int32_t> start;
        GrowOnlyInts corners;
    };
    CornerTable cornerTable;
    std::vector<int32_t> longRow;  // the fill's scratch: the unmarked polygons of a vertex with a long row
    // The table for `polyMesh`, made when missing or out of date; null when
    // its corners do not fit 32-bit offsets.
    const CornerTable* CornersOf(const TKZMPolyMesh* polyMesh);

    // The fill over the mesh's polygons read through `access`, each corner
    // weighed by `weightOf(vertex, weight)`.
    template <class Access, class Weight>
    void FillVertices(const Access& access, const Weight& weightOf, TVX_Viewport* viewport);
    // The same under the vertex selection type, over the corner table.
    template <class Weight>
    void FillVerticesByTable(const CornerTable& table, const uint32_t* polygonFlags, const Weight& weightOf);
};
