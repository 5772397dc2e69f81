/*
 * Builds the input for tests of character reading and export, together with the results to expect
 * from it. The generators write mesh, character text and images from the same numbers they keep as
 * expected values, so a test can load the one and compare it with the other. Expected morphs are
 * sparse maps from vertex to delta without zero entries, the form in which Moved reports a loaded
 * mesh. The helper classes change global state, such as the message handlers, the main path and
 * the pager, and undo it in their destructors, so they must live as long as the code under test.
 */
#include "IOTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "io/TKZMCR2TreeNode.h"
#include "io/TVX_CR2Export.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"

namespace {

void LoadObjFile(TKZMPolyMesh& mesh, const std::string& path)
{
    LoadObjData(path.c_str(), &mesh, false, false, false, false);
    // As the scene mesh's build does.
    mesh.ResolveGroupVertexMaps();
}

}  // namespace

void LoadObjText(TKZMPolyMesh& mesh, const std::string& objText)
{
    // The folder is local to this call, so the mesh must not need the file after the return.
    TempFolder folder;
    LoadObjFile(mesh, folder.Write("mesh.obj", objText));
}

// Ends in a slash, so callers append relative paths directly.
std::string FixtureRuntime() { return std::string(TARVIX_TEST_DATA) + "/io/Runtime/"; }

// The extension is given without its dot: "cr2" leads to Fixture.cr2.
std::string FixtureCharacter(const char* extension)
{
    return FixtureRuntime() + "Libraries/Character/Fixture/Fixture." + extension;
}

std::string FixtureGeometry() { return FixtureRuntime() + "Geometries/Fixture/fixture.obj"; }

std::string CopyFixtureLibrary(const TempFolder& folder)
{
    // Without the recursive option only the files directly in Runtime would be copied, not its
    // subfolders. Existing files are not overwritten, so a second copy into the same folder
    // throws.
    std::filesystem::copy(FixtureRuntime(), folder.Path("Runtime"), std::filesystem::copy_options::recursive);
    return folder.Path("Runtime/Libraries/Character/Fixture/Fixture.cr2");
}

void LoadFixtureFigure(TKZMPolyMesh& mesh) { LoadObjFile(mesh, FixtureGeometry()); }

RecordedMessages::RecordedMessages()
{
    // The handlers hold a pointer to this object, which therefore has to stay where it is until
    // the destructor takes them out.
    OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(text); });
    OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
}

RecordedMessages::~RecordedMessages()
{
    // The handlers are cleared, not set back to earlier ones, so recorders must not be nested: the
    // end of the inner one would silence the outer.
    OS.AssignOnPrintMessage(nullptr);
    OS.AssignOnWarningMessage(nullptr);
}

// The old main path is read in the initializer list, before the body replaces it.
InstallationWithIcon::InstallationWithIcon() : previous(OS.GetMainPath())
{
    folder.Write("Data/Tarvix-Icon-91-91.PNG", IconBytes());
    OS.SetMainPath(folder.Root());
}

// A destructor's body runs before the members are destroyed, so the main path is set back while
// the folder still exists.
InstallationWithIcon::~InstallationWithIcon() { OS.SetMainPath(previous); }

ScopedPager::ScopedPager() { KZMVirtualMemory_InitializeWithoutWriter(); }

// Objects declared after the pager in the same scope are destroyed before this cleanup runs.
ScopedPager::~ScopedPager() { KZMVirtualMemory_Cleanup(); }

// Returns the first morph in queue order whose name matches, or null if there is none.
TVX_Morph* FindMorph(TVX_Mesh& mesh, const std::string& name)
{
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements)
        if (name == morph->GetName()) return morph;
    return nullptr;
}

std::map<int, std::vector<float>> Moved(TVX_Mesh& mesh, TVX_Morph& morph)
{
    std::map<int, std::vector<float>> moved;
    const std::vector<float> deltas = TVX_MorphDeltas(mesh, morph);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        // The deltas are dense, three floats per vertex, so vertex 5 starts at element 15.
        // Vertices that don't move are left out of the result.
        const float* d = &deltas[static_cast<size_t>(v) * 3];
        if (d[0] != 0 || d[1] != 0 || d[2] != 0) moved[v] = {d[0], d[1], d[2]};
    }
    return moved;
}

