/*
 * Registers the viewport and navigation managers for the application's manager slots and gives the
 * renderer callbacks that ask the application for what it needs. ViewportSlot owns one viewport
 * manager and forwards the lifecycle and service calls to it. The renderer's lambdas capture
 * nothing: they look up the hub, a manager or App when they run, and do nothing or return a
 * fallback while their target is missing.
 */
#include "render/TVX_InstallRenderHooks.h"

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/TVX_ManagerSlots.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "mesh/TVX_MeshRoot.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_SubDDisplacement.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_SceneHooks.h"

namespace {

// The viewport manager as the hub holds it: a manager of the lifecycle and
// the viewport services the application's managers call.
class ViewportSlot final : public virtual TVX_Manager, public TVX_ViewportServices {
public:
    TVX_ViewportManager& Viewports() { return viewports; }

    void UseDefaultSettings() override { viewports.UseDefaultSettings(); }
    void OnIdle() override { viewports.OnIdle(); }

    TVX_Viewport* GetViewport(int index) override { return viewports.Viewport(index); }
    TVX_Viewport* CurrentViewport() override { return viewports.CurrentViewport(); }
    void OnAllViewportsChanged() override { viewports.OnAllViewportsChanged(); }
    bool DoesChannelInvalidateSubDRender(const char* channel) override
    {
        return TVX_ViewportManager::DoesChannelInvalidateSubDRender(channel);
    }
    void InitializeAfterMainWindowCreated() override { viewports.InitializeAfterMainWindowCreated(); }
    bool IsViewMoving() override { return viewports.IsNavigating != 0; }
    // The manager keeps this state as a number: any nonzero value reads back as moving, and
    // setting it here stores 1 or 0, replacing whatever was there.
    void SetViewMoving(bool moving) override { viewports.IsNavigating = moving ? 1 : 0; }
    void SetFlashSelection() override { viewports.SetFlashSelection(); }
    void ClearFlashSelection() override { viewports.ClearFlashSelection(); }
    void SetFlashLayerColors() override { viewports.SetFlashLayerColors(); }
    void ProcessAutoViewports() override { viewports.ProcessAutoViewports(); }
    int GetSpecialDisplayMode() override { return viewports.GetSpecialDisplayMode(); }
    void SetSpecialDisplayMode(int mode) override { viewports.SetSpecialDisplayMode(mode); }
    // (x, y) are pixels of the viewport, top-left origin.
    bool GetClosestPolygonAndMesh(TVX_Viewport* viewport, int x, int y, TVX_MeshRoot*& mesh, int& polygon) override
    {
        if (!viewport) return false;
        float fx = 0.0f, fy = 0.0f;
        // The pick below works on the converted position, not on the pixels, so the conversion has
        // to come first and needs a real viewport.
        viewport->Get_fx_and_fy(x, y, fx, fy);
        return viewports.GetClosestPolygonAndMesh(viewport, mesh, polygon, fx, fy, nullptr, nullptr, false, true,
                                                  nullptr);
    }

private:
    TVX_ViewportManager viewports;
};

// Null while there is no hub, or when the hub has no map manager to give; the callbacks below test
// the result before using it.
TVX_MapManager* Maps()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->MapManager() : nullptr;
}

}  // namespace

void TVX_InstallRenderHooks()
{
    // The factory hands over two pointers into one allocation: the slot itself, and the viewport
    // manager that is a member of it. The second is valid only as long as the slot lives and must
    // not be deleted on its own.
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Viewport, [] {
        auto* slot = new ViewportSlot;
        return TVX_ManagerMade{slot, &slot->Viewports()};
    });
    TVX_RegisterManagerFactory(TVX_ManagerSlot::Navigation, TVX_MakeManager<TVX_NavigationManager>);
    // The displacement and bump maps shown on the subdivision level of a mesh being validated.
    TVX_AssignBakeCurrentSubD(BakeCurrentSubDWithBumpAndDisplacementMaps);
    TVX_Render_AssignOnFullSurfaceChanged([] {
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    });
    // Without an object manager the scale is 1, which leaves anything multiplied by it unchanged.
    TVX_Render_AssignSceneScale([] {
        TVX_ObjectManager* objects = TVX_Objects();
        return objects ? objects->SceneScale : 1.0f;
    });
    TVX_Render_AssignOnMapTopologyChanged([] {
        if (TVX_MapManager* maps = Maps()) maps->OnMapTopologyChanged();
    });
    TVX_Render_AssignResolveMapLayers([] {
        if (TVX_MapManager* maps = Maps()) maps->ResolveMapLayers();
    });
    // Two things can be missing, the map manager and its layer group; in either case there is
    // nothing to invalidate.
    TVX_Render_AssignInvalidateAllPaintLayers([] {
        TVX_MapManager* maps = Maps();
        if (TVX_MapLayerGroup* group = maps ? maps->GetMapLayerGroup() : nullptr) group->InvalidateAllLayers();
    });
    // The colours live in the application object; before it exists the
    // renderer keeps its own pair.
    static float startColors[2][3] = {{0.9f, 0.9f, 0.97f}, {0.97f, 0.97f, 1.0f}};
    // Index 1 picks the second colour and any other value the first. The caller receives a pointer
    // to the live floats, not a copy. The fallback pair is static so that the pointer outlives
    // this call and the lambda can reach it without a capture. A pointer obtained before App
    // exists keeps showing the fallback, so ask again rather than store it.
    TVX_Render_AssignBackgroundColors([](int which) -> float* {
        if (!App) return startColors[which == 1 ? 1 : 0];
        return which == 1 ? App->BackgroundColor2b : App->BackgroundColor1b;
    });
    TVX_Render_AssignFrameCounter([] { return App ? static_cast<int>(App->FrameCounter) : 0; });
    TVX_Render_AssignPostRedisplay(TVX_CallPostRedisplay);
    // Answers false until both the hub and its render manager exist.
    TVX_Render_AssignQuickRenderDoubleSided([] {
        TVX_WorkerManager* hub = TVX_Hub();
        TVX_RenderManager* render = hub ? hub->RenderManager() : nullptr;
        return render && render->RenderDoubleSided;
    });
}
