// A tool change must cost no more for the hidden legacy front end. Each
// iteration switches tools 100 times, back and forth between two selection
// tools and two deformation tools, on the headless application of the
// sculpting benchmarks (its million-quad grid current), and after each switch runs what the program runs before the next
// frame: the command queue drained through the command handlers and the
// widget root's layout and content passes of a frame (nothing is drawn).
//   BM_SwitchTools/0: no legacy front end (the root holds nothing);
//   BM_SwitchTools/1: the legacy front end built on the root, every tool
//     given an icon (as an installation that draws them), so the refresh
//     commands a switch queues rebuild its mode buttons and tool node.
// The rows report the time "per switch"; the difference between them is what the
// front end adds (aim: under 2 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/memory/KZMMemory.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"

#include "../support/GridScene.h"

namespace {

struct Application {
    Application()
    {
        TGui_AssignWindowSize([] { return 1600; }, [] { return 1200; });
        TGui_AssignFullWindowMode([] { return true; });
        TVX_InitializeEvents();
        scene = std::make_unique<GridScene>("tarvix-bench-legacy");
        auto* pixels = static_cast<unsigned char*>(KZMalloc(20 * 20 * 3));
        icon = std::make_unique<TVX_GL_Texture>(pixels, 20, 20, false);
        for (TVX_ToolList* list : {scene->tools->selectionTools, scene->tools->deformationTools, scene->tools->paintTools,
                                   scene->tools->utilityTools, scene->tools->navigationTools})
            for (int i = 0; i < list->Count(); ++i)
                if (TVX_Tool* tool = (*list)[i]; tool && !tool->iconImage) tool->iconImage = icon.get();
    }
    std::unique_ptr<GridScene> scene;
    std::unique_ptr<TVX_GL_Texture> icon;  // every tool's stand-in icon
};

Application& TheApplication()
{
    static std::unique_ptr<Application> application = std::make_unique<Application>();
    return *application;
}

void BM_SwitchTools(benchmark::State& state)
{
    Application& app = TheApplication();
    TVX_ToolManager* tools = app.scene->tools;
    auto root = std::make_unique<TGui_Master>(nullptr);
    root->Reshape(1600, 1200);
    std::unique_ptr<TVX_LegacyFrontEnd> frontEnd;
    if (state.range(0)) {
        TVX_InstallLegacyFrontEnd();
        frontEnd = std::make_unique<TVX_LegacyFrontEnd>(root.get());
    }
    // Tools 0 and 1 of the selection and the deformation lists, in turn.
    const std::pair<TVX_ToolList*, int> order[] = {{tools->selectionTools, 0},
                                                  {tools->deformationTools, 0},
                                                  {tools->selectionTools, 1},
                                                  {tools->deformationTools, 1}};
    KZMProcessEvents();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i, ++n) {
            const auto& [list, index] = order[n % 4];
            tools->ChangeTool(app.scene->mesh, list, index);
            KZMProcessEvents();
            // The next frame's passes over the root, without drawing.
            root->UpdateSizeAll(root.get(), 0);
            root->UpdateSize_SecondPass_All(root.get(), 0);
            root->UpdatePositionAll(root.get(), 0, 0, 0);
            root->UpdateContents(root.get());
        }
    }
    state.counters["per switch"] = benchmark::Counter(static_cast<double>(state.iterations()) * 100,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The front end's hooks find no front end from now on.
    frontEnd.reset();
    root.reset();
}
BENCHMARK(BM_SwitchTools)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
