#pragma once
// The scene of the sculpting and selection benchmarks: a headless
// application whose one object is a 1,000,000-quad grid (1001 x 1001
// vertices over 0..1, a gentle wave in depth so that normals vary), with its
// octree, framed by the main viewport (1000 x 1000 pixels) from the front,
// symmetry off, the tool and sculpting hooks installed and the tools made by
// the tool manager. And a worker pool of a chosen size for one benchmark.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchSlots.h"
#include "app/TVX_Application.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

constexpr int kGridSide = 1001;  // vertices per side: 1000 x 1000 quads

// A grid of side x side vertices over 0..1 into `mesh`, flat or with the
// wave in depth, with normals and its vertex-to-polygon table.
inline void BuildGrid(TVX_Mesh& mesh, int side, bool wavy)
{
    const int quads = side - 1;
    mesh.Create(side * side, side * side, side * side, quads * quads);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            float* p = mesh.baseVertices.Element(y * side + x);
            p[0] = static_cast<float>(x) / quads;
            p[1] = static_cast<float>(y) / quads;
            p[2] = wavy ? 0.05f * std::sin(6.0f * p[0]) * std::cos(5.0f * p[1]) : 0.0f;
        }
    for (int y = 0; y < quads; ++y)
        for (int x = 0; x < quads; ++x) {
            TKZMPolygon& polygon = mesh.GetPolygon(y * quads + x);
            polygon.SetCount(4);
            const int c = y * side + x;
            const int corners[4] = {c, c + 1, c + side + 1, c + side};
            for (int k = 0; k < 4; ++k) polygon.points[k].v = polygon.points[k].vt = corners[k];
        }
    mesh.AfterRawBuild();
    mesh.ResolveMorphs(false);
    mesh.RecalculateNormals(false);
    mesh.EnsureVertexPolygons();
}

// The grid fills a 1000 x 1000 viewport seen from the front.
inline void FrameGrid(TVX_Viewport& viewport)
{
    viewport.Resize(0, 0, 1000, 1000);
    viewport.SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
    viewport.SetZoomForLoadingOnly(0.5f);
    viewport.SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
}

struct GridScene {
    // `name` names the installation folder in the temporary folder.
    explicit GridScene(const std::string& name) : install(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::create_directories(install / "Data");
        std::ofstream(install / "Data" / "anchor.dat") << "anchor";
        OS.SetMainPath(install.string() + "/");
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        TVX_InstallToolHooks();
        TVX_InstallSculptingServices();
        viewports = std::make_unique<TVX_ViewportManager>();
        new TVX_Application("Tarvix");
        App->Initialize();
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        BuildGrid(*mesh, kGridSide, true);
        mesh->BuildOctree();
        viewport = viewports->Viewport(0);
        FrameGrid(*viewport);
        TVX_GetSymmetryManager()->UseSymmetry = false;
        tools = App->GetWorkerManager()->ToolManager();
    }
    std::filesystem::path install;
    std::unique_ptr<TVX_ViewportManager> viewports;
    TVX_Object* object = nullptr;      // owned by the object manager
    TVX_Mesh* mesh = nullptr;          // the grid, owned by its object
    TVX_Viewport* viewport = nullptr;  // the main viewport
    TVX_ToolManager* tools = nullptr;
};
