// Every fuzz harness's seed corpus and every input that ever showed a fault
// (fuzz/corpus/<harness>/ and fuzz/regressions/<harness>/) run through the
// harness's own entry, in the ordinary test build and under the sanitizers,
// so a fixed fault stays fixed. A harness stops the process when a reader
// breaks one of its properties; the sanitizer build adds memory and
// undefined-behaviour checks. The harness sources are compiled into this
// program, each in its own namespace.
#define TARVIX_FUZZ_REPLAY
#include "../../fuzz/character_fuzz.cpp"
#include "../../fuzz/cr2_fuzz.cpp"
#include "../../fuzz/gzip_fuzz.cpp"
#include "../../fuzz/hotkeys_fuzz.cpp"
#include "../../fuzz/image_fuzz.cpp"
#include "../../fuzz/language_fuzz.cpp"
#include "../../fuzz/layer_tree_fuzz.cpp"
#include "../../fuzz/map_block_fuzz.cpp"
#include "../../fuzz/mtl_fuzz.cpp"
#include "../../fuzz/obj_fuzz.cpp"
#include "../../fuzz/presets_fuzz.cpp"
#include "../../fuzz/project_fuzz.cpp"
#include "../../fuzz/set_files_fuzz.cpp"
#include "../../fuzz/settings_fuzz.cpp"
#include "../../fuzz/tga_fuzz.cpp"
#include "../../fuzz/text_arrays_fuzz.cpp"
#include "../../fuzz/viewport_fuzz.cpp"
#include "../../fuzz/wad_fuzz.cpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Harness {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

// Test names and failure lines show the harness by name.
void PrintTo(const Harness& harness, std::ostream* out) { *out << harness.name; }

const Harness kHarnesses[] = {
    {"character", tarvix_fuzz::character::Run},
    {"cr2", tarvix_fuzz::cr2::Run},
    {"gzip", tarvix_fuzz::gzip::Run},
    {"hotkeys", tarvix_fuzz::hotkeys::Run},
    {"image", tarvix_fuzz::image::Run},
    {"language", tarvix_fuzz::language::Run},
    {"layer_tree", tarvix_fuzz::layer_tree::Run},
    {"map_block", tarvix_fuzz::map_block::Run},
    {"mtl", tarvix_fuzz::mtl::Run},
    {"obj", tarvix_fuzz::obj::Run},
    {"presets", tarvix_fuzz::presets::Run},
    {"project", tarvix_fuzz::project::Run},
    {"set_files", tarvix_fuzz::set_files::Run},
    {"settings", tarvix_fuzz::settings::Run},
    {"tga", tarvix_fuzz::tga::Run},
    {"text_arrays", tarvix_fuzz::text_arrays::Run},
    {"viewport", tarvix_fuzz::viewport::Run},
    {"wad", tarvix_fuzz::wad::Run},
};

const fs::path kFuzzFolder = fs::path(TARVIX_SOURCE_DIR) / "fuzz";

// The files of a folder in name order; none when it does not exist.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> Bytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Replay(const Harness& harness, const std::vector<fs::path>& files)
{
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::vector<uint8_t> bytes = Bytes(file);
        // A copy of exactly the input's length, so a read past its end is
        // caught as the fuzzer would catch it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_EQ(harness.run(exact.get(), bytes.size()), 0);
    }
}

class FuzzReplay : public testing::TestWithParam<Harness> {};

TEST_P(FuzzReplay, SeedCorpus)
{
    const std::vector<fs::path> files = FilesIn(kFuzzFolder / "corpus" / GetParam().name);
    EXPECT_FALSE(files.empty()) << "every harness has seeds";
    Replay(GetParam(), files);
}

TEST_P(FuzzReplay, InputsThatOnceShowedAFault)
{
    Replay(GetParam(), FilesIn(kFuzzFolder / "regressions" / GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Harness, FuzzReplay, testing::ValuesIn(kHarnesses),
                         [](const testing::TestParamInfo<Harness>& info) { return std::string(info.param.name); });

// Every harness source is replayed here and every corpus folder belongs to a
// harness: a new harness or a misnamed folder would otherwise go unreplayed.
TEST(FuzzReplayFolders, EveryHarnessAndFolderIsKnown)
{
    std::set<std::string> known;
    for (const Harness& harness : kHarnesses) known.insert(harness.name);
    std::set<std::string> sources;
    for (const fs::path& file : FilesIn(kFuzzFolder)) {
        const std::string name = file.filename().string();
        const std::string suffix = "_fuzz.cpp";
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            sources.insert(name.substr(0, name.size() - suffix.size()));
    }
    EXPECT_EQ(sources, known);
    for (const char* kind : {"corpus", "regressions"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzFolder / kind)) {
            SCOPED_TRACE(entry.path().string());
            EXPECT_TRUE(entry.is_directory());
            EXPECT_EQ(known.count(entry.path().filename().string()), 1u);
        }
    }
}

}  // namespace
