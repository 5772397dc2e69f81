#pragma once
// A scene for the viewport and renderer tests: objects with meshes built in
// code, handed to the render floor through its object-queue hook, and a
// software render setup looking at them.

#include <memory>
#include <vector>

#include "core/KZMEvent.h"
#include "core/KZMCoreHooks.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Object.h"

struct RenderScene : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        TVX_Render_AssignObjectQueue([this](int) {
            std::vector<TVX_Object*> queue;
            for (auto& object : objects) queue.push_back(object.get());
            return queue;
        });
        KZMEvents_AssignOnPushEvent([this](KZMEvent* event) {
            commands.push_back(event->GetCommand());
            return true;
        });
    }
    void TearDown() override
    {
        objects.clear();
        SceneTest::TearDown();
    }

    // A new object whose mesh is built from `spec`, with normals.
    TVX_Object* AddObject(const MeshSpec& spec)
    {
        objects.push_back(std::make_unique<TVX_Object>());
        TVX_Object* object = objects.back().get();
        auto* mesh = new TVX_Mesh(object);
        BuildMesh(*mesh, spec);
        mesh->RecalculateNormals(false);
        object->SetMesh(mesh);
        return object;
    }

    // A viewport of width x height pixels looking along -z at the unit
    // square [0, 1] x [0, 1] of the z = 0 plane, which fills it exactly.
    static void LookAtUnitSquare(TVX_Viewport& viewport, int width, int height)
    {
        viewport.Resize(0, 0, width, height);
        viewport.SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport.SetZoomForLoadingOnly(0.5f);
        viewport.SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    }

    std::vector<std::unique_ptr<TVX_Object>> objects;
    std::vector<int> commands;  // ids of the commands pushed
};

// A quad from (x0, y0) to (x1, y1) at height z, counter-clockwise seen from
// +z, appended to `spec` with texture corners 0..1.
inline void AddQuad(MeshSpec& spec, float x0, float y0, float x1, float y1, float z)
{
    const int base = static_cast<int>(spec.positions.size() / 3);
    spec.positions.insert(spec.positions.end(), {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z});
    const int textureBase = static_cast<int>(spec.textureVertices.size() / 2);
    spec.textureVertices.insert(spec.textureVertices.end(), {0, 0, 1, 0, 1, 1, 0, 1});
    spec.polygons.push_back({base, base + 1, base + 2, base + 3});
    spec.textureCorners.push_back({textureBase, textureBase + 1, textureBase + 2, textureBase + 3});
}