// Morphs that are not read-only are absent from the map, not listed as false. Of several with one
// name, the last in the queue counts.
std::map<std::string, bool> ReadOnlyMorphsInMemory(TVX_Mesh& mesh)
{
    std::map<std::string, bool> residence;
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements)
        if (morph->IsReadOnly()) residence[morph->GetName()] = morph->IsInMainMemory();
    return residence;
}

// Builds a grid of columns x rows vertices cut into bands of rows, one band per part. The spec
// needs at least two columns and two rows, since the texture coordinates divide by one less, and
// at least one part.
GeneratedCharacter MakeGeneratedCharacter(const TempFolder& folder, const GeneratedCharacterSpec& spec)
{
    GeneratedCharacter made;
    const int columns = spec.columns, rows = spec.rows;
    // Quad rows are shared out evenly: 10 rows of vertices make 9 rows of quads, and 3 parts start
    // at 0, 3 and 6 and end at 3, 6 and 9. One part's end is the next one's start, so neighbours
    // share a row of vertices.
    auto firstRow = [&](int part) { return part * (rows - 1) / spec.parts; };
    auto endRow = [&](int part) { return (part + 1) * (rows - 1) / spec.parts; };
    auto number = [](double value, int decimals) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return std::string(text);
    };

    std::string obj = "# generated figure\n";
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const std::string xyz[3] = {number(c * 0.1, 4), number(r * 0.1, 4),
                                        number(0.05 * ((r * 3 + c * 5) % 7), 4)};
            obj += "v " + xyz[0] + " " + xyz[1] + " " + xyz[2] + "\n";
            // Parsed back from the printed text, so the expected position includes the rounding to
            // four decimals that a reader of the file meets.
            for (const std::string& coordinate : xyz)
                made.positions.push_back(std::strtof(coordinate.c_str(), nullptr));
        }
    // One texture coordinate per vertex, in vertex order, so that a face can use the same index
    // for both.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            obj += "vt " + number(static_cast<double>(c) / (columns - 1), 6) + " " +
                   number(static_cast<double>(r) / (rows - 1), 6) + "\n";
    for (int p = 0; p < spec.parts; ++p) {
        obj += "usemtl skin" + std::to_string(p % 2) + "\ng part" + std::to_string(p) + "\n";
        for (int r = firstRow(p); r < endRow(p); ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                // With 4 columns, r = 1 and c = 2 give a = 6 and the corners 6, 7, 11, 10. The
                // file counts from 1 and gets 7/7 8/8 12/12 11/11, while the expected corners stay
                // zero-based.
                const int a = r * columns + c;
                const std::vector<int> corners = {a, a + 1, a + columns + 1, a + columns};
                obj += "f";
                for (int corner : corners) obj += " " + std::to_string(corner + 1) + "/" + std::to_string(corner + 1);
                obj += "\n";
                made.corners.push_back(corners);
                made.partOfPolygon.push_back(p);
            }
    }
    folder.Write("Runtime/Geometries/Generated/generated.obj", obj);

    // The text has two sections, each opened by a figureResFile line: the first declares the
    // actors, the second repeats them with their channels.
    std::string cr2 = "{\nversion\n\t{\n\tnumber 4.01\n\t}\n";
    cr2 += "figureResFile \":Runtime:Geometries:Generated:generated.obj\"\n";
    cr2 += "actor BODY:1\n\t{\n\tstorageOffset 0 0 0\n\t}\n";
    for (int p = 0; p < spec.parts; ++p)
        cr2 += "actor part" + std::to_string(p) + ":1\n\t{\n\tstorageOffset 0 0 0\n\t}\n";
    cr2 += "figureResFile \":Runtime:Geometries:Generated:generated.obj\"\n";
    cr2 += "actor BODY:1\n\t{\n\tname BODY\n\tchannels\n\t\t{\n";
    // Dial d drives channels 2d and 2d + 1, so 6 joined channels need PBM0 to PBM2.
    for (int d = 0; d < spec.joined / 2; ++d)
        cr2 += "\t\tvalueParm PBM" + std::to_string(d) + "\n\t\t\t{\n\t\t\tname PBM" + std::to_string(d) +
               "\n\t\t\tinitValue 0\n\t\t\t}\n";
    cr2 += "\t\t}\n\t}\n";
    // The joined dials' channels by dial, in file order: (deltas by vertex, weight).
    std::map<std::string, std::vector<std::pair<std::map<int, std::vector<float>>, float>>> dials;
    for (int p = 0; p < spec.parts; ++p) {
        cr2 += "actor part" + std::to_string(p) + ":1\n\t{\n\tname part" + std::to_string(p) + "\n\tchannels\n\t\t{\n";
        // Both end rows count, so a shared row appears in both parts' records: rows 3 to 6 with 4
        // columns make 16 vertices.
        const int count = (endRow(p) - firstRow(p) + 1) * columns;
        // Channels are dealt out to the parts in turn: with 3 parts, part 1 gets channels 1, 4, 7
        // and so on.
        for (int channel = p; channel < spec.channels; channel += spec.parts) {
            const std::string name = "morph" + std::to_string(channel);
            cr2 += "\t\ttargetGeom " + name + "\n\t\t\t{\n\t\t\tname " + name + "\n\t\t\tinitValue 0\n";
            const bool joined = channel < spec.joined;
            const std::string dial = "PBM" + std::to_string(channel / 2);
            const float weight = channel % 2 ? -0.5f : 1.0f;
            if (joined)
                cr2 += "\t\t\tvalueOpDeltaAdd\n\t\t\t\tFigure 1\n\t\t\t\tBODY:1\n\t\t\t\t" + dial +
                       "\n\t\t\tdeltaAddDelta " + number(weight, 6) + "\n";
            cr2 += "\t\t\tindexes " + std::to_string(count) + "\n\t\t\tnumbDeltas " + std::to_string(count) +
                   "\n\t\t\tdeltas\n\t\t\t\t{\n";
            std::map<int, std::vector<float>> deltas;
            for (int i = 0; i < count; ++i) {
                // The third component is never zero, so each record moves its vertex. Channel 1 at
                // i = 2 gives 0.003, -0.004 and 0.001.
                const std::string d[3] = {number(0.001 * ((i + channel) % 7), 8),
                                          number(-0.002 * ((i * 3 + channel) % 5), 8),
                                          number(0.0005 * (channel + 1), 8)};
                cr2 += "\t\t\t\td " + std::to_string(i) + " " + d[0] + " " + d[1] + " " + d[2] + "\n";
                std::vector<float> value;
                for (const std::string& text : d) value.push_back(std::strtof(text.c_str(), nullptr));
                // A seam vertex is the earlier part's: the later one's records of it are passed over.
                const bool seam = p > 0 && i < columns;
                // Record i counts from the part's first row. With 4 columns and a first row of 3,
                // i = 5 is vertex 17, and i = 0 to 3 are the seam vertices 12 to 15.
                if (!seam && (value[0] != 0 || value[1] != 0 || value[2] != 0))
                    deltas[firstRow(p) * columns + i] = value;
            }
            cr2 += "\t\t\t\t}\n\t\t\t}\n";
            if (joined)
                dials[dial].emplace_back(deltas, weight);
            else
                made.morphs[name] = deltas;
        }
        cr2 += "\t\t}\n\t}\n";
    }
    for (const auto& [dial, records] : dials) {
        // A dial with a single record gets no expected morph.
        if (records.size() < 2) continue;
        std::vector<float> out(made.positions.size(), 0.0f);
        auto length = [](const float* d) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); };
        for (const auto& [deltas, weight] : records)
            for (const auto& [v, d] : deltas) {
                const float scaled[3] = {d[0] * weight, d[1] * weight, d[2] * weight};
                float* target = &out[static_cast<size_t>(v) * 3];
                // Where two records move one vertex, the longer weighted delta wins and they are
                // not added; on a tie the earlier stays. With one part, channels 0 and 1 give
                // vertex 0 (0, 0, 0.0005) and (-0.0005, 0.001, -0.0005), so the second is kept.
                // With more parts the pair falls on different parts and no vertex has two records.
                if (length(scaled) > length(target)) std::copy(scaled, scaled + 3, target);
            }
        std::map<int, std::vector<float>>& joined = made.morphs[dial];
        for (size_t v = 0; v * 3 < out.size(); ++v)
            if (out[v * 3] != 0 || out[v * 3 + 1] != 0 || out[v * 3 + 2] != 0)
                joined[static_cast<int>(v)] = {out[v * 3], out[v * 3 + 1], out[v * 3 + 2]};
    }

    made.mapWidth = columns - 1;
    made.mapHeight = rows - 1;
    const char* files[] = {"skin0.png", "skin1.png", "bump.png"};
    for (int f = 0; f < 3; ++f) {
        std::vector<unsigned char> pixels(static_cast<size_t>(made.mapWidth) * made.mapHeight * 3);
        // The cast keeps the value modulo 256: i = 10 in file 1 gives 471, stored as 215. The file
        // number shifts the pattern, so the three images differ.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + f * 101);
        const std::string path = folder.Path(std::string("Runtime/Textures/Generated/") + files[f]);
        // An empty file first makes sure the path and its folders exist when the image is saved
        // over it.
        folder.Write(std::string("Runtime/Textures/Generated/") + files[f], "");
        KZMSaveImageFile(path.c_str(), pixels.data(), made.mapWidth, made.mapHeight, 3);
        made.mapPixels[files[f]] = pixels;
    }
    cr2 += "figure\n\t{\n\tname Figure 1\n\troot BODY:1\n";
    for (int m = 0; m < 2; ++m) {
        // Only skin0 has a bump map. For skin1 the text says NO_MAP and the expected name is
        // empty.
        const std::string texture = files[m], bump = m == 0 ? files[2] : "";
        cr2 += "\tmaterial skin" + std::to_string(m) +
               "\n\t\t{\n\t\tKdColor 0.8 0.6 0.5 1\n\t\ttextureMap \":Runtime:Textures:Generated:" + texture +
               "\"\n\t\t\t0 0\n\t\tbumpMap " +
               (bump.empty() ? std::string("NO_MAP") : ":Runtime:Textures:Generated:" + bump) + "\n\t\t}\n";
        made.materialMaps.emplace_back(texture, bump);
    }
    cr2 += "\t}\n}\n";
    made.cr2 = folder.Write("Runtime/Libraries/Character/Generated/Generated.cr2", cr2);
    return made;
}

