// The first run of one of bench_obj_read's anchors in a clean process: built
// once per anchor (OBJ_ANCHOR_NAME, OBJ_ANCHOR_READ) into a program that
// links that reader and the C++ runtime and nothing else, so the peak
// resident memory it prints is the reader's, not that of a benchmark program
// holding the application, Google Benchmark and the other readers. Started
// by bench_obj_read as "<program> --cold=<name> <file>"; prints what
// RunColdChild prints, and exits with 1 when the file did not parse, so the
// run is not counted.
#include <cstdlib>

#include "../../support/ColdRun.h"
#include "ObjAnchorReads.h"

namespace {

std::string anchorPath;
const void* volatile anchorKept = nullptr;

}  // namespace

int main(int argc, char** argv)
{
    const std::map<std::string, ColdOperation> operations = {
        {OBJ_ANCHOR_NAME,
         {[](const std::vector<std::string>& arguments) { anchorPath = arguments.empty() ? "" : arguments[0]; },
          [] {
              const void* kept = nullptr;
              if (!OBJ_ANCHOR_READ(anchorPath, kept)) std::exit(1);
              anchorKept = kept;
          }}}};
    return RunColdChild(argc, argv, operations) ? 0 : 1;
}
