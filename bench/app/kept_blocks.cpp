// Freed blocks kept for the next request of about their size (KZMMemory.h):
// what they gain in clicks a user makes, against the same clicks with
// keeping turned off (KZMKeepFreedBlocks(false)) in the same run, the sides
// in turns (MachineSpeed.h), medians of the rounds: wall time, the
// processor time of every thread and the page faults the click took (which
// a machine busy with other work does not change), and the ratios of none
// kept to kept. The
// blocks are worth their lock and their code only where a click gains 10%
// or more.
//
// The clicks, each OK of the OBJ import panel with its default options as
// bench_obj_read times it (ImportClick.h), in a headless application:
// - "after New Project": into the empty scene New Project (answered Yes)
//   left, which gave every kept block back: only what the click frees and
//   takes again itself can be reused;
// - "beside a figure": the same figure imported a second time, into the
//   scene of the first import (untimed), whose freed blocks are kept.
// Figures: the base figure of ../shared/data (19,158 vertices) and, with
// --quads, the generated figure of 1,000,000 quads (QuadFigure.h).
//
//   bench_kept_blocks [--quads] [rounds]      (rounds: 15 unless given)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "core/KZMCoreHooks.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "io/TVX_IOManager.h"
#include "../support/HeadlessApp.h"
#include "../support/ImportClick.h"
#include "../support/MachineSpeed.h"
#include "../support/QuadFigure.h"
#include "../support/YesBackend.h"

namespace kept_blocks {

bool Exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size > 0;
}

bool failed = false;

void Import(const std::string& path)
{
    TVX_IOManager* io = HeadlessIO();
    if (!io || !ClickImportOK(path.c_str(), [&] { return io->ImportObject(path.c_str()); })) failed = true;
}

long PageFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// New Project, answered Yes: the scene emptied and the memory given back.
void NewProject()
{
    HeadlessIO()->NewProject();
    KZMProcessEvents();
}

// The sides of one click: kept blocks on, then off; each round's page
// faults into `faults` (one list per side).
std::vector<SideInTurns> Sides(const std::string& path, bool beside, std::vector<std::vector<double>>& faults)
{
    std::vector<SideInTurns> sides;
    faults.assign(2, {});
    for (const bool keep : {true, false})
        sides.push_back({[=] {
                             KZMKeepFreedBlocks(keep);
                             NewProject();
                             if (beside) Import(path);
                         },
                         [=, &faults] {
                             const long before = PageFaults();
                             Import(path);
                             faults[keep ? 0 : 1].push_back(static_cast<double>(PageFaults() - before));
                         },
                         {}});
    return sides;
}

}  // namespace kept_blocks

int main(int argc, char** argv)
{
    bool quads = false;
    int rounds = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quads")
            quads = true;
        else
            rounds = std::max(1, std::atoi(argv[i]));
    }
    StartHeadlessApplication("kept_blocks");
    InstallHeadlessImportFinish();
    static YesBackend yes;
    TOS_SetBackend(&yes);

    struct Figure {
        const char* label;
        std::string path;
    };
    std::vector<Figure> figures;
    const std::string base = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    if (kept_blocks::Exists(base)) figures.push_back({"base figure", base});
    const std::string generated = quads ? WriteQuadFigure(KZMPrivateTempFolder()) : std::string();
    if (!generated.empty()) figures.push_back({"1M quads", generated});

    const MachineSpeed before = MeasureMachineSpeed();
    std::printf("Freed blocks kept (64 KiB to 64 MiB, 64 MiB in all) against none kept: File > Import, OK of the\n"
                "OBJ panel (the import and what OK runs after it), the sides in turns, medians of %d rounds.\n"
                "Processor time counts every thread.\n\n",
                rounds);
    std::printf("  %-32s %9s %9s %9s %9s %8s %8s %7s %7s %7s\n", "click", "kept ms", "none ms", "kept cpu",
                "none cpu", "kept pf", "none pf", "wall", "cpu", "faults");
    double best = 0;
    for (const Figure& figure : figures)
        for (const bool beside : {false, true}) {
            std::vector<std::vector<double>> faults;
            const MediansOfSides medians = MediansInTurns(kept_blocks::Sides(figure.path, beside, faults), rounds);
            const double keptFaults = machine_speed::Median(faults[0]), noneFaults = machine_speed::Median(faults[1]);
            const double wall = medians.wall[1] / medians.wall[0], cpu = medians.cpu[1] / medians.cpu[0];
            best = std::max(best, wall);
            const std::string label = std::string(figure.label) + (beside ? ", beside a figure" : ", after New Project");
            std::printf("  %-32s %9.2f %9.2f %9.2f %9.2f %8.0f %8.0f %6.2fx %6.2fx %6.2fx\n", label.c_str(),
                        medians.wall[0] * 1e3, medians.wall[1] * 1e3, medians.cpu[0] * 1e3, medians.cpu[1] * 1e3,
                        keptFaults, noneFaults, wall, cpu, keptFaults > 0 ? noneFaults / keptFaults : 0.0);
        }
    std::printf("  (pf: page faults of the click; the last three columns: none kept against kept)\n");
    std::printf("\n  the best gain: none kept takes x%.2f the wall time of kept (kept blocks earn their place from "
                "x1.10)\n",
                best);
    if (kept_blocks::failed) std::printf("  a figure was not imported: the figures above are not of the clicks\n");
    PrintMachineSpeed(before, "before");
    PrintMachineSpeed(MeasureMachineSpeed(), "after");
    KZMKeepFreedBlocks(true);
    kept_blocks::NewProject();
    if (!generated.empty()) {
        std::remove(generated.c_str());
        std::remove((KZMPrivateTempFolder() + "figure.mtl").c_str());
    }
    TOS_SetBackend(nullptr);
    StopHeadlessApplication();
    KZMRemovePrivateTempFolder();
    return kept_blocks::failed ? 1 : 0;
}
