// Character files: the tree reader with its layout and the import's line
// reader. A tree that was read prints back as the input itself, followed at
// most by the braces of blocks the input left open, and reading that print
// again prints it unchanged; the import's pass either reads to the end or
// stops with the reader's error.
#include "FuzzSupport.h"
#include "core/KZMErrors.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2Parser.h"
#include "mesh/TKZMPolyMesh.h"

namespace tarvix_fuzz::cr2 {

class CountingSink : public TVX_CR2MorphSink {
public:
    void OnActor(const std::string&) override {}
    void OnMorph(TVX_CR2Morph& morph) override { TARVIX_FUZZ_CHECK(!morph.deltas.empty()); }
};

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto tree = ImportCR2TreeFromText(text, true);
        if (tree) {
            std::string printed;
            TARVIX_FUZZ_CHECK(PrintCR2TreeKeepingLayout(printed, *tree));
            TARVIX_FUZZ_CHECK(printed.compare(0, text.size(), text) == 0);
            auto again = ImportCR2TreeFromText(printed, true);
            TARVIX_FUZZ_CHECK(again);
            std::string reprinted;
            TARVIX_FUZZ_CHECK(PrintCR2TreeKeepingLayout(reprinted, *again));
            TARVIX_FUZZ_CHECK(reprinted == printed);
        }
    } catch (const KZMException&) {
        // A brace outside the outermost block, or nesting past the limit.
    }
    try {
        auto merged = ImportCR2TreeFromText(text, false);
        (void)merged;
    } catch (const KZMException&) {
    }
    try {
        TVX_CR2Parser parser(TVX_CR2Parser::FromText{text});
        parser.PrePass();
        TKZMPolyMesh mesh;
        CountingSink sink;
        TVX_ReadCR2Character(parser, mesh, "/base/", true, &sink);
    } catch (const KZMException&) {
        // A "}" without its "{".
    }
    return 0;
}

}  // namespace tarvix_fuzz::cr2

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::cr2::Run(data, size); }
#endif
