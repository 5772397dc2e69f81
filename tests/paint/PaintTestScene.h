#pragma once
// The paint tests' scene: the headless application of the tool tests with a
// 4 x 4 quad sheet over the unit square filling the main viewport. Material
// 0 paints its Color map; material 1 (the right-hand column of quads) has
// only a Glossy map, which no paint switch makes relevant.

#include <memory>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"

struct PaintSheet {
    // Builds the sheet as a new object and frames it in viewport 0 of `viewports`.
    void Build(TVX_ViewportManager& viewports, int viewportWidth = 400, int viewportHeight = 400)
    {
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetName("%s", "Sheet");
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        BuildGridMesh(*mesh, 4, 4);
        for (int y = 0; y < 4; ++y) mesh->GetPolygon(y * 4 + 3).material = 1;
        mesh->materials = std::make_unique<TKZMMaterialList>();
        for (const char* name : {"Skin", "Glossy only"}) {
            auto* material = new TKZMMaterial;
            material->SetName("%s", name);
            mesh->materials->AddItem(material);
        }
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        colour = maps->CreateMapSource();
        colour->SetDimensions(16, 16, 3);
        glossy = maps->CreateMapSource();
        glossy->SetDimensions(16, 16, 3);
        maps->AssignMapToMaterialChannel(mesh, colour, mesh->materials->Get(0), "Color");
        maps->AssignMapToMaterialChannel(mesh, glossy, mesh->materials->Get(1), "Glossy");
        colourBinding = maps->GetMapFromSource(mesh, colour, false);
        glossyBinding = maps->GetMapFromSource(mesh, glossy, false);
        mesh->RecalculateNormals(false);
        mesh->BuildOctree();
        viewport = viewports.Viewport(0);
        viewport->Resize(0, 0, viewportWidth, viewportHeight);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(0.6f);
        viewport->SetupMatrix({0, 0, 0}, {1, 1, 0});
    }
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Viewport* viewport = nullptr;
    TKZMMaterialMapSource* colour = nullptr;
    TKZMMaterialMapSource* glossy = nullptr;
    TKZMMaterialMap* colourBinding = nullptr;
    TKZMMaterialMap* glossyBinding = nullptr;
};