// Composes the character text in memory from the base mesh and its target files. The text names
// base.obj by its full path, so the mesh is not copied.
RealFigureCharacter MakeRealFigureCharacter()
{
    const std::string data = std::string(TARVIX_SHARED_DATA) + "/makehuman/";
    // The parts and their vertices, from the OBJ text itself.
    std::map<std::string, std::set<int>> parts;
    // The map sorts parts by name, so this list keeps the order in which the groups first appear.
    // A group that is opened again is not listed twice.
    std::vector<std::string> order;
    {
        std::ifstream obj(data + "base.obj");
        std::string line, current = "default";
        while (std::getline(obj, line)) {
            if (line.rfind("g ", 0) == 0) {
                current = line.substr(2);
                if (!parts.count(current)) order.push_back(current);
                parts[current];
            } else if (line.rfind("f ", 0) == 0) {
                std::istringstream corners(line.substr(2));
                // stoi stops at the first slash, so "17/4/9" gives 17, stored as the zero-based
                // 16.
                for (std::string corner; corners >> corner;) parts[current].insert(std::stoi(corner) - 1);
            }
        }
    }
    // The targets: vertex -> delta, in file order.
    std::map<std::string, std::map<int, std::vector<float>>> targets;
    // The directory is read in no fixed order, but the map sorts the targets by file name without
    // extension, which keeps the text the same from run to run.
    for (const auto& entry : std::filesystem::directory_iterator(data + "targets")) {
        std::ifstream file(entry.path());
        auto& deltas = targets[entry.path().stem().string()];
        for (std::string line; std::getline(file, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            int v = 0;
            std::vector<float> d(3);
            fields >> v >> d[0] >> d[1] >> d[2];
            deltas[v] = d;
        }
    }
    std::ostringstream cr2;
    // BODY first in both sections, as the host writes it (the figure also
    // has a part named "body").
    cr2 << "{\nversion\n{\nnumber 4.01\n}\nfigureResFile " << data << "base.obj\nactor BODY:1\n{\n}\n";
    for (const std::string& part : order) cr2 << "actor " << part << ":1\n{\n}\n";
    cr2 << "figureResFile " << data << "base.obj\nactor BODY:1\n{\nchannels\n{\n}\n}\n";
    for (const std::string& part : order) {
        // The set is sorted, and a vertex's place in it is the index its records use: in a part of
        // vertices 4, 9 and 12, a delta for vertex 9 is written as "d 1".
        const std::vector<int> local(parts[part].begin(), parts[part].end());
        cr2 << "actor " << part << ":1\n{\nchannels\n{\n";
        for (const auto& [name, deltas] : targets) {
            // The records are collected apart because their count has to stand before them in the
            // text.
            std::ostringstream lines;
            int moved = 0;
            for (size_t i = 0; i < local.size(); ++i)
                if (auto found = deltas.find(local[i]); found != deltas.end()) {
                    char text[128];
                    std::snprintf(text, sizeof text, "d %zu %.8f %.8f %.8f\n", i, found->second[0], found->second[1],
                                  found->second[2]);
                    lines << text;
                    ++moved;
                }
            // A target that touches no vertex of this part gets no channel in its actor.
            if (moved == 0) continue;
            // Each part's channel names the same dial on BODY, which ties the pieces of one target
            // together. indexes counts the records that follow, numbDeltas all vertices of the
            // part.
            cr2 << "targetGeom " << name << "\n{\nvalueOpDeltaAdd\nFigure 1\nBODY:1\n" << name
                << "\ndeltaAddDelta 1.0\nindexes " << moved << "\nnumbDeltas " << local.size() << "\ndeltas\n{\n"
                << lines.str() << "}\n}\n";
        }
        cr2 << "}\n}\n";
    }
    cr2 << "figure\n{\nname Figure 1\nroot BODY:1\n}\n}\n";
    RealFigureCharacter human;
    human.text = cr2.str();
    // These are the values as read from the target files, while the text has them rounded to eight
    // decimals. A target with only zero deltas gets no entry.
    for (const auto& [name, deltas] : targets)
        for (const auto& [v, d] : deltas)
            if (d[0] != 0 || d[1] != 0 || d[2] != 0) human.targets[name][v] = d;
    std::ifstream obj(data + "base.obj");
    // The space after the v keeps vt and vn lines out of the count.
    for (std::string line; std::getline(obj, line);) human.vertexCount += line.rfind("v ", 0) == 0;
    return human;
}

// Counts braces that come first on their line after blanks or tabs; braces further along are
// ignored. The result is 0 for balanced text and positive when blocks are left open. Closing
// braces before the first opening one don't count.
int CharacterBlocksOpenAtTheEnd(const std::string& text)
{
    int depth = 0;
    bool opened = false;
    for (size_t start = 0; start < text.size();) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = text.size();
        const size_t first = text.find_first_not_of(" \t", start);
        // On a blank line the search runs on into a later line or finds nothing; both give a
        // position not below stop, so the line is passed over. The empty line seen between \r and
        // \n drops out the same way.
        if (first < stop && text[first] == '{') {
            ++depth;
            opened = true;
        } else if (first < stop && text[first] == '}' && opened) {
            --depth;
        }
        start = stop + 1;
    }
    return depth;
}

std::string PrintCR2Tree(const TKZMCR2TreeNode& root)
{
    std::string text;
    // A failed print marks the test as failed but doesn't stop it, and the caller still gets
    // whatever text there is.
    EXPECT_TRUE(PrintCR2TreeKeepingLayout(text, root));
    return text;
}

int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search goes on one character after each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string GoldenFile(const std::string& name) { return std::string(TARVIX_TEST_DATA) + "/io/golden/" + name; }
