// Sculpting must stay interactive on a big figure: a Bulge Chisel stroke on
// a 1,000,000-quad grid seen from the front, with the tool's defaults (a
// brush of 10% of the screen, strength 1, hardness 0.1, no post-smoothing,
// smart culling), no symmetry, pressed at the centre of the screen.
//
// The click: TVX_ToolInput::Press with the chisel, which runs the stroke's
// first dab (TVX_Chisel::OnMouse -> TVX_Brush_V4::OnMouse ->
// PerformIteration): the smart culler's pick and footprint, the vertex
// weights, the undo capture of the current morph
// (TVX_Chisel::RecordUndoOnce), the deformation into the morph and the
// shown positions, the normals of the touched polygons and vertices, the
// octree boxes and the display marks. A later dab is one
// TVX_ToolInput::Motion at the same point after the press. Left out
// (untimed): the release and the undo that puts the grid back between
// strokes; the drawing (headless).
//
// The anchor, in the same run: a plain loop on one thread that adds the
// dab's own deltas (taken from the same press or motion) to the same
// vertices' deltas and shown positions and recomputes their polygons' and
// their own normals, no bookkeeping.
//
// BM_ChiselClick: argument 1 for the press's first dab, 0 for a later dab;
// the dab on 1 worker slot, on all of them, and the anchor, in turns,
// medians of 9 rounds (the aims: the first dab within 4x the anchor, later
// dabs within 4x); the figures are printed at the end beside the machine's
// speed.
//
// For the breakdown: BM_ChiselDab, the dab's own work without the pointer
// input and the culling (a fixed footprint listed as the stroke base lists
// it, then the chisel's three steps), on a later dab and on the stroke's
// first dab (with the undo capture); BM_PlainDabLoop its anchor. And one
// Move Hammer drag step on a 100,000-vertex soft selection against a plain
// loop that takes the last step back and adds the new one to the same
// vertices, with the same normals work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/AffectedList.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_Chisels.h"
#include "sculpt/TVX_Deformers.h"
#include "sculpt/TVX_SculptValues.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolInput.h"
#include "tools/TVX_ToolManager.h"

#include "../support/ClickFigures.h"
#include "../support/GridScene.h"

namespace {

// A headless application with the grid as its one object, framed by the
// main viewport from the front, a current morph union, no symmetry, and the
// sculpting tools made by the tool manager.
struct Application : GridScene {
    Application() : GridScene("tarvix-bench-sculpt")
    {
        App->TabletPressureVariesStrength = false;
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        TVX_Hub()->MorphManager()->CreateNewMorph("Bench");
        TVX_Hub()->MorphManager()->CreateCurrentMorphForMeshIfNecessary(mesh);
        chisel = dynamic_cast<TVX_BulgeChisel*>(tools->GetToolByName("Bulge Chisel"));
        move = dynamic_cast<TVX_MoveInPlane*>(tools->GetToolByName("Move Hammer"));
        footprint = Footprint(0.1f);
    }
    // The vertices under a brush of 10% of the screen at its centre with the
    // falloff a soft tip gives: the chisel's footprint, listed as the stroke
    // base lists it; taken once, before any dab, so that every benchmark
    // works on the same vertices.
    std::vector<TVX_AffectedEntry> Footprint(float size) const
    {
        std::vector<TVX_AffectedEntry> listed;
        const float* m = viewport->CombinedMatrix;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            const float* p = mesh->resolvedVertices.Element(v);
            const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
            const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
            const float r = std::hypot(x, y) / size;
            if (r < 1.0f) listed.push_back({v, 1.0f - r * r});
        }
        return listed;
    }
    TVX_BulgeChisel* chisel = nullptr;
    TVX_MoveInPlane* move = nullptr;
    std::vector<TVX_AffectedEntry> footprint;
};

Application& TheApplication()
{
    static std::unique_ptr<Application> application = std::make_unique<Application>();
    return *application;
}

// The grid as the scene made it: the morph cleared, the shown positions,
// normals and octree made again (after a benchmark whose dabs are not
// undone).
void RestoreGrid(Application& application)
{
    TVX_Mesh* mesh = application.mesh;
    mesh->GetCurrentMorph()->Clear();
    mesh->ResolveMorphs(false);
    mesh->RecalculateNormals(false);
    mesh->InvalidateOctree();
    mesh->BuildOctree();
}

// ---- The click -------------------------------------------------------------------------

