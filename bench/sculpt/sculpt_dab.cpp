// Sculpting must stay interactive on a big figure. One chisel dab of a 10%
// brush on a 1,000,000-quad grid (the deformation into the morph, the
// normals of the touched polygons, the octree boxes and display, and on the
// stroke's first dab the undo copy of the morph) on one worker slot and on
// all of them, against a plain loop in the same run that adds the same
// deltas to the same vertices and recomputes their polygons' and their own
// normals. And one Move Hammer drag step on a 100,000-vertex soft selection
// against a plain loop that takes the last step back and adds the new one to
// the same vertices, with the same normals work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_MorphManager.h"
#include "app/TVX_ObjectManager.h"
#include "app/TVX_UndoManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/TThreadCruncher.h"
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
#include "tools/TVX_CullingManager.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/TVX_SmartCuller.h"
#include "tools/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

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

BENCHMARK_MAIN();
