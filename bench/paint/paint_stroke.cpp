// The release of a paint stroke, as the user's click runs it: the base
// figure seen front on in a 1920 x 1080 viewport of a headless application,
// one material whose Color map is 4096 x 4096, and the Paint Brush (Replace)
// with the program's round brush shape, its default hardness, strength and
// culling (per-pixel: faces fade out towards the silhouette), sized so that
// its soft disc covers 5% of the viewport, clicked on the chest. Timed:
// TVX_ToolInput::Release, which reaches TVX_TouchupBrush::FinalizePainting
// and through the installed paint application TVX_ApplyPaint: the join of
// the stamping thread and the copy of its overlay, the maps' relevance, the
// display lists, the polygon flagging through the octree, the vertex
// strengths, the layer step (backups, undo blocks, the paint threads), the
// drawn polygons' marks, the resolved map's invalidation, the polygons
// sharing the paint, the octree cube and the tool manager's end of paint.
// Left out (untimed): the press (with the touch-up renders it starts and the
// stamping of the disc, whose pass the release finds ended, as after any
// real press) and, between strokes, the undo of the stroke that puts the map back.
// The paint engine's buffers are those an untimed first stroke made, as for
// every stroke but the first while the Paint Brush is the current tool.
// The OpenGL drawing that follows is not part of it: nothing is drawn
// headless.
//
// The anchor, in the same run: a memcpy of as many bytes as the stroke
// changes in the map (the map compared byte for byte before and after).
//
// BM_StrokeReleaseAims: the release on 1 worker slot, on one slot per
// processor the program may run on (OS.GetNumberOfCPUs(), as the program's
// pool has), and the anchor, in turns, medians of 9 rounds (wall time, and
// the processor time of all threads); the aims are 1 slot within 50x the
// anchor and all slots at least 4x faster than 1. The worker pool's slot
// count is the number of processors the paint application uses (one paint
// thread a processor). BM_StrokeRelease and BM_LayerStep take the same two
// counts; their rows print the count as a counter.
//
// BM_LayerStep: the layer step alone (TVX_ApplyPaintToLayer) with the
// polygons the release's flagging hands over and the stroke record the
// release builds (per-pixel facing fade, triangles left out), for the
// breakdown.
//
// BM_BlendStroke: the layer step on 1 paint thread without undo in one member
// of each family, against Replace in the same run: Hue Up (byte HLS),
// Despeckle (the map's 3 x 3 window), EdgeEnhance and Neutralize on a
// viewport-sized picture at radius 1 and 10 (windows whose cost should not
// grow with the radius), and Noise.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "mesh/AffectedList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TOverlay_Workhorse.h"
#include "paint/TVX_ColorBrush.h"
#include "paint/TVX_PaintApplication.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_ToolInput.h"
#include "tools/TVX_ToolManager.h"

#include "../support/GridScene.h"
#include "../support/HeadlessApp.h"
#include "../support/MachineSpeed.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kMapSize = 4096;

// The figure fills this much of the viewport's height.
constexpr float kFigureHeight = 1.9f;  // normalised units of 2

struct ReleaseScene {
    TVX_Object* object = nullptr;              // owned by the object manager
    TVX_Mesh* mesh = nullptr;                  // its mesh
    TVX_Viewport* viewport = nullptr;          // the main viewport
    TKZMMaterialMapSource* map = nullptr;      // owned by the map manager
    std::unique_ptr<TVX_ColorBrush> brush;     // the current tool while the benchmarks run
    float pressX = 0.0f, pressY = 0.0f;        // the click, normalised viewport units
    std::vector<unsigned char> original;       // the map before a stroke
    size_t changedBytes = 0;                   // bytes of the map one stroke changes
    size_t overlayPixels = 0;                  // pixels of the stroke overlay above 0
    std::vector<int> flagged;                  // the polygons the release's flagging hands over
    std::string error;                         // why the scene is not ready

    TVX_ToolManager* Tools() const { return App->GetWorkerManager()->ToolManager(); }
    TVX_UndoManager* Undo() const { return App->GetWorkerManager()->UndoManager(); }
    size_t MapBytes() const { return size_t(kMapSize) * kMapSize * 3; }

    // The press, untimed: the stamping thread has stamped the disc and ended
    // that pass (its saturated runs, about 0.8 ms over a 1920 x 1080
    // overlay, which a hand holding the button for any time never waits
    // for) when it returns.
    bool Press()
    {
        if (!Tools()->Input().Press(brush.get(), mesh, viewport, 0, pressX, pressY, false, false)) return false;
        while (OverlayWorkhorse && OverlayWorkhorse->IsRunning() &&
               (OverlayWorkhorse->StampCount() < 1 || OverlayWorkhorse->PassPending()))
            std::this_thread::yield();
        return true;
    }
    // The click's release: what the benchmark times.
    void Release() { Tools()->Input().Release(pressX, pressY); }
    // The stroke undone, untimed: the map is as before, and no redo is kept.
    void TakeBack()
    {
        Undo()->Undo();
        Undo()->EmptyRedoStack();
    }