// The chisel current with the tool's defaults and smart culling (the
// program's default hidden-surface removal).
void MakeChiselCurrent(Application& application)
{
    SelectionBrushSize = 0.1f;
    DeformerStrength = 1.0f;
    DeformerHardness = 0.1f;
    PostSmoothStrength = 0.0f;
    application.tools->ChangeTool(nullptr, nullptr, application.chisel);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
}

// The stroke's press at the centre of the screen, its first dab.
void Press(Application& application)
{
    ++App->UndoActionGroup;
    application.tools->Input().Press(application.chisel, application.mesh, application.viewport, 0, 0.0f, 0.0f, false,
                                     false);
}
// A later dab: a motion to the same point.
void Motion(Application& application) { application.tools->Input().Motion(application.viewport, 0.0f, 0.0f); }
// The stroke released and undone: the grid as before the press, no redo kept.
void ReleaseAndTakeBack(Application& application)
{
    application.tools->Input().Release(0.0f, 0.0f);
    TVX_Hub()->UndoManager()->Undo();
    TVX_Hub()->UndoManager()->EmptyRedoStack();
}

// What one dab did, for the anchor to do again: the listed vertices, the
// change of each one's delta and shown position, and their polygons.
struct DabRecord {
    std::vector<int32_t> vertices;
    std::vector<float> deltas;      // 3 per vertex
    std::vector<float> moves;       // 3 per vertex
    std::vector<int32_t> polygons;  // around the vertices, once each
};

// The record of the press's dab (first) or of the motion's after it.
DabRecord RecordDab(Application& application, bool first)
{
    TVX_Mesh* mesh = application.mesh;
    MakeChiselCurrent(application);
    const auto copyOf = [](const float* data, size_t count) { return std::vector<float>(data, data + count); };
    const size_t floats = 3 * static_cast<size_t>(mesh->GetVertexCount());
    std::vector<float> deltas = copyOf(mesh->GetCurrentMorph()->GetPointerToExpandedArray(), floats);
    std::vector<float> shown = copyOf(mesh->resolvedVertices.data, floats);
    Press(application);
    if (!first) {
        deltas = copyOf(mesh->GetCurrentMorph()->GetPointerToExpandedArray(), floats);
        shown = copyOf(mesh->resolvedVertices.data, floats);
        Motion(application);
    }
    DabRecord record;
    const float* after = mesh->GetCurrentMorph()->GetPointerToExpandedArray();
    std::vector<char> seen(static_cast<size_t>(mesh->GetPolygonCount()), 0);
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const int v = AffectedList::affectedVertices[i].index;
        record.vertices.push_back(v);
        for (int a = 0; a < 3; ++a) {
            const size_t k = 3 * static_cast<size_t>(v) + static_cast<size_t>(a);
            record.deltas.push_back(after[k] - deltas[k]);
            record.moves.push_back(mesh->resolvedVertices.data[k] - shown[k]);
        }
        for (int k = 0; k < mesh->GetVertexPolygonCount(v); ++k) {
            const int q = mesh->GetVertexPolygons(v)[k];
            if (!seen[static_cast<size_t>(q)]) seen[static_cast<size_t>(q)] = 1, record.polygons.push_back(q);
        }
    }
    ReleaseAndTakeBack(application);
    return record;
}

// The anchor's one pass: the recorded changes added, the normals of the
// polygons, then of the vertices, recomputed; one thread.
void PlainDab(TVX_Mesh* mesh, const DabRecord& record)
{
    float* store = mesh->GetCurrentMorph()->GetPointerToExpandedArray();
    float* shown = mesh->resolvedVertices.data;
    for (size_t i = 0; i < record.vertices.size(); ++i) {
        const size_t k = 3 * static_cast<size_t>(record.vertices[i]);
        for (size_t a = 0; a < 3; ++a) store[k + a] += record.deltas[3 * i + a], shown[k + a] += record.moves[3 * i + a];
    }
    for (int q : record.polygons) mesh->RecalculatePolyNormal(q);
    for (int v : record.vertices) mesh->RecalculateVertexNormal(v);
    benchmark::DoNotOptimize(mesh->vertexNormals.data);
}

