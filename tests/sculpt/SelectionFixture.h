#pragma once
// The sculpting fixture with two grid objects for the selection tools: "A",
// a 4 x 4 grid of unit quads in z = 0 centred on the origin (vertex (i, j)
// is 5 j + i, quad (i, j) is 4 j + i), and "B", the same grid moved to
// z = -10 behind it. Hidden-surface removal is off unless a test turns it on.

#include <string>
#include <vector>

#include "app/managers/TVX_SelectionManager.h"
#include "sculpt/SculptFixture.h"
#include "sculpt/TVX_SelectionTools.h"

// A text the program hands back, empty for none.
inline std::string SelectionText(const char* text) { return text ? text : ""; }

struct SelectionTest : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        SelectionHotViewHintShown = true;
        a = AddNamedObject("A", 0.0f);
        b = AddNamedObject("B", -10.0f);
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        App->SetSelectionType(eSelectionType_Vertices);
    }
    void TearDown() override
    {
        App->SetSelectionType(eSelectionType_Vertices);
        Tools()->MirrorX = Tools()->MirrorY = false;
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
        SculptTest::TearDown();
    }
    TVX_Mesh* AddNamedObject(const char* name, float z)
    {
        MeshSpec spec = GridSpec(4, 4);
        for (size_t i = 0; i < spec.positions.size(); i += 3) {
            spec.positions[i] -= 2.0f;
            spec.positions[i + 1] -= 2.0f;
            spec.positions[i + 2] = z;
        }
        TVX_Object* object = AddObject(spec);
        object->SetName("%s", name);
        return object->GetMesh();
    }
    static std::vector<float> Values(const TVX_Mesh* mesh)
    {
        const float* w = mesh->resolvedVertexSelection.data;
        return std::vector<float>(w, w + mesh->GetVertexCount());
    }
    static std::vector<float> PolygonValues(const TVX_Mesh* mesh)
    {
        std::vector<float> out;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) out.push_back(mesh->GetResolvedPSelect(p));
        return out;
    }
    static void SetValues(TVX_Mesh* mesh, const std::vector<float>& values)
    {
        std::copy(values.begin(), values.end(), mesh->resolvedVertexSelection.data);
        mesh->OnSelectionChanged();
    }
    // The screen position of a vertex through the viewport's combined matrix.
    void ScreenOf(const TVX_Mesh* mesh, int vertex, float& x, float& y) const
    {
        const float* p = mesh->resolvedVertices.Element(vertex);
        const float* m = viewport->CombinedMatrix;
        x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    }
    TVX_SelectionManager* Selections() const { return TVX_Hub()->SelectionManager(); }

    TVX_Mesh* a = nullptr;
    TVX_Mesh* b = nullptr;
};
