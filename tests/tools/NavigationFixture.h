#pragma once
// The tool manager's application with a navigation history, the main
// viewport 400 x 300 pixels looking along -z at the origin with a zoom of 2,
// a hand-driven clock, and scene objects built from mesh specs.

#include <cmath>
#include <memory>

#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMTimer.h"
#include "render/TVX_NavigationManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/kinds/TVX_TransformTools.h"

struct NavigationTools : ToolsTest {
    static inline float now = 100.0f;  // seconds on the hand-driven clock
    static float Clock() { return now; }

    void SetUp() override
    {
        ToolsTest::SetUp();
        KZMSetTimeSource(Clock);
        if (!TVX_GetNavigationManager()) history = std::make_unique<TVX_NavigationManager>();
        viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, 400, 300);
        viewport->SetLookAtForLoadingOnly({0.0f, 0.0f, 0.0f});
        viewport->SetZoomForLoadingOnly(2.0f);
        viewport->SetupMatrix({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
        App->AutoCentre = false;
        App->ContinuousZoom = false;
        OS.SetAltHeld(false);
        OS.SetShiftHeld(false);
    }
    void TearDown() override
    {
        KZMSetTimeSource(nullptr);
        OS.SetAltHeld(false);
        history.reset();
        ToolsTest::TearDown();
    }
    TVX_NavigationManager* History() const { return TVX_GetNavigationManager(); }

    // A new object of the object manager whose mesh is built from `spec`.
    TVX_Object* AddObject(const MeshSpec& spec)
    {
        TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        TVX_Mesh* mesh = object->GetMesh();
        BuildMesh(*mesh, spec);
        mesh->ResolveMorphs(false);
        mesh->RecalculateNormals(false);
        mesh->CalculateBounds();
        mesh->BuildOctree();
        return object;
    }

    // The camera as plain numbers, for exact comparisons.
    struct Camera {
        TVX_Vector3 lookAt;
        float zoom;
        float rotation[16];
    };
    Camera Shot(const TVX_Viewport* v) const
    {
        Camera c{v->GetLookAt(), v->Zoom, {}};
        std::copy(v->RotationMatrix, v->RotationMatrix + 16, c.rotation);
        return c;
    }
    static void ExpectSame(const Camera& a, const Camera& b)
    {
        EXPECT_EQ(a.lookAt.x, b.lookAt.x);
        EXPECT_EQ(a.lookAt.y, b.lookAt.y);
        EXPECT_EQ(a.lookAt.z, b.lookAt.z);
        EXPECT_EQ(a.zoom, b.zoom);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(a.rotation[i], b.rotation[i]) << "element " << i;
    }

    std::unique_ptr<TVX_NavigationManager> history;
    TVX_Viewport* viewport = nullptr;
};

// A rotation by `degrees` about y (axis 0 of the tools: a horizontal drag)
// or z (axis 2), written from the formulas.
inline void ExpectRotation(const float* m, int axis, double degrees, float tolerance = 1e-5f)
{
    const double a = degrees * M_PI / 180.0;
    float expected[16] = {};
    expected[15] = 1.0f;
    const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
    if (axis == 0) expected[0] = c, expected[2] = -s, expected[8] = s, expected[10] = c, expected[5] = 1.0f;
    if (axis == 1) expected[5] = c, expected[6] = -s, expected[9] = s, expected[10] = c, expected[0] = 1.0f;
    if (axis == 2) expected[0] = c, expected[1] = -s, expected[4] = s, expected[5] = c, expected[10] = 1.0f;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], tolerance) << "element " << i;
}