// What the anchor changes, kept to be put back between its passes.
struct PlainUndo {
    std::vector<float> deltas, shown, vertexNormals, polygonNormals;
    void Keep(TVX_Mesh* mesh, const DabRecord& record)
    {
        const float* store = mesh->GetCurrentMorph()->GetPointerToExpandedArray();
        deltas.clear(), shown.clear(), vertexNormals.clear(), polygonNormals.clear();
        for (int v : record.vertices)
            for (int a = 0; a < 3; ++a) {
                const size_t k = 3 * static_cast<size_t>(v) + static_cast<size_t>(a);
                deltas.push_back(store[k]), shown.push_back(mesh->resolvedVertices.data[k]);
                vertexNormals.push_back(mesh->vertexNormals.data[k]);
            }
        for (int q : record.polygons)
            for (int a = 0; a < 3; ++a) polygonNormals.push_back(mesh->polygonNormals.data[3 * static_cast<size_t>(q) + a]);
    }
    void PutBack(TVX_Mesh* mesh, const DabRecord& record) const
    {
        float* store = mesh->GetCurrentMorph()->GetPointerToExpandedArray();
        for (size_t i = 0; i < record.vertices.size(); ++i)
            for (size_t a = 0; a < 3; ++a) {
                const size_t k = 3 * static_cast<size_t>(record.vertices[i]) + a;
                store[k] = deltas[3 * i + a], mesh->resolvedVertices.data[k] = shown[3 * i + a];
                mesh->vertexNormals.data[k] = vertexNormals[3 * i + a];
            }
        for (size_t i = 0; i < record.polygons.size(); ++i)
            for (size_t a = 0; a < 3; ++a)
                mesh->polygonNormals.data[3 * static_cast<size_t>(record.polygons[i]) + a] = polygonNormals[3 * i + a];
    }
};

// The aims rows' figures, printed after the run: [0] a later dab, [1] the first.
struct ClickFigures {
    double oneSlot = 0.0, allSlots = 0.0, plain = 0.0;           // wall medians, seconds
    double oneSlotCpu = 0.0, allSlotsCpu = 0.0, plainCpu = 0.0;  // processor medians (all threads), seconds
    double best[3] = {};  // the best round of 1 slot, all slots and the anchor, seconds
    size_t affected = 0;
    int slots = 0;
};
ClickFigures clickFigures[2];

// Argument 0: 1 for the press's first dab, 0 for a later dab (a motion
// after the press). The dab on 1 slot, on all, and the anchor, in turns.
void BM_ChiselClick(benchmark::State& state)
{
    Application& application = TheApplication();
    TVX_Mesh* mesh = application.mesh;
    const bool first = state.range(0) != 0;
    const DabRecord record = RecordDab(application, first);
    if (record.vertices.size() < 1000) {
        state.SkipWithError("the brush found too few vertices: the grid is not as the scene made it");
        return;
    }
    MakeChiselCurrent(application);
    TThreadCruncher* all = ThreadCruncher;
    TThreadCruncher one(1);
    const auto dab = [&](TThreadCruncher* pool) {
        return SideInTurns{[&, pool] {
                               ThreadCruncher = pool;
                               if (!first) Press(application);
                           },
                           [&] {
                               if (first)
                                   Press(application);
                               else
                                   Motion(application);
                           },
                           [&] {
                               ReleaseAndTakeBack(application);
                               ThreadCruncher = all;
                           }};
    };
    PlainUndo kept;
    kept.Keep(mesh, record);
    const SideInTurns plain{nullptr, [&] { PlainDab(mesh, record); }, [&] { kept.PutBack(mesh, record); }};
    ClickFigures& figures = clickFigures[first ? 1 : 0];
    std::vector<ClickTimes> times;
    for (auto _ : state) times = RunSidesInTurns({dab(&one), dab(all), plain}, 9);
    figures.oneSlot = MedianOf(times[0].wall), figures.allSlots = MedianOf(times[1].wall), figures.plain = MedianOf(times[2].wall);
    figures.oneSlotCpu = MedianOf(times[0].cpu), figures.allSlotsCpu = MedianOf(times[1].cpu), figures.plainCpu = MedianOf(times[2].cpu);
    for (int side = 0; side < 3; ++side) figures.best[side] = *std::min_element(times[side].wall.begin(), times[side].wall.end());
    figures.affected = record.vertices.size();
    figures.slots = all->GetSlotCount();
    state.counters["affected"] = static_cast<double>(figures.affected);
    state.counters["one_slot_ms"] = figures.oneSlot * 1e3;
    state.counters["all_slots_ms"] = figures.allSlots * 1e3;
    state.counters["plain_ms"] = figures.plain * 1e3;
    state.counters["x_plain"] = figures.allSlots / figures.plain;
    state.counters["one_slot_x_plain"] = figures.oneSlot / figures.plain;
    state.counters["cpu_x_plain"] = figures.allSlotsCpu / figures.plainCpu;
}
BENCHMARK(BM_ChiselClick)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Dab(Application& application, const std::vector<TVX_AffectedEntry>& listed)
{
    AffectedList::Prepare(application.mesh);
    for (const TVX_AffectedEntry& e : listed) AffectedList::AddVertex(e.index, e.weight);
    application.chisel->PrepareMeshForIterationIteration(application.mesh);
    application.chisel->PerformIterationOnMesh(application.mesh);
    application.chisel->UpdateMeshAfterIteration(application.mesh);
}