    ReleaseScene()
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
        if (!HeadlessIO() || !HeadlessIO()->ImportObject(path.c_str())) {
            error = "base.obj not imported";
            return;
        }
        object = HeadlessObjects()->GetCurrentObject();
        mesh = object ? object->GetMesh() : nullptr;
        if (!mesh || !mesh->materials || mesh->materials->Count() == 0) {
            error = "the figure has no mesh or material";
            return;
        }
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        map = maps->CreateMapSource();
        map->SetDimensions(kMapSize, kMapSize, 3);
        std::memset(map->GetPixels(), 128, MapBytes());
        for (int m = 0; m < mesh->materials->Count(); ++m)
            maps->AssignMapToMaterialChannel(mesh, map, mesh->materials->Get(m), "Color");
        if (!mesh->IsOctreeValid()) mesh->BuildOctree();

        // Front on, the figure's height filling the viewport: the combined
        // matrix has no perspective divide, so the screen extent scales with
        // 1 / zoom.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        const float* p = mesh->resolvedVertices.GetData();
        for (int v = 0; v < mesh->GetVertexCount(); ++v)
            for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[v * 3 + c]), hi[c] = std::max(hi[c], p[v * 3 + c]);
        viewport = TVX_GetViewportManager()->Viewport(0);
        viewport->Resize(0, 0, kWidth, kHeight);
        viewport->SetLookAtForLoadingOnly({(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f});
        float zoom = 1.0f;
        for (int pass = 0; pass < 2; ++pass) {
            viewport->SetZoomForLoadingOnly(zoom);
            viewport->SetupMatrix({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
            const float* m = viewport->CombinedMatrix;
            float y0 = 1e30f, y1 = -1e30f;
            for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                const float* q = p + size_t(v) * 3;
                const float sy = q[0] * m[1] + q[1] * m[5] + q[2] * m[9] + m[13];
                y0 = std::min(y0, sy), y1 = std::max(y1, sy);
            }
            zoom *= (y1 - y0) / kFigureHeight;
        }
        // The chest: 72% of the figure's height above its feet, on its middle line.
        const float* m = viewport->CombinedMatrix;
        const float chest[3] = {(lo[0] + hi[0]) * 0.5f, lo[1] + 0.72f * (hi[1] - lo[1]), hi[2]};
        pressX = chest[0] * m[0] + chest[1] * m[4] + chest[2] * m[8] + m[12];
        pressY = chest[0] * m[1] + chest[1] * m[5] + chest[2] * m[9] + m[13];

        // The Paint Brush, with the round shape the program uses when it has
        // no shape file, its diameter such that the disc is 5% of the viewport.
        brush = std::make_unique<TVX_ColorBrush>();
        Tools()->ChangeTool(nullptr, nullptr, brush.get());
        TVX_GetBrushShapeManager()->UseBuiltInRoundShape();
        const float radius = std::sqrt(0.05f * kWidth * kHeight / 3.14159265f);
        PaintBrushSize = radius / (kWidth * 0.5f);
        brush->primaryColor[0] = 0.8f, brush->primaryColor[1] = 0.1f, brush->primaryColor[2] = 0.2f;

        // One stroke untimed: the bytes it changes, the overlay it lays and
        // the polygons its flagging hands over; undone to the last byte.
        original.assign(map->GetPixels(), map->GetPixels() + MapBytes());
        if (!Press()) {
            error = "the press was refused";
            return;
        }
        Release();
        const unsigned char* after = map->GetPixels();
        for (size_t i = 0; i < original.size(); ++i) changedBytes += after[i] != original[i];
        for (unsigned char c : TVX_GetBrushShapeManager()->strokeOverlay.pixels) overlayPixels += c != 0;
        for (int i = 0; i < AffectedList::affectedPolygonCount; ++i) flagged.push_back(AffectedList::affectedPolygons[i].index);
        TakeBack();
        if (std::memcmp(map->GetPixels(), original.data(), MapBytes()) != 0) error = "the undo did not restore the map";
        if (changedBytes == 0) error = "the stroke changed nothing";
    }
    ~ReleaseScene()
    {
        if (App && brush) Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    }
};

ReleaseScene& TheScene()
{
    static ReleaseScene scene;
    return scene;
}

bool Ready(benchmark::State& state)
{
    const ReleaseScene& scene = TheScene();
    if (!scene.error.empty()) state.SkipWithError(scene.error.c_str());
    return scene.error.empty();
}

