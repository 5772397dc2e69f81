// Character files: the tree reader with its layout and the import's line
// reader. A tree that was read prints back as the input itself, followed at
// most by the braces of blocks the input left open, and reading that print
// again prints it unchanged; the import's pass either reads to the end or
// stops with the reader's error. The write-back's edits (groups linked to
// actors, a BODY dial and a morph's channels injected, the joints rigged to a
// moved figure, the materials updated) then run on the tree: what they print
// reads back as a tree that prints the same bytes again.
#include "FuzzSupport.h"
#include "core/KZMErrors.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2AutoRig.h"
#include "io/TVX_CR2Parser.h"
#include "io/TVX_CR2WriteBack.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"

namespace tarvix_fuzz::cr2 {

class CountingSink : public TVX_CR2MorphSink {
public:
    void OnActor(const std::string&) override {}
    void OnMorph(TVX_CR2Morph& morph) override { TARVIX_FUZZ_CHECK(!morph.deltas.empty()); }
};

// The figure the edits work on (the tests' fixture figure: three parts
// sharing seams, a face in two groups, two materials), its current shape
// moved and scaled away from its base so the rigging changes joints; and a
// morph moving every vertex. Made once.
struct Figure {
    TKZMPolyMesh mesh;
    std::vector<float> deltas;
};

Figure& TheFigure()
{
    static Figure figure;
    static const bool made = [] {
        static const char kObj[] =
            "v -1 0 0\nv 1 0 0\nv -1 1 0\nv 1 1 0\nv -1 2 0\nv 1 2 0\nv -1 3 0\nv 1 3 0\nv 0 3.8 0\n"
            "v 0 0 1\nv 1 3.4 0\nv -1 3.4 0\nvt 0 0\nvt 1 0\nvt 0 1\nusemtl skin\ng hip\nf 1/1 2/2 4/3 3/1\n"
            "f 1/1 10/2 2/3\ng chest\nf 3/1 4/2 6/3 5/1\ng chest head\nf 5/1 6/2 8/3 7/1\nusemtl Eyes\ng head\n"
            "f 7/1 8/2 11/3 9/1 12/2\n";
        const std::string path =
            WriteScratchFile("figure.obj", reinterpret_cast<const uint8_t*>(kObj), sizeof kObj - 1);
        TARVIX_FUZZ_CHECK(LoadObjData(path.c_str(), &figure.mesh, false, false, false, false));
        figure.mesh.ResolveGroupVertexMaps();
        const int count = figure.mesh.GetVertexCount();
        figure.deltas.resize(static_cast<size_t>(count) * 3);
        for (int v = 0; v < count; ++v)
            for (int a = 0; a < 3; ++a) {
                figure.mesh.resolvedVertices.Element(v)[a] = figure.mesh.baseVertices.Element(v)[a] * 1.25f + 0.5f;
                figure.deltas[static_cast<size_t>(v) * 3 + a] = 0.125f * static_cast<float>(a + 1);
            }
        return true;
    }();
    (void)made;
    return figure;
}

// The write-back's edits on a tree read with its layout; its print must read
// again and print the same.
void EditAndPrintAgain(TKZMCR2TreeNode& tree)
{
    Figure& figure = TheFigure();
    TVX_LinkGroupsToActors(figure.mesh, tree);
    TVX_CR2FigureNames names;
    if (TVX_ReadFigureNames(tree, names) && TVX_AddBodyDial(tree, "Fuzz"))
        TVX_InjectMorphChannels(figure.mesh, figure.deltas.data(), "Fuzz", names);
    AutoRigCR2File(figure.mesh, tree);
    TVX_UpdateCR2Materials(tree, figure.mesh);
    for (int g = 0; g < figure.mesh.groups->Count(); ++g) figure.mesh.groups->GetGroup(g)->characterNode = nullptr;
    std::string printed;
    TARVIX_FUZZ_CHECK(PrintCR2TreeKeepingLayout(printed, tree));
    std::unique_ptr<TKZMCR2TreeNode> again;
    try {
        again = ImportCR2TreeFromText(printed, true);
    } catch (const KZMException&) {
        TARVIX_FUZZ_CHECK(again && "the edited character reads again");
    }
    TARVIX_FUZZ_CHECK(again);
    std::string reprinted;
    TARVIX_FUZZ_CHECK(PrintCR2TreeKeepingLayout(reprinted, *again));
    TARVIX_FUZZ_CHECK(reprinted == printed);
}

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
            EditAndPrintAgain(*tree);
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
