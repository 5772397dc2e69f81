// Subdivide Object, the click: the "Subdivide" button of the Subdivide Object
// tool (TVX_SubdivideObject::SubdivideObjectsCB, the function the button's
// event reaches) on a 1,000,000-quad figure (a 1000 x 1000 sheet with a UV
// seam down its middle, as imported: normals and octree built, all of it
// selected), with the tool's defaults (Smooth Vertices off, Replace Original
// Object(s) off, Offset subD in viewport on) but Maximum Polygons, raised to
// 4,000,000 for one level and to 16,000,000 for two, in a headless
// application on the program's worker pool (one slot per processor).
//
// Timed: from the press to the levels made (TVX_SubDManager::
// CreateSubDsForMesh for baking: level 0 and each level above), baked
// (TVX_SubDManager::BakeHighestSubD: the new object's mesh built, the import
// and project set-up, every object's shape refreshed: normals and octrees),
// the levels destroyed, the undo record made and the figure moved aside. Left out: the interface refreshes the click queues (commands 12016,
// 7033, 7025: panels, redraw, framing), which need a window.
//
// The anchor, in the same run: OpenSubdiv refining the same mesh one and two
// levels in its bilinear scheme (edge midpoints and face centres, as the
// tool's levels are without Smooth Vertices; Far::TopologyRefinerFactory,
// RefineUniform) and interpolating positions and face-varying UVs (linear
// everywhere, as the tool's seams are) level by level (Far::PrimvarRefiner).
// Its refiner is serial. Before the runs a check on a small grid prints how
// far the tool's level lies from OpenSubdiv's bilinear and Catmull-Clark
// levels (bilinear: not at all).
//
// Each side runs in a fresh process, prepared untimed; the sides alternate,
// 5 rounds, and the median of each is printed: wall time, processor time of
// all threads, and the peak resident memory the run added above its
// prepared state (ColdRunAbove.h), with the machine's speed beside them.
#include <benchmark/benchmark.h>

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "../support/ColdRunAbove.h"
#include "../support/HeadlessApp.h"
#include "../support/MachineSpeed.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMMath.h"
#include "render/subd/TVX_SubDController.h"
#include "render/subd/TVX_SubDMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "tools/kinds/TVX_UtilityTools.h"

namespace {

constexpr int kSide = 1000;  // quads along each side: 1,000,000 in all
constexpr int kColumns = kSide + 1;
constexpr int kQuads = kSide * kSide;
// The sheet's texture is cut at column kSide / 2: the vertices there have two
// texture vertices, as a figure's seams do.
constexpr int kSeam = kSide / 2;
constexpr int kRounds = 5;

// The figure as plain arrays, for both sides.
struct Sheet {
    std::vector<float> positions;  // 3 per vertex
    std::vector<float> uvs;        // 2 per texture vertex
    std::vector<int> corners;      // 4 vertices per quad
    std::vector<int> uvCorners;    // 4 texture vertices per quad