// A row's slots: 1, or with `everyProcessor` one per processor the program
// may run on. Read when the row runs: the rows are registered during static
// initialisation, possibly before OS has counted the processors.
int RowSlots(int64_t everyProcessor) { return everyProcessor != 0 ? OS.GetNumberOfCPUs() : 1; }

// Argument: 1 for a worker slot per processor, else 1 slot (the paint
// threads follow them).
void BM_StrokeRelease(benchmark::State& state)
{
    if (!Ready(state)) return;
    ReleaseScene& scene = TheScene();
    const int count = RowSlots(state.range(0));
    const BenchSlots slots(count);
    for (auto _ : state) {
        state.PauseTiming();
        scene.Press();
        state.ResumeTiming();
        scene.Release();
        state.PauseTiming();
        scene.TakeBack();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.changedBytes));
    state.counters["changed_MB"] = static_cast<double>(scene.changedBytes) / 1e6;
    state.counters["polygons"] = static_cast<double>(scene.flagged.size());
    state.counters["slots"] = count;
}
BENCHMARK(BM_StrokeRelease)->Arg(0)->Arg(1)->ArgName("per_processor")->Unit(benchmark::kMillisecond)->UseRealTime();

struct Aims {
    int slots = 0;                      // the all-slots side's slots
    double one = 0, all = 0, copy = 0;  // wall time, s
    double oneCpu = 0, allCpu = 0;      // processor time of all threads, s
} aims;

void BM_StrokeReleaseAims(benchmark::State& state)
{
    if (!Ready(state)) return;
    ReleaseScene& scene = TheScene();
    std::vector<unsigned char> from(scene.changedBytes, 1), to(scene.changedBytes, 0);
    const auto release = [&](int slots) {
        auto pool = std::make_shared<std::unique_ptr<BenchSlots>>();
        return SideInTurns{[&scene, pool, slots] {
                               *pool = std::make_unique<BenchSlots>(slots);
                               scene.Press();
                           },
                           [&scene] { scene.Release(); },
                           [&scene, pool] {
                               scene.TakeBack();
                               pool->reset();
                           }};
    };
    const SideInTurns copy{nullptr, [&] {
                               std::memcpy(to.data(), from.data(), from.size());
                               benchmark::ClobberMemory();
                           },
                           nullptr};
    const int all = RowSlots(1);
    for (auto _ : state) {
        const MediansOfSides medians = MediansInTurns({release(1), release(all), copy}, 9);
        aims = {all, medians.wall[0], medians.wall[1], medians.wall[2], medians.cpu[0], medians.cpu[1]};
    }
    state.counters["one_slot_ms"] = aims.one * 1e3;
    state.counters["all_slots_ms"] = aims.all * 1e3;
    state.counters["slots"] = all;
    state.counters["memcpy_ms"] = aims.copy * 1e3;
    state.counters["x_memcpy"] = aims.one / aims.copy;
    state.counters["speedup"] = aims.one / aims.all;
    state.counters["cpu_ratio"] = aims.allCpu / aims.oneCpu;
}
BENCHMARK(BM_StrokeReleaseAims)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The layer step's stroke record as the release builds it for this scene:
// the overlay of the untimed stroke, the press matrix, Replace in the brush
// colour, per-pixel facing fade against the view direction.
TVX_PaintStroke LayerStepStroke(int threads)
{
    ReleaseScene& scene = TheScene();
    TVX_PaintStroke stroke;
    const TVX_ByteImage& overlay = TVX_GetBrushShapeManager()->strokeOverlay;
    stroke.overlay = overlay.pixels.data();
    stroke.overlayWidth = overlay.width;
    stroke.overlayHeight = overlay.height;
    std::memcpy(stroke.viewMatrix, scene.viewport->CombinedMatrix, sizeof stroke.viewMatrix);
    scene.brush->GetBrushColor4(stroke.color);
    stroke.context.strength = scene.brush->GetStrength();
    stroke.viewDirection[0] = scene.viewport->ViewDirection.x;
    stroke.viewDirection[1] = scene.viewport->ViewDirection.y;
    stroke.viewDirection[2] = scene.viewport->ViewDirection.z;
    stroke.facing = TVX_PaintStroke::Facing::Fade;
    stroke.keepsTexelsWithoutAlpha = TVX_BlendTypeKeepsTexelsWithoutAlpha(stroke.blendType);
    stroke.threadCount = threads;
    return stroke;
}