// Argument 0: worker slots (0 = all the machine's); argument 1: 1 for the
// stroke's first dab (with the undo copy of the morph), 0 for a later dab.
void BM_ChiselDab(benchmark::State& state)
{
    Application& application = TheApplication();
    BenchSlots slots(static_cast<int>(state.range(0)));
    const bool first = state.range(1) != 0;
    SelectionBrushSize = 0.1f;
    DeformerStrength = 0.01f;
    PostSmoothStrength = 0.0f;
    application.tools->ChangeTool(nullptr, nullptr, application.chisel);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    const std::vector<TVX_AffectedEntry>& listed = application.footprint;
    TVX_SmartCuller* culler = TVX_GetCullingManager()->SmartCuller();
    application.chisel->BeforeFirstIteration();
    culler->ResetIterationCount();
    Dab(application, listed);
    for (auto _ : state) {
        if (first) {
            state.PauseTiming();
            application.chisel->BeforeFirstIteration();
            TVX_Hub()->UndoManager()->EmptyUndoStack();
            state.ResumeTiming();
        }
        Dab(application, listed);
        benchmark::DoNotOptimize(application.mesh->resolvedVertices.data);
    }
    state.counters["affected"] = static_cast<double>(listed.size());
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    TVX_Hub()->UndoManager()->EmptyUndoStack();
    RestoreGrid(application);
}
BENCHMARK(BM_ChiselDab)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same deltas (taken from a chisel dab) added to the same
// vertices' deltas and shown positions, their polygons' normals and their
// own normals recomputed, one thread, no bookkeeping.
void BM_PlainDabLoop(benchmark::State& state)
{
    Application& application = TheApplication();
    TVX_Mesh* mesh = application.mesh;
    const std::vector<TVX_AffectedEntry>& listed = application.footprint;
    std::vector<float> deltas(3 * listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        const float* n = mesh->vertexNormals.Element(listed[i].index);
        for (int a = 0; a < 3; ++a) deltas[3 * i + a] = 1e-4f * listed[i].weight * n[a];
    }
    std::vector<int32_t> polygons;
    std::vector<char> seen(static_cast<size_t>(mesh->GetPolygonCount()), 0);
    for (const TVX_AffectedEntry& e : listed)
        for (int k = 0; k < mesh->GetVertexPolygonCount(e.index); ++k) {
            const int q = mesh->GetVertexPolygons(e.index)[k];
            if (!seen[static_cast<size_t>(q)]) seen[static_cast<size_t>(q)] = 1, polygons.push_back(q);
        }
    TVX_Morph* morph = mesh->GetCurrentMorph();
    float* store = morph->GetPointerToExpandedArray();
    for (auto _ : state) {
        for (size_t i = 0; i < listed.size(); ++i) {
            float* p = mesh->resolvedVertices.Element(listed[i].index);
            float* d = store + 3 * static_cast<size_t>(listed[i].index);
            for (int a = 0; a < 3; ++a) d[a] += deltas[3 * i + a], p[a] += deltas[3 * i + a];
        }
        for (int q : polygons) mesh->RecalculatePolyNormal(q);
        for (const TVX_AffectedEntry& e : listed) mesh->RecalculateVertexNormal(e.index);
        benchmark::DoNotOptimize(mesh->vertexNormals.data);
    }
    state.counters["affected"] = static_cast<double>(listed.size());
    state.counters["dabs/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    RestoreGrid(application);
}
BENCHMARK(BM_PlainDabLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100,000 selected vertices around the grid's centre, weights falling off.
std::vector<int> SelectPatch(Application& application)
{
    TVX_Mesh* mesh = application.mesh;
    mesh->ClearSelection();
    std::vector<int> selected;
    const int half = 158;  // a 317 x 317 block: 100,489 vertices
    for (int y = kGridSide / 2 - half; y <= kGridSide / 2 + half; ++y)
        for (int x = kGridSide / 2 - half; x <= kGridSide / 2 + half; ++x) {
            const int v = y * kGridSide + x;
            mesh->SetVSelect(v, 1.0f - 0.9f * std::hypot(float(x - kGridSide / 2), float(y - kGridSide / 2)) / (1.5f * half));
            selected.push_back(v);
        }
    mesh->OnSelectionChanged();
    return selected;
}

// One Move Hammer motion step during a drag (take-back, the per-vertex
// loop, the step applied, the selection's normals).
void BM_DragStep(benchmark::State& state)
{
    Application& application = TheApplication();
    BenchSlots slots(static_cast<int>(state.range(0)));
    const std::vector<int> selected = SelectPatch(application);
    TVX_ToolManager* tools = application.tools;
    tools->ChangeTool(nullptr, nullptr, application.move);
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
    tools->Input().Press(application.move, application.mesh, application.viewport, 0, 0.0f, 0.0f, false, false);
    float y = 0.0f;
    for (auto _ : state) {
        y = y > 0.2f ? 0.0f : y + 0.01f;
        tools->Input().Motion(application.viewport, 0.5f * y, y);
    }
    tools->Input().Release(0.5f * y, y);
    state.counters["selected"] = static_cast<double>(selected.size());
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    TVX_Hub()->UndoManager()->EmptyUndoStack();
}
BENCHMARK(BM_DragStep)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the last step taken back and the new one added to the same
// vertices' shown positions, then their polygons' and their own normals.
void BM_PlainDragLoop(benchmark::State& state)
{
    Application& application = TheApplication();
    TVX_Mesh* mesh = application.mesh;
    const std::vector<int> selected = SelectPatch(application);
    std::vector<float> weights(selected.size()), last(3 * selected.size(), 0.0f);
    for (size_t i = 0; i < selected.size(); ++i) weights[i] = mesh->GetResolvedVSelect(selected[i]);
    float y = 0.0f;
    for (auto _ : state) {
        y = y > 0.2f ? 0.0f : y + 0.01f;
        const float move[3] = {0.25f * y, 0.5f * y, 0.0f};
        for (size_t i = 0; i < selected.size(); ++i) {
            float* p = mesh->resolvedVertices.Element(selected[i]);
            for (int a = 0; a < 3; ++a) {
                const float d = weights[i] * move[a];
                p[a] += d - last[3 * i + a];
                last[3 * i + a] = d;
            }
        }
        mesh->RecalculateSelectedNormals();
        benchmark::DoNotOptimize(mesh->vertexNormals.data);
    }
    state.counters["selected"] = static_cast<double>(selected.size());
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainDragLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return ClickBenchmarkMain(argc, argv, [] {
        if (clickFigures[0].plain > 0 || clickFigures[1].plain > 0) {
            std::printf("\nThe click: a Bulge Chisel press (TVX_ToolInput::Press -> TVX_Chisel::OnMouse -> "
                        "TVX_Brush_V4::PerformIteration), its defaults (size 10%%, strength 1, hardness 0.1, no "
                        "post-smoothing, smart culling): the footprint, the undo capture of the morph, the deformation, "
                        "the normals, the octree boxes and display marks of the stroke's first dab included; a later "
                        "dab is a TVX_ToolInput::Motion after the press; the release and the undo between strokes and "
                        "the drawing left out.\n");
            const char* names[2] = {"later dab", "first dab (the press)"};
            for (int first = 1; first >= 0; --first) {
                const ClickFigures& f = clickFigures[first];
                if (f.plain <= 0) continue;
                std::printf("%s: %zu vertices; medians of 9 in turns: 1 slot %.3f ms, %d slots %.3f ms, anchor (the same "
                            "deltas and normals, plain loop, one thread) %.3f ms\n  %d slots %.1fx the anchor (aim: "
                            "within 4x); 1 slot %.1fx; processor time of all threads %.1fx the anchor's\n",
                            names[first], f.affected, f.oneSlot * 1e3, f.slots, f.allSlots * 1e3, f.plain * 1e3, f.slots,
                            f.allSlots / f.plain, f.oneSlot / f.plain, f.allSlotsCpu / f.plainCpu);
                std::printf("  best rounds: 1 slot %.3f ms, %d slots %.3f ms, anchor %.3f ms (%d slots %.1fx, 1 slot %.1fx)\n",
                            f.best[0] * 1e3, f.slots, f.best[1] * 1e3, f.best[2] * 1e3, f.slots, f.best[1] / f.best[2],
                            f.best[0] / f.best[2]);
            }
        }
    });
}