    Sheet()
    {
        positions.reserve(size_t(kColumns) * kColumns * 3);
        for (int j = 0; j < kColumns; ++j)
            for (int i = 0; i < kColumns; ++i) {
                const float u = float(i) / kSide, v = float(j) / kSide;
                positions.insert(positions.end(), {u, v, 0.05f * std::sin(9.0f * u + 5.0f * v)});
            }
        // Texture vertices: the left half's columns 0..kSeam, then the right
        // half's kSeam..kSide, each over all rows.
        const int leftColumns = kSeam + 1, rightColumns = kSide - kSeam + 1;
        for (int j = 0; j < kColumns; ++j)
            for (int i = 0; i <= kSeam; ++i) uvs.insert(uvs.end(), {0.5f * float(i) / kSeam, float(j) / kSide});
        for (int j = 0; j < kColumns; ++j)
            for (int i = kSeam; i <= kSide; ++i)
                uvs.insert(uvs.end(), {0.5f + 0.5f * float(i - kSeam) / (kSide - kSeam), float(j) / kSide});
        const auto uvIndex = [&](int i, int j, bool right) {
            return right ? leftColumns * kColumns + j * rightColumns + (i - kSeam) : j * leftColumns + i;
        };
        corners.reserve(size_t(kQuads) * 4);
        uvCorners.reserve(size_t(kQuads) * 4);
        for (int j = 0; j < kSide; ++j)
            for (int i = 0; i < kSide; ++i) {
                const int a = j * kColumns + i;
                corners.insert(corners.end(), {a, a + 1, a + kColumns + 1, a + kColumns});
                const bool right = i >= kSeam;
                uvCorners.insert(uvCorners.end(), {uvIndex(i, j, right), uvIndex(i + 1, j, right),
                                                   uvIndex(i + 1, j + 1, right), uvIndex(i, j + 1, right)});
            }
    }
    int VertexCount() const { return static_cast<int>(positions.size() / 3); }
    int TextureVertexCount() const { return static_cast<int>(uvs.size() / 2); }
};

int Levels(const std::vector<std::string>& arguments) { return arguments.empty() ? 1 : std::atoi(arguments[0].c_str()); }
int64_t QuadsAt(int levels) { return int64_t{kQuads} << (2 * levels); }

// ---- Ours: the button ---------------------------------------------------------------------

struct Click {
    TVX_SubdivideObject* tool = nullptr;
    TVX_Parameter* button = nullptr;
    TVX_Object* figure = nullptr;
    int levels = 1;
} click;

void PrepareClick(const std::vector<std::string>& arguments)
{
    click.levels = Levels(arguments);
    StartHeadlessApplication("bench_subdivision");
    TVX_WorkerManager* hub = App->GetWorkerManager();
    TVX_ObjectManager* objects = hub->ObjectManager();
    click.figure = objects->CreateNewObject();
    click.figure->SetName("%s", "Figure");
    click.figure->SetMesh(TVX_CreateNewMesh(click.figure));
    TVX_Mesh* mesh = click.figure->GetMesh();
    {
        const Sheet sheet;
        mesh->Create(sheet.VertexCount(), sheet.TextureVertexCount(), sheet.VertexCount(), kQuads);
        mesh->SetBaseVertexArray(sheet.positions.data(), sheet.VertexCount());
        mesh->SetTVertexArray(sheet.uvs.data(), sheet.TextureVertexCount());
        for (int p = 0; p < kQuads; ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            polygon.SetCount(4);
            for (int c = 0; c < 4; ++c) {
                polygon.points[c].v = sheet.corners[size_t(p) * 4 + size_t(c)];
                polygon.points[c].vt = sheet.uvCorners[size_t(p) * 4 + size_t(c)];
            }
        }
    }
    // As an import leaves it: built, resolved, with normals and octree.
    mesh->AfterRawBuild();
    mesh->ResolveMorphs(false);
    mesh->RecalculateNormals(false);
    mesh->BuildOctree();
    // The tool works on the objects with selected vertices: all of it.
    for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPSelect(p, 1.0f);
    mesh->OnSelectionChanged();
    objects->SetCurrentObject(click.figure);
    TVX_ToolManager* tools = hub->ToolManager();
    click.tool = dynamic_cast<TVX_SubdivideObject*>(tools->GetToolByName("Subdivide Object"));
    if (!click.tool) std::exit(2);
    tools->ChangeTool(nullptr, click.tool->toolList, click.tool);
    if (!click.tool->FindParameter("Subdivide")) click.tool->UpdateParameters();
    click.button = click.tool->FindParameter("Subdivide");
    if (!click.button) std::exit(2);
    // The tool's defaults but the polygon limit: one level makes 4,000,000
    // quads, two 16,000,000, and the levels stop at the first that reaches
    // the limit.
    click.tool->maxPolygons = static_cast<float>(QuadsAt(click.levels));
}

// The press, as the parameter panel sends it: an event owned by the button.
void RunClick()
{
    KZMEvent event(click.button->GetID(), 0);
    if (!TVX_SubdivideObject::SubdivideObjectsCB(&event)) std::exit(3);
}

// The new object (the figure stays current: it was moved aside) holds the
// level's quads, with normals and octree; the figure has no levels left.
bool CheckClick()
{
    const TVX_Object* made = nullptr;
    for (TVX_Queue<TVX_Object*> queue = App->GetWorkerManager()->ObjectManager()->GetObjectQueue(0); !queue.IsEmpty();
         queue++)
        if (queue.Front() != click.figure) made = queue.Front();
    const TVX_Mesh* mesh = made ? made->GetMesh() : nullptr;
    return mesh && mesh->GetPolygonCount() == QuadsAt(click.levels) && mesh->IsOctreeValid() &&
           mesh->vertexNormals.count == mesh->GetVertexCount() && click.figure->GetMesh()->GetSubD(0) == nullptr;
}

// ---- The anchor: OpenSubdiv -------------------------------------------------------------------

struct Position {
    float p[3];
    void Clear() { p[0] = p[1] = p[2] = 0.0f; }
    void AddWithWeight(const Position& other, float weight)
    {
        for (int k = 0; k < 3; ++k) p[k] += weight * other.p[k];
    }
};
struct UV {
    float t[2];
    void Clear() { t[0] = t[1] = 0.0f; }
    void AddWithWeight(const UV& other, float weight)
    {
        for (int k = 0; k < 2; ++k) t[k] += weight * other.t[k];
    }
};

struct Anchor {
    std::unique_ptr<Sheet> sheet;
    std::vector<int> sizes;
    int levels = 1;
    int64_t faces = 0;
    std::vector<Position> positions;  // of the finest level
    std::vector<UV> uvs;
} anchor;

void PrepareAnchor(const std::vector<std::string>& arguments)
{
    anchor.levels = Levels(arguments);
    anchor.sheet = std::make_unique<Sheet>();
    anchor.sizes.assign(size_t(kQuads), 4);
}

void RunAnchor()
{
    using namespace OpenSubdiv;
    const Sheet& sheet = *anchor.sheet;
    Far::TopologyDescriptor::FVarChannel channel;
    channel.numValues = sheet.TextureVertexCount();
    channel.valueIndices = sheet.uvCorners.data();
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = sheet.VertexCount();
    descriptor.numFaces = kQuads;
    descriptor.numVertsPerFace = anchor.sizes.data();
    descriptor.vertIndicesPerFace = sheet.corners.data();
    descriptor.numFVarChannels = 1;
    descriptor.fvarChannels = &channel;
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    options.SetFVarLinearInterpolation(Sdc::Options::FVAR_LINEAR_ALL);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::unique_ptr<Far::TopologyRefiner> refiner(
        Factory::Create(descriptor, Factory::Options(Sdc::SCHEME_BILINEAR, options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(anchor.levels));
    Far::PrimvarRefiner primvars(*refiner);
    std::vector<Position> positions(reinterpret_cast<const Position*>(sheet.positions.data()),
                                    reinterpret_cast<const Position*>(sheet.positions.data()) + sheet.VertexCount());
    std::vector<UV> uvs(reinterpret_cast<const UV*>(sheet.uvs.data()),
                        reinterpret_cast<const UV*>(sheet.uvs.data()) + sheet.TextureVertexCount());
    for (int level = 1; level <= anchor.levels; ++level) {
        const Far::TopologyLevel& fine = refiner->GetLevel(level);
        std::vector<Position> finePositions(size_t(fine.GetNumVertices()));
        std::vector<UV> fineUVs(size_t(fine.GetNumFVarValues(0)));
        const Position* coarse = positions.data();
        const UV* coarseUVs = uvs.data();
        Position* finer = finePositions.data();
        UV* finerUVs = fineUVs.data();
        primvars.Interpolate(level, coarse, finer);
        primvars.InterpolateFaceVarying(level, coarseUVs, finerUVs, 0);
        positions.swap(finePositions);
        uvs.swap(fineUVs);
    }
    anchor.faces = refiner->GetLevel(anchor.levels).GetNumFaces();
    anchor.positions.swap(positions);
    anchor.uvs.swap(uvs);
    benchmark::DoNotOptimize(anchor.positions.data());
    benchmark::DoNotOptimize(anchor.uvs.data());
}

bool CheckAnchor() { return anchor.faces == QuadsAt(anchor.levels) && !anchor.positions.empty(); }

// ---- Which scheme is the tool's ----------------------------------------------------------------

// The largest coordinate difference between the tool's one-level positions
// (TVX_SubDMesh::Subdivide under the plain controller, Smooth Vertices off)
// and OpenSubdiv's in `scheme`, on a small wavy grid, the positions of both
// sorted (the two number their vertices differently).
double SchemeDifference(OpenSubdiv::Sdc::SchemeType scheme)
{
    using namespace OpenSubdiv;
    constexpr int n = 12;
    std::vector<float> positions;
    std::vector<int> corners;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            positions.insert(positions.end(), {float(i) / n, float(j) / n, 0.2f * std::sin(5.0f * i / n + 3.0f * j / n)});
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            corners.insert(corners.end(), {a, a + 1, a + n + 2, a + n + 1});
        }
    const int vertices = (n + 1) * (n + 1);
    TVX_Mesh mesh(nullptr);
    mesh.Create(vertices, vertices, vertices, n * n);
    mesh.SetBaseVertexArray(positions.data(), vertices);
    std::vector<float> uvs(size_t(vertices) * 2, 0.0f);
    mesh.SetTVertexArray(uvs.data(), vertices);
    for (int p = 0; p < n * n; ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(p);
        polygon.SetCount(4);
        for (int c = 0; c < 4; ++c) polygon.points[c].v = polygon.points[c].vt = corners[size_t(p) * 4 + size_t(c)];
    }
    mesh.AfterRawBuild();
    TVX_SubDMesh base, level;
    TVX_SubDController uniform;
    if (!base.CreateFromMesh(&mesh) || !level.Subdivide(&base, 1000000, uniform)) return -1.0;
    std::vector<std::array<float, 3>> ours(size_t(level.GetVertexCount()));
    for (size_t v = 0; v < ours.size(); ++v) std::copy_n(level.baseVertices.Element(int(v)), 3, ours[v].begin());

    std::vector<int> sizes(size_t(n) * n, 4);
    Far::TopologyDescriptor descriptor;
    descriptor.numVertices = vertices;
    descriptor.numFaces = n * n;
    descriptor.numVertsPerFace = sizes.data();
    descriptor.vertIndicesPerFace = corners.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    std::unique_ptr<Far::TopologyRefiner> refiner(Factory::Create(descriptor, Factory::Options(scheme, options)));
    refiner->RefineUniform(Far::TopologyRefiner::UniformOptions(1));
    std::vector<Position> fine(size_t(refiner->GetLevel(1).GetNumVertices()));
    const auto* coarse = reinterpret_cast<const Position*>(positions.data());
    Position* finer = fine.data();
    Far::PrimvarRefiner(*refiner).Interpolate(1, coarse, finer);
    if (fine.size() != ours.size()) return -1.0;
    std::vector<std::array<float, 3>> theirs(fine.size());
    for (size_t v = 0; v < fine.size(); ++v) std::copy_n(fine[v].p, 3, theirs[v].begin());
    // Sorted by position rounded to a grid finer than any two vertices' distance.
    const auto key = [](const std::array<float, 3>& p) {
        return std::make_tuple(std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4));
    };
    const auto byKey = [&](const auto& a, const auto& b) { return key(a) < key(b); };
    std::sort(ours.begin(), ours.end(), byKey);
    std::sort(theirs.begin(), theirs.end(), byKey);
    double largest = 0.0;
    for (size_t v = 0; v < ours.size(); ++v)
        for (int k = 0; k < 3; ++k) largest = std::max(largest, double(std::fabs(ours[v][k] - theirs[v][k])));
    return largest;
}

std::map<std::string, ColdOperation> Operations()
{
    return {{"click", {PrepareClick, RunClick}}, {"opensubdiv", {PrepareAnchor, RunAnchor}}};
}

bool Check(const std::string& name) { return name == "click" ? CheckClick() : CheckAnchor(); }

// ---- The comparison ---------------------------------------------------------------------------

// Argument: the levels the click makes.
void SubdivideObjectClick(benchmark::State& state)
{
    const int levels = static_cast<int>(state.range(0));
    const std::vector<std::string> arguments = {std::to_string(levels)};
    std::map<std::string, ColdResult> medians;
    for (auto _ : state) medians = RunColdMediansInTurns({"opensubdiv", "click"}, arguments, kRounds);
    const ColdResult& ours = medians["click"];
    const ColdResult& theirs = medians["opensubdiv"];
    if (!ours.ok || !theirs.ok) {
        state.SkipWithError("a side failed (no result, or a wrong one)");
        return;
    }
    state.counters["quads"] = static_cast<double>(QuadsAt(levels));
    state.counters["click_ms"] = ours.wallSeconds * 1e3;
    state.counters["osd_ms"] = theirs.wallSeconds * 1e3;
    state.counters["x_osd"] = ours.wallSeconds / theirs.wallSeconds;
    state.counters["click_cpu_ms"] = ours.cpuSeconds * 1e3;
    state.counters["osd_cpu_ms"] = theirs.cpuSeconds * 1e3;
    state.counters["click_MB"] = ours.peakBytes / 1e6;
    state.counters["osd_MB"] = theirs.peakBytes / 1e6;
    state.counters["x_osd_MB"] = ours.peakBytes / theirs.peakBytes;
    std::printf("Subdivide Object, %d level%s (%lld quads), medians of %d rounds in turns:\n"
                "  click   %8.0f ms wall, %8.0f ms processor, %7.0f MB peak added\n"
                "  anchor  %8.0f ms wall, %8.0f ms processor, %7.0f MB peak added\n"
                "  click / anchor: %.2fx time, %.2fx memory (aim: 1.5x or less)\n",
                levels, levels > 1 ? "s" : "", static_cast<long long>(QuadsAt(levels)), kRounds,
                ours.wallSeconds * 1e3, ours.cpuSeconds * 1e3, ours.peakBytes / 1e6, theirs.wallSeconds * 1e3,
                theirs.cpuSeconds * 1e3, theirs.peakBytes / 1e6, ours.wallSeconds / theirs.wallSeconds,
                ours.peakBytes / theirs.peakBytes);
    std::fflush(stdout);
}
BENCHMARK(SubdivideObjectClick)->ArgName("levels")->Arg(1)->Arg(2)->Iterations(1)->UseRealTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (RunColdChildAbovePrepared(argc, argv, Operations(), Check)) return 0;
    std::printf("The click: TVX_SubdivideObject::SubdivideObjectsCB (the Subdivide Object tool's \"Subdivide\"\n"
                "button) on a 1,000,000-quad sheet with a UV seam, the tool's defaults but Maximum Polygons,\n"
                "on one worker slot per processor: levels made (TVX_SubDManager::CreateSubDsForMesh), baked\n"
                "(TVX_SubDManager::BakeHighestSubD) with normals and octree, levels destroyed, undo record,\n"
                "figure moved aside. Left out: the queued interface refreshes (12016, 7033, 7025).\n"
                "The anchor: OpenSubdiv, bilinear scheme, RefineUniform and PrimvarRefiner (positions and\n"
                "face-varying UVs), serial. Each side in its own process, prepared untimed.\n");
    // Smooth Vertices is off by default: the levels are edge midpoints and
    // face centres, OpenSubdiv's bilinear scheme, not its Catmull-Clark.
    KZMMath_InitializeLookupTables();
    KZMVirtualMemory_InitializeWithoutWriter();
    ThreadCruncher_Initialize();
    std::printf("Scheme check, one level of a 12 x 12 wavy grid against the tool's: largest difference %.2g with "
                "OpenSubdiv's bilinear scheme, %.2g with its Catmull-Clark.\n",
                SchemeDifference(OpenSubdiv::Sdc::SCHEME_BILINEAR), SchemeDifference(OpenSubdiv::Sdc::SCHEME_CATMARK));
    KZMVirtualMemory_Cleanup();
    PrintMachineSpeed(MeasureMachineSpeed());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