// Argument 0: 1 for a paint thread per processor, else 1; argument 1: 1
// records the undo blocks.
void BM_LayerStep(benchmark::State& state)
{
    if (!Ready(state)) return;
    ReleaseScene& scene = TheScene();
    const int threads = RowSlots(state.range(0));
    const BenchSlots slots(threads);
    const TVX_PaintStroke stroke = LayerStepStroke(threads);
    for (auto _ : state) {
        TVX_Undo_Node_Paint undo;
        const TVX_PaintResult result =
            TVX_ApplyPaintToLayer(scene.mesh, scene.flagged, {scene.map, nullptr}, stroke, state.range(1) ? &undo : nullptr);
        benchmark::DoNotOptimize(result.status);
        state.PauseTiming();
        std::memcpy(scene.map->GetPixels(), scene.original.data(), scene.MapBytes());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.changedBytes));
    state.counters["threads"] = threads;
}
BENCHMARK(BM_LayerStep)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->ArgNames({"per_processor", "undo"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A picture of the viewport's size for the members that read one.
const std::vector<unsigned char>& ViewportPicture()
{
    static const std::vector<unsigned char> picture = [] {
        std::vector<unsigned char> p(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        return p;
    }();
    return picture;
}

// Arguments: the blend id and the window setting in hundredths (the radius).
void BM_BlendStroke(benchmark::State& state)
{
    if (!Ready(state)) return;
    ReleaseScene& scene = TheScene();
    TVX_PaintStroke stroke = LayerStepStroke(1);
    stroke.blendType = static_cast<int>(state.range(0));
    stroke.keepsTexelsWithoutAlpha = TVX_BlendTypeKeepsTexelsWithoutAlpha(stroke.blendType);
    stroke.brushImage = ViewportPicture().data();
    stroke.brushImageWidth = kWidth;
    stroke.brushImageHeight = kHeight;
    stroke.context.edgeThickness = stroke.context.neutralizeSampleRadius = static_cast<float>(state.range(1)) / 100.0f;
    stroke.context.strength = 0.7f;
    for (auto _ : state) {
        // A copy per stroke: its tables (the window sums) start empty, as a new stroke's do.
        const TVX_PaintStroke each = stroke;
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(scene.mesh, scene.flagged, {scene.map, nullptr}, each, nullptr);
        benchmark::DoNotOptimize(result.status);
        state.PauseTiming();
        std::memcpy(scene.map->GetPixels(), scene.original.data(), scene.MapBytes());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(scene.changedBytes));
}
BENCHMARK(BM_BlendStroke)
    ->Args({TVX_BLEND_REPLACE, 1})
    ->Args({TVX_BLEND_HUE_UP, 1})
    ->Args({TVX_BLEND_DESPECKLE, 1})
    ->Args({TVX_BLEND_EDGE_ENHANCE, 1})
    ->Args({TVX_BLEND_EDGE_ENHANCE, 10})
    ->Args({TVX_BLEND_NEUTRALIZE, 1})
    ->Args({TVX_BLEND_NEUTRALIZE, 10})
    ->Args({TVX_BLEND_NOISE, 1})
    ->ArgNames({"blend", "radius"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartHeadlessApplication("paint_stroke");
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const MachineSpeed before = MeasureMachineSpeed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const ReleaseScene& scene = TheScene();
    std::printf("\nThe click: the Paint Brush's release (TVX_ToolInput::Release -> TVX_TouchupBrush::FinalizePainting "
                "-> TVX_ApplyPaint), everything to the maps done and the undo recorded; the press and the undo "
                "between strokes untimed, the engine's buffers kept from an untimed first stroke, no OpenGL "
                "drawing.\n");
    if (scene.error.empty())
        std::printf("stroke: %zu overlay pixels (%.1f%% of the viewport), %zu polygons flagged, %zu bytes of the "
                    "map changed (%.1f MB)\n",
                    scene.overlayPixels, 100.0 * static_cast<double>(scene.overlayPixels) / (double(kWidth) * kHeight),
                    scene.flagged.size(), scene.changedBytes, static_cast<double>(scene.changedBytes) / 1e6);
    if (aims.copy > 0)
        std::printf("release, medians of 9 in turns: 1 slot %.2f ms, %d slots (one per processor) %.2f ms, anchor "
                    "(memcpy of the changed bytes) %.3f ms\n  1 slot %.1fx the anchor (aim: within 50x); %d slots "
                    "%.2fx faster than 1 (aim: at least 4x)\n",
                    aims.one * 1e3, aims.slots, aims.all * 1e3, aims.copy * 1e3, aims.one / aims.copy, aims.slots,
                    aims.one / aims.all);
    if (aims.oneCpu > 0)
        std::printf("  processor time of all threads (medians): 1 slot %.2f ms, %d slots %.2f ms (x%.2f of 1 slot's: "
                    "the work the threads add, and the load of others on shared cores)\n",
                    aims.oneCpu * 1e3, aims.slots, aims.allCpu * 1e3, aims.allCpu / aims.oneCpu);
    PrintMachineSpeed(before);
    PrintMachineSpeed(MeasureMachineSpeed());
    StopHeadlessApplication();
    return 0;
}
