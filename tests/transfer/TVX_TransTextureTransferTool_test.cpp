// The texture transfer engine: its configuration files, client mode over
// correspondence files (and every input it refuses), the output of the
// converted maps, and a real transfer between the two UV layouts of the
// shared human figure.
#include "transfer/TVX_TransTextureTransferTool.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "io/TVX_IOManager.h"
#include "io/TVX_MATFile.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "transfer/FigureLayouts.h"
#include "transfer/RegisterIO.h"
#include "transfer/TVX_SkinshiftConfiguration.h"
#include "transfer/TVX_TransTextureTransferTool_Voxel.h"
#include "mesh/TVX_VoxelTreeGrid.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "support/ScopedPool.h"

namespace {

// Writes a file, making its folders.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

struct EngineTest : testing::Test, RegisterIO, AppFixture {
    TVX_MapManager* Maps() const { return Hub()->MapManager(); }

    TVX_Mesh* Figure(const char* name, const std::string& objText)
    {
        TVX_Object* object = AddObject(name);
        TempFolder folder;
        EXPECT_TRUE(LoadObjData(folder.Write("mesh.obj", objText).c_str(), object->GetMesh(), false, false, false, false));
        return object->GetMesh();
    }
    // A map of `rgb` (size x size, 3 bytes a texel) bound to the channel of every material of the mesh.
    TKZMMaterialMapSource* BindMap(TVX_Mesh* mesh, const char* name, int width, int height,
                                   const std::vector<unsigned char>& rgb, const char* channel = "Color")
    {
        TKZMMaterialMapSource* map = Maps()->CreateNewImageMap(name, width, height);
        EXPECT_NE(map, nullptr);
        if (!map) return nullptr;
        std::memcpy(map->GetPixels(), rgb.data(), std::min(rgb.size(), size_t(width) * height * 3));
        TKZMMaterialMap* binding = Maps()->GetMapFromSource(mesh, map, true);
        for (int m = 0; m < mesh->GetMaterialCount(); ++m)
            mesh->materials->Get(m)->GetChannelFromName(channel)->SetMapID(binding->GetID());
        return map;
    }
    // A configuration folder in the user's SkinshiftData folder.
    std::string ConfigFolder(const std::string& name) const { return TVX_UserSkinshiftDataFolder() + name + "/"; }
    std::string Errors() const
    {
        std::string all;
        for (const TOSMessageBox& box : scripted.boxes) all += box.text + "\n";
        return all;
    }
};

std::string Records(const std::vector<TVX_CorrespondenceRecord>& records)
{
    std::string bytes(records.size() * 12, '\0');
    for (size_t i = 0; i < records.size(); ++i) {
        uint32_t words[3];
        std::memcpy(&words[0], &records[i].u, 4);
        std::memcpy(&words[1], &records[i].v, 4);
        std::memcpy(&words[2], &records[i].polygon, 4);
        for (int w = 0; w < 3; ++w)
            for (int b = 0; b < 4; ++b) bytes[i * 12 + w * 4 + b] = static_cast<char>(words[w] >> (8 * b));
    }
    return bytes;
}

// The records of a correspondence file of `count` records; empty when it
// is missing, damaged or of another size.
std::vector<TVX_CorrespondenceRecord> ReadCorrespondenceFile(const std::string& path, size_t count)
{
    const std::string packed = ReadWholeFile(path);
    std::vector<TVX_CorrespondenceRecord> records(count);
    uLongf length = count * 12;
    if (uncompress(reinterpret_cast<Bytef*>(records.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        length != count * 12)
        return {};
    return records;
}

std::string Zlib(const std::string& raw)
{
    uLongf length = compressBound(raw.size());
    std::string out(length, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
                        raw.size(), Z_DEFAULT_COMPRESSION),
              Z_OK);
    out.resize(length);
    return out;
}

std::string Gzip(const std::string& raw)
{
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, raw.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// ---- Configurations ----

TEST(SkinshiftConfiguration, SettingsFileReader)
{
    struct Case {
        const char* text;
        const char* source;
        const char* dest;
    } cases[] = {
        {"sourceObj Vicky\ndestObj Mike\n", "Vicky", "Mike"},
        {"SOURCEOBJ Vicky\ndestobj Mike", "Vicky", "Mike"},                  // keys in any letter case
        {"sourceObj  Vicky \t\ndestObj Mike  \r\n", "Vicky", "Mike"},        // trailing space and tab dropped
        {"sourceObj Victoria 4\ndestObj Mike\n", "Victoria 4", "Mike"},      // inner space kept
        {"destObj A\ndestObj B\n", "", "B"},                                  // the last line wins
        {"# comment\n\nwidth 12\nsourceObjX A\n", "", ""},                    // other lines ignored
        {"sourceObj\n", "", ""},                                              // a key without value
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SkinshiftConfiguration config;
        config.Load(folder.Write("settings.ini", c.text).c_str());
        EXPECT_EQ(config.sourceObj, c.source);
        EXPECT_EQ(config.destObj, c.dest);
    }
    SkinshiftConfiguration missing;
    missing.sourceObj = "kept";
    missing.Load(folder.Path("none.ini").c_str());
    EXPECT_EQ(missing.sourceObj, "kept");
}

TEST(SkinshiftConfiguration, MasterSearchesUserThenInstallationFolders)
{
    TempFolder user, install;
    user.Write("SkinshiftData/deep/er/pair/settings.ini", "sourceObj vicky\ndestObj MIKE\n");
    install.Write("SkinshiftData/pair/settings.ini", "sourceObj Vicky\ndestObj Mike\n");
    install.Write("SkinshiftData/other/settings.ini", "sourceObj Mike\ndestObj Vicky 4\n");
    install.Write("SkinshiftData/unreadable/settings.ini", "");
    SkinshiftMasterConfiguration master;
    master.Init({user.Path("SkinshiftData"), install.Path("SkinshiftData/"), install.Path("missing/")});
    ASSERT_EQ(master.Count(), 4);
    // The user's nested configuration comes first and wins the pair; its folder is its own.
    EXPECT_TRUE(master.SelectCurrentConfiguration("VICKY", "mike"));
    EXPECT_EQ(master.CurrentConfig()->folder, user.Path("SkinshiftData/deep/er/pair/"));
    EXPECT_TRUE(master.SelectCurrentConfiguration("Mike", "Vicky 4"));
    EXPECT_FALSE(master.SelectCurrentConfiguration("Mike", "Vicky"));  // whole names only
    EXPECT_EQ(master.CurrentConfig(), nullptr);
    EXPECT_TRUE(master.IsSourceObjectValid("mike"));
    EXPECT_TRUE(master.IsDestObjectValid("vicky 4"));
    EXPECT_FALSE(master.IsDestObjectValid("Vicky"));
    // Independent tests: both valid, no configuration pairs them.
    EXPECT_TRUE(master.IsSourceObjectValid("Mike") && master.IsDestObjectValid("Mike"));
    EXPECT_FALSE(master.SelectCurrentConfiguration("Mike", "Mike"));
    // The entry whose file names nothing matches only empty names.
    EXPECT_TRUE(master.SelectCurrentConfiguration("", ""));
    master.Clean();
    EXPECT_EQ(master.Count(), 0);
    EXPECT_EQ(master.CurrentConfig(), nullptr);
}

// ---- Map groups and bleed indices ----

constexpr const char* kTwoMaterialQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                                         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                         "usemtl skin\nf 1/1 2/2 3/3 4/4\nusemtl eyes\nf 2/1 5/2 6/3 3/4\n";

TEST_F(EngineTest, DestMapGroupsFile)
{
    TVX_Mesh* mesh = Figure("dest", kTwoMaterialQuad);
    TempFolder folder;
    struct Case {
        const char* text;
        bool client;
        int resolution;
        const char* groups;   // "name w h: materials;" for each group
        const char* warning;  // part of a warning shown, or empty
    } cases[] = {
        {"group Body 2048 1024\nmat skin\nMAT eyes\n", false, 2, "Body 2048 1024: skin eyes;", ""},
        {"  GROUP Body 4096 2048  \nmat skin\n", false, 0, "Body 1024 512: skin;", ""},
        {"group Body 4096 2048\nmat skin\n", true, 0, "Body 4096 2048: skin;", ""},
        {"group Body 300 200\nmat skin\n", false, 3, "Body 600 400: skin;", ""},
        {"mat skin\ngroup A 8 8\ngroup B 8\nmat eyes\n", false, 2, "A 8 8: eyes;", ""},
        {"group A 8 8\nmat skin\nmat nose\n", false, 2, "A 8 8: skin;",
         "The material nose was not found in the object dest"},
        {"group A 8 8\nmat skin\nmat skin\ngroup A 4 4\n", false, 2, "A 8 8: skin skin;A 4 4:;", ""},
        {"group A 8 8\nmat skin\ngroup ../up 8 8\nmat eyes\n", false, 2, "A 8 8: skin;", "../up"},
        {"group a/b 8 8\nmat eyes\n", false, 2, "", "a/b"},
        {"group a\\b 8 8\nmat eyes\n", false, 2, "", "a\\b"},
        {"", false, 2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        TVX_TransTextureTransferTool engine;
        engine.clientMode = c.client;
        engine.resolution = c.resolution;
        EXPECT_TRUE(engine.LoadDestMapGroups(mesh, folder.Write("DestMapGroups.txt", c.text).c_str()));
        std::string groups;
        for (const auto& group : engine.mapGroups) {
            groups += group->name + " " + std::to_string(group->width) + " " + std::to_string(group->height) + ":";
            for (TKZMMaterial* material : group->materials) groups += std::string(" ") + material->GetName();
            groups += ";";
        }
        EXPECT_EQ(groups, c.groups);
        const bool warned = std::any_of(messages.begin(), messages.end(), [&](const std::string& line) {
            return line.rfind("! ", 0) == 0 && line.find(c.warning) != std::string::npos;
        });
        EXPECT_EQ(warned, *c.warning != 0);
    }
    TVX_TransTextureTransferTool engine;
    EXPECT_FALSE(engine.LoadDestMapGroups(mesh, folder.Path("missing.txt").c_str()));
}

TEST_F(EngineTest, BleedIndicesFile)
{
    TVX_Mesh* mesh = Figure("dest", kTwoMaterialQuad);
    TempFolder folder;
    TVX_TransTextureTransferTool engine;
    ASSERT_TRUE(engine.LoadBleedIndices(
        mesh, folder.Write("DestBleedIndices.txt", "skin 300\nnose 4\neyes 2x\n").c_str()));
    EXPECT_EQ(mesh->materials->Get(0)->PropertyInt("bleedGroup"), 44);  // low eight bits of 300
    EXPECT_EQ(mesh->materials->Get(1)->PropertyInt("bleedGroup"), 2);   // leading digits
    ASSERT_TRUE(engine.LoadBleedIndices(mesh, folder.Write("b.txt", "eyes none\n").c_str()));
    EXPECT_EQ(mesh->materials->Get(1)->PropertyInt("bleedGroup"), 0);
    EXPECT_FALSE(engine.LoadBleedIndices(mesh, folder.Path("missing.txt").c_str()));
}

// ---- Client mode over small correspondence files ----

// A one-quad source with a 2 x 2 map of four colours and a one-quad
// destination ("skin") with a 4 x 2 group "Body".
struct ClientTest : EngineTest {
    void SetUp() override
    {
        source = Figure("src", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "usemtl skin\nf 1/1 2/2 3/3 4/4\n");
        dest = Figure("dst", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                             "usemtl skin\nf 1/1 2/2 3/3 4/4\n");
        // Texels (0,0) red, (1,0) green, (0,1) blue, (1,1) grey.
        BindMap(source, "src.png", 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 90, 90, 90});
        folder = ConfigFolder("one");
        WriteFile(folder + "settings.ini", "sourceObj src\ndestObj dst\n");
        WriteFile(folder + "DestMapGroups.txt", "group Body 4 2\nmat skin\n");
        config.folder = folder;
        output = install.Path("out");
    }
    // Runs client mode with `fileBytes` as the group's S2D file.
    bool Run(const std::string& fileBytes)
    {
        WriteFile(folder + "S2D_Body", fileBytes);
        return RunAgain();
    }
    // Runs client mode (or create mode) over the files as they are.
    bool RunAgain(bool clientMode = true)
    {
        // The previous run's maps keep the project's names taken: free them.
        if (engine)
            for (const auto& group : engine->mapGroups)
                for (const auto& [channel, map] : group->maps) map->SetName("previous %s", map->GetName());
        engine = std::make_unique<TVX_TransTextureTransferTool>();
        engine->clientMode = clientMode;
        engine->SetupTransfer(&config, source, dest, output.c_str(), "T_", "png", 2);
        return engine->PerformTransfer();
    }
    std::vector<unsigned char> Texels() const
    {
        TKZMMaterialMapSource* map = engine->mapGroups[0]->GetMapForChannel("Color");
        return map ? std::vector<unsigned char>(map->GetPixels(), map->GetPixels() + 4 * 2 * 3)
                   : std::vector<unsigned char>{};
    }
    TVX_Mesh *source = nullptr, *dest = nullptr;
    std::string folder, output;
    SkinshiftConfiguration config;
    std::unique_ptr<TVX_TransTextureTransferTool> engine;
};

std::vector<TVX_CorrespondenceRecord> EightRecords()
{
    // Row 0: the four colours' centres, row 1: two borders and two without source.
    return {{0.25f, 0.25f, 0}, {0.75f, 0.25f, 0}, {0.25f, 0.75f, 0}, {0.75f, 0.75f, 0},
            {1.0f, 0.0f, 0},   {0.0f, 1.0f, 0},   {0.0f, 0.0f, -1},  {0.5f, 0.5f, -7}};
}

TEST_F(ClientTest, ReplaysTheTableIntoTheGroupsMapAndWritesIt)
{
    for (const bool gzip : {false, true}) {
        SCOPED_TRACE(gzip ? "gzip" : "zlib");
        const std::string raw = Records(EightRecords());
        ASSERT_TRUE(Run(gzip ? Gzip(raw) : Zlib(raw))) << Errors();
        EXPECT_EQ(engine->status, 0);
        EXPECT_EQ(engine->mapsWritten, 1);
        const std::vector<unsigned char> expected = {
            255, 0,   0,   0,   255, 0,   0,   0,   255, 90,  90,  90,   // centres
            0,   255, 0,   0,   0,   255, 255, 255, 255, 255, 255, 255,  // u = 1 clamps to the last column; no source: fill
        };
        EXPECT_EQ(Texels(), expected);
        EXPECT_TRUE(std::filesystem::exists(output + "/T_Body_Color.png"));
        EXPECT_TRUE(std::filesystem::exists(output + "/T_MAT.pz2"));
        // Only the channel the source has a map in was made.
        EXPECT_EQ(engine->mapGroups[0]->maps.size(), 1u);
        scripted.QueueAnswer(TOSAnswer::Yes);  // the second round overwrites
    }
}

TEST_F(ClientTest, RefusesDamagedCorrespondenceFiles)
{
    const std::string good = Records(EightRecords());
    auto with = [&](int record, TVX_CorrespondenceRecord value) {
        std::vector<TVX_CorrespondenceRecord> records = EightRecords();
        records[static_cast<size_t>(record)] = value;
        return Zlib(Records(records));
    };
    const std::string zlib = Zlib(good);
    struct Case {
        const char* name;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"short table", Zlib(good.substr(0, good.size() - 12)), "fewer records"},
        {"long table", Zlib(good + std::string(12, '\0')), "more records"},
        {"truncated stream", zlib.substr(0, zlib.size() - 6), "fewer records"},
        {"not compressed", good, "fewer records"},
        {"polygon beyond the source", with(3, {0.5f, 0.5f, 1}), "polygon"},
        {"u not a number", with(2, {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0}), "not a number"},
        {"v infinite", with(2, {0.5f, std::numeric_limits<float>::infinity(), 0}), "not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted.boxes.clear();
        EXPECT_FALSE(Run(c.bytes));
        EXPECT_EQ(engine->status, eTransTextureTransfer_CorrespondenceFailed);
        EXPECT_NE(Errors().find("Error decompressing file " + folder + "S2D_Body"), std::string::npos) << Errors();
        EXPECT_NE(Errors().find(c.why), std::string::npos) << Errors();
        EXPECT_NE(Errors().find("Error 7"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(output + "/T_Body_Color.png"));  // a failed run writes no map
        EXPECT_FALSE(std::filesystem::exists(output + "/T_MAT.pz2"));
    }
    // A missing file likewise.
    scripted.boxes.clear();
    std::filesystem::remove(folder + "S2D_Body");
    EXPECT_FALSE(RunAgain());
    EXPECT_NE(Errors().find("Error decompressing file " + folder + "S2D_Body"), std::string::npos) << Errors();
    EXPECT_EQ(engine->status, eTransTextureTransfer_CorrespondenceFailed);
}

TEST_F(ClientTest, CancelAndDeclinedOverwriteWriteNothingFurther)
{
    const std::string bytes = Zlib(Records(EightRecords()));
    WriteFile(folder + "S2D_Body", bytes);
    // Cancelled through the progress callback: no file at all.
    engine = std::make_unique<TVX_TransTextureTransferTool>();
    engine->clientMode = true;
    engine->SetProgressCallback([](int percent) { return percent < 30; });
    engine->SetupTransfer(&config, source, dest, output.c_str(), "T_", "png", 2);
    EXPECT_FALSE(engine->PerformTransfer());
    EXPECT_TRUE(engine->cancelled);
    EXPECT_FALSE(std::filesystem::exists(output));
    // An existing map file: declining stops before it and before the MAT file.
    WriteFile(output + "/T_Body_Color.png", "old");
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(Run(bytes));
    EXPECT_TRUE(engine->cancelled);
    EXPECT_EQ(ReadWholeFile(output + "/T_Body_Color.png"), "old");
    EXPECT_FALSE(std::filesystem::exists(output + "/T_MAT.pz2"));
    ASSERT_FALSE(scripted.boxes.empty());
    EXPECT_NE(scripted.boxes.back().text.find("The following file already exists"), std::string::npos);
}

// ---- Client mode over a group of many blocks of rows ----

// A source of two quads ("skin" with 64 x 48 Color and Bump maps, "eyes"
// with a 32 x 32 Color map and no Bump map) and a one-quad destination whose
// group "Body" is 256 x 2048: its file is inflated in many blocks, sampled
// on the worker pool while the next ones are inflated.
struct ClientBlocksTest : EngineTest {
    static constexpr int kWidth = 256, kHeight = 2048;
    struct SourceMap {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
    };
    void SetUp() override
    {
        source = Figure("src", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                               "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                               "usemtl skin\nf 1/1 2/2 3/3 4/4\nusemtl eyes\nf 2/1 5/2 6/3 3/4\n");
        uint32_t seed = 99;
        auto texels = [&](int w, int h) {
            SourceMap map{w, h, std::vector<unsigned char>(size_t(w) * h * 3)};
            for (unsigned char& byte : map.rgb) byte = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
            return map;
        };
        skinColour = texels(64, 48);
        skinBump = texels(64, 48);
        eyesColour = texels(32, 32);
        const struct {
            const char* name;
            int material;
            const char* channel;
            const SourceMap& texels;
        } bindings[] = {{"skin_c.png", 0, "Color", skinColour}, {"skin_b.png", 0, "Bump", skinBump},
                        {"eyes_c.png", 1, "Color", eyesColour}};
        for (const auto& b : bindings) {
            TKZMMaterialMapSource* map = Maps()->CreateNewImageMap(b.name, b.texels.width, b.texels.height);
            ASSERT_NE(map, nullptr);
            std::memcpy(map->GetPixels(), b.texels.rgb.data(), b.texels.rgb.size());
            source->materials->Get(b.material)->GetChannelFromName(b.channel)->SetMapID(
                Maps()->GetMapFromSource(source, map, true)->GetID());
        }
        dest = Figure("dst", kQuadText);
        folder = ConfigFolder("blocks");
        WriteFile(folder + "DestMapGroups.txt", "group Body 256 2048\nmat skin\n");
        config.folder = folder;
        // Records anywhere on both quads and past the maps' borders, a fifth without source.
        records.resize(size_t(kWidth) * kHeight);
        for (TVX_CorrespondenceRecord& record : records) {
            const uint32_t r = seed = seed * 1664525u + 1013904223u;
            record.polygon = r % 5 == 0 ? -1 : int(r % 2);
            record.u = float((r >> 8) % 1400) / 1000.0f - 0.2f;
            record.v = float((seed = seed * 1664525u + 1013904223u) >> 8 & 1023) / 1023.0f;
        }
    }
    // The engine run up to the maps filled (the output would bleed them).
    std::unique_ptr<TVX_TransTextureTransferTool> Fill(const std::string& fileBytes,
                                                       TVX_TransTextureTransferTool::ProgressCallback progress = {})
    {
        WriteFile(folder + "S2D_Body", fileBytes);
        auto engine = std::make_unique<TVX_TransTextureTransferTool>();
        engine->clientMode = true;
        engine->SetProgressCallback(std::move(progress));
        const std::string prefix = "R" + std::to_string(++runs) + "_";
        engine->SetupTransfer(&config, source, dest, install.Path("out").c_str(), prefix.c_str(), "png", 2);
        engine->GenerateListOfDestMaps();
        engine->PrepareDestMaps();
        EXPECT_EQ(engine->status, 0) << Errors();
        engine->PerformTransfer_Client();
        return engine;
    }
    static std::vector<unsigned char> Texels(const TVX_TransTextureTransferTool& engine, const char* channel)
    {
        TKZMMaterialMapSource* map = engine.mapGroups[0]->GetMapForChannel(channel);
        return map ? std::vector<unsigned char>(map->GetPixels(), map->GetPixels() + size_t(kWidth) * kHeight * 3)
                   : std::vector<unsigned char>{};
    }
    // The group's map of a channel written from the rules: a texel with a
    // source takes the bilinear sample of its polygon's map in the channel
    // (texel centres at half-integers, clamped at the borders, truncated);
    // texels without source, or whose polygon has no map there, keep the
    // white fill. Only the records before `end` (in file order) are sampled.
    std::vector<unsigned char> Expected(const char* channel, size_t end) const
    {
        std::vector<unsigned char> out(size_t(kWidth) * kHeight * 3, 255);
        const bool colour = std::string(channel) == "Color";
        for (size_t i = 0; i < end; ++i) {
            const TVX_CorrespondenceRecord& r = records[i];
            if (r.polygon < 0) continue;
            const SourceMap* map = r.polygon == 0 ? (colour ? &skinColour : &skinBump) : (colour ? &eyesColour : nullptr);
            if (!map) continue;
            const int w = map->width, h = map->height;
            const float fx = std::clamp(r.u * w - 0.5f, -1.0f, w + 1.0f), fy = std::clamp(r.v * h - 0.5f, -1.0f, h + 1.0f);
            const int x0 = std::clamp(int(fx), 0, w - 1), x1 = std::min(int(fx + 1.0f), w - 1);
            const int y0 = std::clamp(int(fy), 0, h - 1), y1 = std::min(int(fy + 1.0f), h - 1);
            const float ax = fx - float(x0), ay = fy - float(y0);
            auto at = [&](int x, int y, int c) { return float(map->rgb[(size_t(y) * w + x) * 3 + c]); };
            for (int c = 0; c < 3; ++c) {
                const float top = at(x0, y0, c) + (at(x1, y0, c) - at(x0, y0, c)) * ax;
                const float bottom = at(x0, y1, c) + (at(x1, y1, c) - at(x0, y1, c)) * ax;
                out[i * 3 + c] = static_cast<unsigned char>(std::min(std::max(top + (bottom - top) * ay, 0.0f), 255.0f));
            }
        }
        return out;
    }
    static constexpr const char* kQuadText = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                             "usemtl skin\nf 1/1 2/2 3/3 4/4\n";
    TVX_Mesh *source = nullptr, *dest = nullptr;
    SourceMap skinColour, skinBump, eyesColour;
    std::vector<TVX_CorrespondenceRecord> records;
    std::string folder;
    SkinshiftConfiguration config;
    int runs = 0;
};

// The maps hold the same bytes, the rules' bytes, whether one thread does
// it all, eight share it, or the pool is busy (this run is itself one of its
// chunks, so the work runs on one thread); the progress comes as often as
// ever: 30, the group's share, then once every tenth of its rows.
TEST_F(ClientBlocksTest, SameMapsOnAnyPoolSize)
{
    const std::string file = Zlib(Records(records));
    const std::vector<unsigned char> colour = Expected("Color", records.size()), bump = Expected("Bump", records.size());
    // The rules' maps differ from the fill and between the channels.
    ASSERT_NE(colour, bump);
    ASSERT_NE(colour, std::vector<unsigned char>(colour.size(), 255));
    struct Case {
        const char* name;
        int slots;
        bool busy;
    };
    for (const Case& c : {Case{"1 slot", 1, false}, Case{"8 slots", 8, false}, Case{"a busy pool", 8, true}}) {
        SCOPED_TRACE(c.name);
        ScopedPool pool(c.slots);
        std::vector<int> percentages;
        std::unique_ptr<TVX_TransTextureTransferTool> engine;
        auto run = [&] {
            engine = Fill(file, [&](int percent) {
                percentages.push_back(percent);
                return true;
            });
        };
        if (c.busy)
            ThreadCruncher->ProcessArray(64, [&](const TThreadCruncher_ArrayInfo& info) {
                if (info.threadIndex == 0) run();
            });
        else
            run();
        ASSERT_EQ(engine->status, 0) << Errors();
        EXPECT_FALSE(engine->cancelled);
        EXPECT_EQ(Texels(*engine, "Color"), colour);
        EXPECT_EQ(Texels(*engine, "Bump"), bump);
        EXPECT_EQ(engine->filledMaps.size(), 2u);
        // Of the seven channels, Bump (the group's last made) is the third: 30 + 70 x 3 / 7.
        std::vector<int> expected = {30};
        expected.insert(expected.end(), 11, 60);
        EXPECT_EQ(percentages, expected);
    }
}

// A fault far into the file: the maps hold the rows before it (and the
// texels of its row before it), the rest keeps the fill, and the message
// names the fault, whatever the pool; so for a file that ends early (the
// rows of the whole megabyte blocks of records before its end: 341 rows of
// 256 records a block, five whole ones before row 2028) and one with records
// left over (every row sampled).
TEST_F(ClientBlocksTest, FaultsLeaveTheRowsBeforeThemOnAnyPoolSize)
{
    const size_t fault = size_t(1500) * kWidth + 100;
    std::vector<TVX_CorrespondenceRecord> broken = records;
    broken[fault] = {0.5f, 0.5f, 2};
    std::vector<TVX_CorrespondenceRecord> notANumber = records;
    notANumber[fault] = {std::numeric_limits<float>::quiet_NaN(), 0.5f, 0};
    const std::string raw = Records(records);
    struct Case {
        const char* name;
        std::string file;
        const char* why;
        size_t sampled;  // records sampled in file order
    } cases[] = {
        {"polygon beyond the source", Zlib(Records(broken)), "names a polygon", fault},
        {"u not a number", Zlib(Records(notANumber)), "not a number", fault},
        {"file ends early", Zlib(raw.substr(0, raw.size() - 12 * 5000)), "fewer records", size_t(5 * 341) * kWidth},
        {"records left over", Zlib(raw + std::string(24, '\0')), "more records", records.size()},
    };
    for (const Case& c : cases) {
        for (int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << slots << " slots");
            ScopedPool pool(slots);
            scripted.boxes.clear();
            const auto engine = Fill(c.file);
            EXPECT_EQ(engine->status, eTransTextureTransfer_CorrespondenceFailed);
            EXPECT_NE(Errors().find("Error decompressing file " + folder + "S2D_Body\n\nIt "), std::string::npos)
                << Errors();
            EXPECT_NE(Errors().find(c.why), std::string::npos) << Errors();
            EXPECT_TRUE(engine->filledMaps.empty());
            EXPECT_EQ(Texels(*engine, "Color"), Expected("Color", c.sampled));
            EXPECT_EQ(Texels(*engine, "Bump"), Expected("Bump", c.sampled));
        }
    }
}

// Cancelled in the middle of the group's rows, on any pool: the run stops
// there and writes nothing.
TEST_F(ClientBlocksTest, CancelInTheMiddleOfTheRows)
{
    WriteFile(folder + "S2D_Body", Zlib(Records(records)));
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        int calls = 0;
        TVX_TransTextureTransferTool engine;
        engine.clientMode = true;
        engine.SetProgressCallback([&](int) { return ++calls < 5; });
        const std::string output = install.Path("cancelled" + std::to_string(slots));
        engine.SetupTransfer(&config, source, dest, output.c_str(), ("C" + std::to_string(slots) + "_").c_str(),
                             "png", 2);
        EXPECT_FALSE(engine.PerformTransfer());
        EXPECT_TRUE(engine.cancelled);
        EXPECT_EQ(engine.status, 0);
        EXPECT_EQ(calls, 5);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

// The whole run at the wizard's first resolution (a quarter: 64 x 512), on
// a pool of 1 and of 8 slots: the files are the same bytes on both; each
// image file holds the map's texels and mask as they stand after the bleed
// and the reduction, and is byte for byte what the plain encoder makes of
// them on this thread; the MAT file is the text of the figure's materials
// with the seed of the second it was written in (its node placement), the
// same on both pools but for its folder.
TEST_F(ClientBlocksTest, WritesTheSameFilesOnAnyPoolSize)
{
    WriteFile(folder + "S2D_Body", Zlib(Records(records)));
    const std::vector<std::string> names = {"W_Body_Bump.png", "W_Body_Color.png", "W_MAT.pz2"};
    std::vector<std::string> firstFiles;
    std::string firstOutput;
    std::unique_ptr<TVX_TransTextureTransferTool> engine;
    for (const int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        // The previous run's maps keep the project's names taken: free them.
        if (engine)
            for (const auto& [channel, map] : engine->mapGroups[0]->maps) map->SetName("previous %s", map->GetName());
        const std::string output = install.Path("files" + std::to_string(slots)) + "/";
        engine = std::make_unique<TVX_TransTextureTransferTool>();
        engine->clientMode = true;
        engine->SetupTransfer(&config, source, dest, output.c_str(), "W_", "png", 0);
        const long before = static_cast<long>(std::time(nullptr));
        ASSERT_TRUE(engine->PerformTransfer()) << Errors();
        const long after = static_cast<long>(std::time(nullptr));
        EXPECT_EQ(engine->mapsWritten, 2);
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(output)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        ASSERT_EQ(found, names);
        std::vector<std::string> files;
        for (const std::string& name : names) files.push_back(ReadWholeFile(output + name));
        for (const char* channel : {"Bump", "Color"}) {
            SCOPED_TRACE(channel);
            TKZMMaterialMapSource* map = engine->mapGroups[0]->GetMapForChannel(channel);
            ASSERT_NE(map, nullptr);
            ASSERT_EQ(map->GetWidth(), kWidth / 4);
            ASSERT_EQ(map->GetHeight(), kHeight / 4);
            ASSERT_EQ(map->GetAlphaMask().GetWidth(), kWidth / 4);
            const size_t count = size_t(kWidth / 4) * (kHeight / 4);
            std::vector<unsigned char> rgba(count * 4);
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(&rgba[i * 4], map->GetPixels() + i * 3, 3);
                rgba[i * 4 + 3] = map->GetAlphaMask().GetPixels()[i];
            }
            const std::string path = output + "W_Body_" + channel + ".png";
            int w = 0, h = 0, depth = 0;
            unsigned char* loaded = KZMLoadImageFile(path.c_str(), 4, w, h, depth);
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(w, kWidth / 4);
            EXPECT_EQ(h, kHeight / 4);
            EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), loaded));
            KZMfree(loaded);
            const std::string plain = install.Path("plain" + std::to_string(slots) + channel + ".png");
            ASSERT_TRUE(KZMSaveImageFile(plain.c_str(), rgba.data(), kWidth / 4, kHeight / 4, 4));
            EXPECT_TRUE(ReadWholeFile(plain) == ReadWholeFile(path));
        }
        bool seedFound = false;
        for (long seed = before; seed <= after && !seedFound; ++seed)
            seedFound = files[2] == TVX_MATFileText(*dest, static_cast<int>(seed));
        EXPECT_TRUE(seedFound) << files[2];
        ASSERT_NE(files[2].find(output + "W_Body_Color.png"), std::string::npos);
        ASSERT_NE(files[2].find(output + "W_Body_Bump.png"), std::string::npos);
        files[2] = TVX_MATFileText(*dest, 1);
        if (firstFiles.empty()) {
            firstFiles = files;
            firstOutput = output;
            continue;
        }
        EXPECT_TRUE(files[0] == firstFiles[0]);
        EXPECT_TRUE(files[1] == firstFiles[1]);
        std::string mat = files[2];
        for (size_t at = mat.find(output); at != std::string::npos; at = mat.find(output, at))
            mat.replace(at, output.size(), firstOutput);
        EXPECT_EQ(mat, firstFiles[2]);
    }
}

// Create mode whose correspondence file cannot be written has failed: no
// map and no MAT file are written, and the message names the file.
TEST_F(ClientTest, CreateModeFailsWhenItsCorrespondenceFileCannotBeWritten)
{
    // A source map fine enough that every destination texel finds a source texel near it.
    BindMap(source, "fine.png", 128, 128, std::vector<unsigned char>(128 * 128 * 3, 90));
    // A folder where the file's temporary name goes: the write fails.
    std::filesystem::create_directories(folder + "S2D_Body.part/in the way");
    EXPECT_FALSE(RunAgain(false));
    EXPECT_EQ(engine->status, eTransTextureTransfer_CorrespondenceFailed);
    EXPECT_NE(Errors().find("Error compressing " + folder + "S2D_Body\n"), std::string::npos) << Errors();
    EXPECT_NE(Errors().find("Error 7"), std::string::npos) << Errors();
    EXPECT_FALSE(std::filesystem::exists(folder + "S2D_Body"));
    EXPECT_FALSE(std::filesystem::exists(output));
    // With the way clear the same run succeeds and writes its file.
    std::filesystem::remove_all(folder + "S2D_Body.part");
    scripted.boxes.clear();
    EXPECT_TRUE(RunAgain(false)) << Errors();
    EXPECT_TRUE(std::filesystem::exists(folder + "S2D_Body"));
    EXPECT_TRUE(std::filesystem::exists(output + "/T_Body_Color.png"));
}

// A map bound to a channel of another name is refused with status 1; one
// bound only to the named channel is in it; one bound nowhere is not.
TEST_F(EngineTest, IsMapInChannelRefusesAMapBoundToAnotherChannel)
{
    TVX_Mesh* mesh = Figure("dst", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                   "usemtl a\nf 1/1 2/2 3/3\nusemtl b\nf 1/1 3/3 2/2\n");
    ASSERT_EQ(mesh->GetMaterialCount(), 2);
    TKZMMaterialMapSource* map = Maps()->CreateNewImageMap("m.png", 2, 2);
    const uint32_t id = Maps()->GetMapFromSource(mesh, map, true)->GetID();
    struct Case {
        const char* name;
        std::vector<std::pair<int, const char*>> bindings;  // material, channel
        bool in;
        int status;
    } cases[] = {
        {"bound to Color", {{0, "Color"}}, true, 0},
        {"bound to Color twice", {{0, "Color"}, {1, "Color"}}, true, 0},
        {"bound nowhere", {}, false, 0},
        {"bound to Bump", {{0, "Bump"}}, false, 1},
        {"bound to Color and Bump", {{0, "Color"}, {1, "Bump"}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int m = 0; m < 2; ++m)
            for (TKZMMaterialChannel* channel : mesh->materials->Get(m)->Channels().items) channel->SetMapID(0);
        for (const auto& [material, channel] : c.bindings)
            mesh->materials->Get(material)->GetChannelFromName(channel)->SetMapID(id);
        scripted.boxes.clear();
        TVX_TransTextureTransferTool engine;
        EXPECT_EQ(engine.IsMapInChannel(mesh, map, "Color"), c.in);
        EXPECT_EQ(engine.status, c.status);
        EXPECT_EQ(Errors(), c.status ? "Error 1\n" : "");
    }
}

// Create mode releases to the pager the source maps that the group's table
// does not sample before it fills the group's map: here the map of a source
// material far from the destination.
TEST_F(EngineTest, CreateModeReleasesTheSourceMapsItsTableDoesNotUse)
{
    TVX_Mesh* source = Figure("src", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 10 0 0\nv 11 0 0\nv 11 1 0\nv 10 1 0\n"
                                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     "usemtl near\nf 1/1 2/2 3/3 4/4\nusemtl far\nf 5/1 6/2 7/3 8/4\n");
    TVX_Mesh* dest = Figure("dst", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                   "usemtl skin\nf 1/1 2/2 3/3 4/4\n");
    TKZMMaterialMapSource* maps[2];
    for (int m = 0; m < 2; ++m) {
        // Fine enough that every destination texel finds a source texel in the cells around it.
        maps[m] = Maps()->CreateNewImageMap(m == 0 ? "near.png" : "far.png", 128, 128);
        std::memset(maps[m]->GetPixels(), 100 + m, 128 * 128 * 3);
        source->materials->Get(m)->GetChannelFromName("Color")->SetMapID(
            Maps()->GetMapFromSource(source, maps[m], true)->GetID());
    }
    // A map of the destination that the run does not make goes to the pager too.
    TKZMMaterialMapSource* other = Maps()->CreateNewImageMap("dst-bump.png", 8, 8);
    std::memset(other->GetPixels(), 7, 8 * 8 * 3);
    other->overdrawBuffer.SetDimensions(8, 8, 1);
    std::memset(other->overdrawBuffer.GetPixels(), 255, 8 * 8);
    dest->materials->Get(0)->GetChannelFromName("Bump")->SetMapID(Maps()->GetMapFromSource(dest, other, true)->GetID());
    const std::string folder = ConfigFolder("release");
    WriteFile(folder + "DestMapGroups.txt", "group Body 4 4\nmat skin\n");
    SkinshiftConfiguration config;
    config.folder = folder;
    TVX_TransTextureTransferTool engine;
    engine.SetupTransfer(&config, source, dest, install.Path("out").c_str(), "T_", "png", 2);
    ASSERT_TRUE(engine.PerformTransfer()) << Errors();
    EXPECT_FALSE(maps[0]->ArePixelsInVirtualMemory());
    EXPECT_TRUE(maps[1]->ArePixelsInVirtualMemory());
    // Paged out, not lost: the pixels come back when asked for.
    EXPECT_EQ(maps[1]->GetPixels()[11], 101);
    EXPECT_TRUE(other->ArePixelsInVirtualMemory());
    EXPECT_TRUE(other->overdrawBuffer.ArePixelsInVirtualMemory());
    EXPECT_EQ(other->GetPixels()[191], 7);
    EXPECT_EQ(other->overdrawBuffer.GetPixels()[63], 255);
    // Every destination texel took the near material's colour.
    const unsigned char* made = engine.mapGroups[0]->GetMapForChannel("Color")->GetPixels();
    EXPECT_EQ(std::count(made, made + 4 * 4 * 3, 100), 4 * 4 * 3);
}

// A map into which no record sampled holds only its fill colour: it is not
// written, and the MAT file names only the maps that were - nor one whose
// file could not be written.
TEST_F(EngineTest, OutputWritesAndNamesOnlyFilledMaps)
{
    // The source's "skin" has a colour map, its "eyes" only a bump map; every
    // record names the skin polygon, so the bump map is never sampled.
    TVX_Mesh* source = Figure("src", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                     "usemtl skin\nf 1/1 2/2 3/3 4/4\nusemtl eyes\nf 1/1 3/3 2/2\n");
    const char* const bindings[2][2] = {{"skin.png", "Color"}, {"eyes.png", "Bump"}};
    for (int m = 0; m < 2; ++m) {
        TKZMMaterialMapSource* map = Maps()->CreateNewImageMap(bindings[m][0], 2, 2);
        std::memset(map->GetPixels(), 40, 12);
        source->materials->Get(m)->GetChannelFromName(bindings[m][1])->SetMapID(
            Maps()->GetMapFromSource(source, map, true)->GetID());
    }
    const std::string folder = ConfigFolder("fill");
    WriteFile(folder + "DestMapGroups.txt", "group Body 4 2\nmat skin\n");
    WriteFile(folder + "S2D_Body", Zlib(Records(std::vector<TVX_CorrespondenceRecord>(8, {0.5f, 0.5f, 0}))));
    SkinshiftConfiguration config;
    config.folder = folder;
    struct Case {
        const char* name;
        bool colourBlocked;  // a folder stands where the colour map's file goes
        int written;
        const char* mat;     // the map the MAT file names, or none
    } cases[] = {
        {"the bump map holds only its fill", false, 1, "T1_Body_Color.png"},
        {"the colour map cannot be written either", true, 0, nullptr},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prefix = "T" + std::to_string(++run) + "_", output = install.Path("out" + prefix);
        if (c.colourBlocked) {
            std::filesystem::create_directories(output + "/" + prefix + "Body_Color.png/x");
            scripted.QueueAnswer(TOSAnswer::Yes);  // overwrite what stands there
        }
        TVX_Mesh* dest = Figure(("dst" + prefix).c_str(), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\n"
                                                          "vt 1 1\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3 4/4\n");
        TVX_TransTextureTransferTool engine;
        engine.clientMode = true;
        engine.SetupTransfer(&config, source, dest, output.c_str(), prefix.c_str(), "png", 2);
        EXPECT_EQ(engine.PerformTransfer(), c.written > 0) << Errors();
        ASSERT_EQ(engine.mapGroups[0]->maps.size(), 2u);  // Bump and Color were made
        EXPECT_EQ(engine.mapsWritten, c.written);
        EXPECT_FALSE(std::filesystem::exists(output + "/" + prefix + "Body_Bump.png"));
        const std::string mat = ReadWholeFile(output + "/" + prefix + "MAT.pz2");
        ASSERT_FALSE(mat.empty());
        EXPECT_EQ(mat.find("Body_Bump"), std::string::npos);
        EXPECT_EQ(mat.find("Body_Color") != std::string::npos, c.mat != nullptr) << mat;
        if (c.mat) {
            EXPECT_NE(mat.find(c.mat), std::string::npos) << mat;
        } else {
            EXPECT_NE(Errors().find("Error exporting the file...\n\n" + output + "/" + prefix + "Body_Color.png"),
                      std::string::npos)
                << Errors();
        }
        EXPECT_EQ(dest->GetMapFromPolygon("Bump", 0), nullptr);
        EXPECT_EQ(dest->GetMapFromPolygon("Color", 0) != nullptr, c.written > 0);
    }
}

// ---- Figures without texture coordinates ----

constexpr const char* kQuad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                              "usemtl skin\nf 1/1 2/2 3/3 4/4\n";
constexpr const char* kQuadWithoutUVs = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nusemtl skin\nf 1 2 3 4\n";
// kQuad, and a second quad far off to the right whose corners have no texture vertex.
constexpr const char* kQuadAndOneWithoutUVs = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 10 0 0\nv 11 0 0\nv 11 1 0\n"
                                              "v 10 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                              "usemtl skin\nf 1/1 2/2 3/3 4/4\nf 5 6 7 8\n";

// A figure whose polygons have no texture vertices has no place in any map:
// the run refuses it by name. Polygons without them among others are left
// out: they neither widen a tile's box nor are sampled, and the rest of the
// figure transfers.
TEST_F(EngineTest, FiguresWithoutTextureCoordinates)
{
    struct Case {
        const char* name;
        bool client;
        const char* source;
        const char* dest;
        const char* refused;  // the object named in the refusal, or null
        bool made = true;     // a map was made and written
    } cases[] = {
        {"client mode, destination without", true, kQuad, kQuadWithoutUVs, "dst"},
        {"create mode, destination without", false, kQuad, kQuadWithoutUVs, "dst"},
        {"create mode, source without", false, kQuadWithoutUVs, kQuad, "src"},
        {"client mode, source without: its records carry their own coordinates", true, kQuadWithoutUVs, kQuad,
         nullptr},
        {"client mode, one destination polygon without", true, kQuad, kQuadAndOneWithoutUVs, nullptr},
        {"create mode, one destination polygon without", false, kQuad, kQuadAndOneWithoutUVs, nullptr},
        {"create mode, one source polygon without", false, kQuadAndOneWithoutUVs, kQuad, nullptr},
        // Only the source's quad without coordinates lies at the destination:
        // nothing can be sampled there, so no map is made.
        {"create mode, no source polygon with them near the destination", false,
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 10 0 0\nv 11 0 0\nv 11 1 0\nv 10 1 0\nvt 0 0\nvt 1 0\n"
         "vt 1 1\nvt 0 1\nusemtl skin\nf 1 2 3 4\nf 5/1 6/2 7/3 8/4\n",
         kQuad, nullptr, false},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++run);
        scripted.boxes.clear();
        TVX_Mesh* source = Figure("src", c.source);
        TVX_Mesh* dest = Figure("dst", c.dest);
        BindMap(source, ("src" + id + ".png").c_str(), 128, 128, std::vector<unsigned char>(128 * 128 * 3, 90));
        const std::string folder = ConfigFolder("uvless" + id);
        WriteFile(folder + "DestMapGroups.txt", "group Body 4 2\nmat skin\n");
        WriteFile(folder + "S2D_Body", Zlib(Records(std::vector<TVX_CorrespondenceRecord>(8, {0.5f, 0.5f, 0}))));
        SkinshiftConfiguration config;
        config.folder = folder;
        TVX_TransTextureTransferTool engine;
        engine.clientMode = c.client;
        const std::string output = install.Path("uvless" + id);
        engine.SetupTransfer(&config, source, dest, output.c_str(), ("T" + id + "_").c_str(), "png", 2);
        EXPECT_EQ(engine.PerformTransfer(), c.refused == nullptr && c.made) << Errors();
        if (c.refused) {
            EXPECT_EQ(Errors(), std::string("The object ") + c.refused +
                                    " has no texture coordinates: UV mapping is necessary for the texture transfer.\n");
            EXPECT_FALSE(std::filesystem::exists(output));
            continue;
        }
        EXPECT_EQ(engine.status, 0);
        if (!c.made) {
            EXPECT_TRUE(engine.mapGroups[0]->maps.empty());
            continue;
        }
        EXPECT_EQ(engine.mapsWritten, 1);
        // Every texel of the destination's mapped quad took the source's colour.
        const unsigned char* made = engine.mapGroups[0]->GetMapForChannel("Color")->GetPixels();
        EXPECT_EQ(std::count(made, made + 4 * 2 * 3, 90), 4 * 2 * 3);
        // The Color tile's box holds the mapped quad alone.
        for (const auto& entry : engine.destMaps)
            if (entry->valid) {
                EXPECT_FLOAT_EQ(entry->boxMax[0], 1.0f + engine.boundsMargin);
                EXPECT_FLOAT_EQ(entry->boxMin[0], 0.0f - engine.boundsMargin);
            }
    }
}

// ---- Create mode's records ----

// A group of two tiles (2048 x 4 texels) whose destination quad lies in the
// left tile: u from 0.05 to 0.45, texel columns 102 to 921. The records of
// the right tile say "no source" - also when the right tile holds a part of
// the destination that no source triangle reaches, which skips the group's
// last tile.
TEST_F(EngineTest, CreateModeRecordsNoSourceWhereNoTileWrote)
{
    struct Case {
        const char* name;
        const char* source;
        const char* dest;
    } cases[] = {
        {"the figure in the left tile",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3 4/4\n",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0.05 0\nvt 0.45 0\nvt 0.45 1\nvt 0.05 1\n"
         "usemtl skin\nf 1/1 2/2 3/3 4/4\n"},
        // The source's second polygon is an L whose box reaches the right
        // tile's quad at (5, 5) while neither of its fan triangles' boxes does.
        {"a right tile no source triangle reaches",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 10 0 0\nv 1 1 0\nv 0 10 0\n"
         "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl skin\nf 1/1 2/2 3/3 4/4\nf 1/1 5/2 6/3 7/4\n",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 4.9 4.9 0\nv 5.1 4.9 0\nv 5.1 5.1 0\nv 4.9 5.1 0\n"
         "vt 0.05 0\nvt 0.45 0\nvt 0.45 1\nvt 0.05 1\nvt 0.55 0\nvt 0.95 0\nvt 0.95 1\nvt 0.55 1\n"
         "usemtl skin\nf 1/1 2/2 3/3 4/4\nf 5/5 6/6 7/7 8/8\n"},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = std::to_string(++run);
        TVX_Mesh* source = Figure("src", c.source);
        TVX_Mesh* dest = Figure("dst", c.dest);
        BindMap(source, ("src" + id + ".png").c_str(), 128, 128, std::vector<unsigned char>(128 * 128 * 3, 90));
        const std::string folder = ConfigFolder("tiles" + id);
        WriteFile(folder + "DestMapGroups.txt", "group Body 2048 4\nmat skin\n");
        SkinshiftConfiguration config;
        config.folder = folder;
        TVX_TransTextureTransferTool engine;
        engine.SetupTransfer(&config, source, dest, install.Path("tiles" + id).c_str(), ("T" + id + "_").c_str(),
                             "png", 2);
        ASSERT_TRUE(engine.PerformTransfer()) << Errors();
        const std::vector<TVX_CorrespondenceRecord> records = ReadCorrespondenceFile(folder + "S2D_Body", 2048 * 4);
        ASSERT_FALSE(records.empty());
        int sourced = 0, misplaced = 0, off = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 2048; ++x) {
                const TVX_CorrespondenceRecord& record = records[static_cast<size_t>(y) * 2048 + x];
                const bool inQuad = x >= 102 && x <= 921;
                if (!inQuad) {
                    if (record.polygon != -1 || record.u != 0.0f || record.v != 0.0f) ++misplaced;
                    continue;
                }
                ++sourced;
                // The quad's own point: x = (u - 0.05) / 0.4 at the texel centre, y = v.
                const float wantU = ((x + 0.5f) / 2048 - 0.05f) / 0.4f, wantV = (y + 0.5f) / 4;
                if (record.polygon != 0 || std::fabs(record.u - wantU) > 1.0f / 128 ||
                    std::fabs(record.v - wantV) > 1.0f / 128)
                    ++off;
            }
        EXPECT_EQ(sourced, 820 * 4);
        EXPECT_EQ(off, 0);
        EXPECT_EQ(misplaced, 0);
    }
}

// A destination texel takes only a voxel of its own bleed group, however
// near another: the source's "eyes" quad lies 0.0005 behind its "skin" quad,
// exactly where the destination's "eyes" quad is. The records are the same
// bytes on a pool of 1, 2 and 8 slots (rows matched in slices).
TEST_F(EngineTest, CreateModeMatchesWithinBleedGroupsOnAnyPoolSize)
{
    std::vector<TVX_CorrespondenceRecord> first;
    int run = 0;
    for (const int slots : {1, 2, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        const std::string id = std::to_string(++run);
        TVX_Mesh* source = Figure("src", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 -0.0005\nv 1 0 -0.0005\n"
                                         "v 1 1 -0.0005\nv 0 1 -0.0005\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                         "usemtl skin\nf 1/1 2/2 3/3 4/4\nusemtl eyes\nf 5/1 6/2 7/3 8/4\n");
        TVX_Mesh* dest = Figure("dst", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                       "usemtl eyes\nf 1/1 2/2 3/3 4/4\n");
        BindMap(source, ("src" + id + ".png").c_str(), 128, 128, std::vector<unsigned char>(128 * 128 * 3, 90));
        const std::string folder = ConfigFolder("bleed" + id);
        WriteFile(folder + "DestMapGroups.txt", "group Body 32 32\nmat eyes\n");
        WriteFile(folder + "SourceBleedIndices.txt", "eyes 2\n");
        WriteFile(folder + "DestBleedIndices.txt", "eyes 2\n");
        SkinshiftConfiguration config;
        config.folder = folder;
        TVX_TransTextureTransferTool engine;
        engine.SetupTransfer(&config, source, dest, install.Path("bleed" + id).c_str(), ("B" + id + "_").c_str(),
                             "png", 2);
        ASSERT_TRUE(engine.PerformTransfer()) << Errors();
        const std::vector<TVX_CorrespondenceRecord> records = ReadCorrespondenceFile(folder + "S2D_Body", 32 * 32);
        ASSERT_FALSE(records.empty());
        int off = 0;
        for (int i = 0; i < 32 * 32; ++i) {
            const TVX_CorrespondenceRecord& record = records[static_cast<size_t>(i)];
            // The texel centre's own point, within a source texel.
            const float wantU = (i % 32 + 0.5f) / 32, wantV = (i / 32 + 0.5f) / 32;
            if (record.polygon != 1 || std::fabs(record.u - wantU) > 1.0f / 128 ||
                std::fabs(record.v - wantV) > 1.0f / 128)
                ++off;
        }
        EXPECT_EQ(off, 0);
        if (first.empty()) first = records;
        EXPECT_EQ(std::memcmp(records.data(), first.data(), 32 * 32 * 12), 0);
    }
}

// The grid of a tile: a cell per 0.001 units of the box on each axis, 1 to
// 100; its positions are stored unwidened.
TEST_F(EngineTest, SetupTreeGridSizesTheGridFromTheTilesBox)
{
    MapGroupInfo group;
    group.name = "Body";
    TVX_DestMapInfo entry;
    entry.group = &group;
    struct Case {
        float box[3];
        int cells[3];
    } cases[] = {{{0.05f, 0.2f, 0.0f}, {50, 100, 1}}, {{0.0005f, 0.0999f, 3.0f}, {1, 99, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box[0] << " x " << c.box[1] << " x " << c.box[2]);
        for (int a = 0; a < 3; ++a) {
            entry.boxMin[a] = 0.0f;
            entry.boxMax[a] = c.box[a];
        }
        TVX_TransTextureTransferTool engine;
        engine.SetupTreeGrid(&entry);
        EXPECT_EQ(std::vector<int>(engine.gridCells, engine.gridCells + 3), std::vector<int>(c.cells, c.cells + 3));
        EXPECT_EQ(std::vector<int>(engine.voxelGrid->cells, engine.voxelGrid->cells + 3),
                  std::vector<int>(c.cells, c.cells + 3));
        EXPECT_FLOAT_EQ(engine.voxelGrid->gridMax[1], c.box[1]);
        EXPECT_FLOAT_EQ(engine.voxelGrid->margin, 0.001f);
        EXPECT_FALSE(engine.voxelGrid->useMargin);
    }
}

// Stage 3 of the voxel shader, the direct colour transfer (the run writes
// correspondence files instead): a destination texel takes the colour of a
// voxel at its very point (texel (0, 0) here), else the colours of the
// nearest voxels of its bleed key weighted by the inverse of their squared
// distances; without one it keeps its colour.
TEST_F(EngineTest, DirectColourTransferStage)
{
    // A destination triangle over the whole of a 4 x 4 map: texel (x, y) at
    // the 3D point ((x + 0.5) / 4, (y + 0.5) / 4, 0).
    TVX_Mesh* dest = Figure("dst", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                                   "usemtl skin\nf 1/1 2/2 4/4 3/3\n");
    TKZMMaterialMapSource* map = Maps()->CreateNewImageMap("direct.png", 4, 4);
    // Voxels of key 1: one at the centre of texel (0, 0), two more above the plane.
    struct Placed {
        float p[3];
        unsigned char rgb[3];
        unsigned char key;
    } placed[] = {
        {{0.125f, 0.125f, 0.0f}, {200, 10, 20}, 1},
        {{0.625f, 0.625f, 0.1f}, {100, 40, 0}, 1},
        {{0.625f, 0.625f, -0.2f}, {0, 80, 250}, 1},
        {{0.375f, 0.375f, 0.0f}, {9, 9, 9}, 2},
    };
    TVX_VoxelTreeGrid grid;
    const float lo[3] = {0, 0, -1}, hi[3] = {1, 1, 1};
    grid.Init(1, 1, 1);
    grid.SetMinMax(lo, hi);
    for (const Placed& v : placed) grid.CountItem(v.p);
    ASSERT_TRUE(grid.CreateTrees());
    for (const Placed& v : placed) {
        TVX_Voxel voxel;
        std::memcpy(voxel.position, v.p, sizeof v.p);
        std::memcpy(voxel.userBytes, v.rgb, 3);
        voxel.key = v.key;
        grid.PopulateVoxel(voxel);
    }
    ASSERT_TRUE(grid.AfterPopulateVoxels());

    struct Case {
        const char* name;
        unsigned char key;
        int capacity;
    } cases[] = {{"nearest of key 1", 1, 1}, {"two nearest of key 1", 1, 2}, {"key 3: none", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(map->GetPixels(), 77, 4 * 4 * 3);
        TVX_ClosestVoxels closest(c.capacity);
        VoxelRasterizer rasterizer(dest, map, &grid, eVoxelStage_DirectColor);
        rasterizer.closest = &closest;
        // Wide enough that the k-d trees are searched whole: the nearest
        // voxels are then the nearest of all (the run's window prunes).
        rasterizer.window = 10.0f;
        EXPECT_TRUE(rasterizer.RasterizeFanTriangle(0, 2, c.key));
        EXPECT_TRUE(rasterizer.RasterizeFanTriangle(0, 3, c.key));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const unsigned char* texel = map->GetPixels() + (y * 4 + x) * 3;
                const float p[3] = {(x + 0.5f) / 4, (y + 0.5f) / 4, 0.0f};
                // The expected colour from the voxels themselves.
                std::vector<std::pair<float, const Placed*>> near;
                for (const Placed& v : placed)
                    if (v.key == c.key) {
                        float d = 0;
                        for (int a = 0; a < 3; ++a) d += (v.p[a] - p[a]) * (v.p[a] - p[a]);
                        near.push_back({d, &v});
                    }
                std::sort(near.begin(), near.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                near.resize(std::min(near.size(), static_cast<size_t>(c.capacity)));
                unsigned char want[3] = {77, 77, 77};
                if (!near.empty() && near[0].first < 1e-30f) {
                    std::memcpy(want, near[0].second->rgb, 3);
                } else if (!near.empty()) {
                    for (int ch = 0; ch < 3; ++ch) {
                        float sum = 0, weights = 0;
                        for (const auto& [d, v] : near) {
                            sum += v->rgb[ch] / d;
                            weights += 1.0f / d;
                        }
                        want[ch] = static_cast<unsigned char>(std::clamp(sum / weights, 0.0f, 255.0f));
                    }
                }
                EXPECT_EQ(std::vector<int>(texel, texel + 3), std::vector<int>(want, want + 3));
            }
    }
}

// No record goes to a raw file that is not open or cannot be written: the
// step fails with its message and status 7, and nothing is exported.
TEST_F(EngineTest, CreateModeRawFileFailures)
{
    TVX_Mesh* source = Figure("src", kQuad);
    TVX_Mesh* dest = Figure("dst", kQuad);
    BindMap(source, "src.png", 128, 128, std::vector<unsigned char>(128 * 128 * 3, 90));
    const std::string folder = ConfigFolder("raw");
    WriteFile(folder + "DestMapGroups.txt", "group Body 4 2\nmat skin\n");
    SkinshiftConfiguration config;
    config.folder = folder;

    // The private temporary folder gone: the file cannot be made.
    {
        const std::string temporary = KZMPrivateTempFolder();
        std::filesystem::remove_all(temporary);
        TVX_TransTextureTransferTool engine;
        engine.SetupTransfer(&config, source, dest, install.Path("raw1").c_str(), "R1_", "png", 2);
        const bool ran = engine.PerformTransfer();
        std::filesystem::create_directory(temporary);
        std::filesystem::permissions(temporary, std::filesystem::perms::owner_all);
        EXPECT_FALSE(ran);
        EXPECT_EQ(engine.status, eTransTextureTransfer_CorrespondenceFailed);
        EXPECT_EQ(Errors().rfind("Cannot write the file " + temporary, 0), 0u) << Errors();
        EXPECT_NE(Errors().find("Error 7"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder + "S2D_Body"));
        EXPECT_FALSE(std::filesystem::exists(install.Path("raw1")));
    }
    // A raw file that takes no write.
    scripted.boxes.clear();
    TVX_TransTextureTransferTool engine;
    engine.SetupTransfer(&config, source, dest, install.Path("raw2").c_str(), "R2_", "png", 2);
    engine.GenerateListOfDestMaps();
    engine.PrepareDestMaps();
    TVX_DestMapInfo* entry = nullptr;
    for (const auto& candidate : engine.destMaps)
        if (candidate->valid) entry = candidate.get();
    ASSERT_NE(entry, nullptr);
    engine.SetupTreeGrid(entry);
    ASSERT_TRUE(engine.PerformMultiStageVoxelPopulation(entry));
    TempFolder files;
    const std::string readOnly = files.Write("records.tmp", std::string(4 * 2 * 12, '\0'));
    entry->group->writeFile = fopen(readOnly.c_str(), "rb");
    entry->group->tempFileName = readOnly;
    engine.TransferVoxelsToDestViaVectorMap(entry);
    EXPECT_EQ(engine.status, eTransTextureTransfer_CorrespondenceFailed);
    EXPECT_EQ(Errors(), "Error writing the file " + readOnly + "\nError 7\n");
    entry->group->Clean();
    EXPECT_FALSE(std::filesystem::exists(readOnly));  // the group's temporary file goes with it
}

// ---- A real transfer between two UV layouts of one figure ----

// The shared figure as source (base layout, its colour map baked from the
// surface function) and destination (a7 layout), and a configuration folder
// naming them with one 1024 x 1024 group "Body".
struct FigureTransferTest : EngineTest {
    static constexpr int kSize = 1024;
    void SetUp() override
    {
        const FigureLayouts& layouts = BodyLayouts();
        base = ParsePlainLayout(layouts.baseObj);
        a7 = ParsePlainLayout(layouts.a7Obj);
        source = Figure("base", layouts.baseObj);
        dest = Figure("a7", layouts.a7Obj);
        ASSERT_EQ(source->GetPolygonCount(), static_cast<int>(base.faces.size()));
        ASSERT_EQ(dest->GetPolygonCount(), static_cast<int>(a7.faces.size()));
        BindMap(source, "base_color.png", kSize, kSize, BakeLayout(base, kSize, 4).rgb);
    }
    void WriteConfiguration(const std::string& folder)
    {
        WriteFile(folder + "settings.ini", "sourceObj base\ndestObj a7\n");
        WriteFile(folder + "DestMapGroups.txt", "group Body 1024 1024\nmat body\n");
    }
    ErrorFigures Check(const char* mode, TKZMMaterialMapSource* map) const
    {
        const ErrorFigures figures = CompareWithBake(map->GetPixels(), BakeLayout(a7, kSize, 0));
        std::printf("%s, base -> a7 at %d: %zu texels, mean error %.3f, 99.9th percentile %.0f\n", mode, kSize,
                    figures.texels, figures.mean, figures.p999);
        EXPECT_GT(figures.texels, static_cast<size_t>(kSize) * kSize / 4);
        return figures;
    }
    PlainLayout base, a7;
    TVX_Mesh *source = nullptr, *dest = nullptr;
};

TEST_F(FigureTransferTest, ClientModeCarriesABakedFunctionFromOneLayoutToTheOther)
{
    // The correspondence from the shared faces: a destination texel inside a
    // face's triangle takes the same barycentric point of the face in the
    // source layout.
    std::vector<TVX_CorrespondenceRecord> records(static_cast<size_t>(kSize) * kSize);
    RasterizeLayout(a7, kSize, [&](int x, int y, int face, const std::array<int, 3>& corners,
                                   const std::array<float, 3>& w) {
        TVX_CorrespondenceRecord& record = records[static_cast<size_t>(y) * kSize + x];
        record.polygon = face;
        for (int k = 0; k < 3; ++k) {
            const auto& uv = base.uvs[static_cast<size_t>(base.faces[static_cast<size_t>(face)][static_cast<size_t>(corners[k])][1])];
            record.u += w[k] * uv[0];
            record.v += w[k] * uv[1];
        }
    });
    const std::string folder = ConfigFolder("human/base_to_a7");
    WriteConfiguration(folder);
    WriteFile(folder + "S2D_Body", Zlib(Records(records)));

    SkinshiftMasterConfiguration master;
    master.Init();
    ASSERT_TRUE(master.SelectCurrentConfiguration("base", "a7"));
    ASSERT_EQ(master.CurrentConfig()->folder, folder);

    TVX_TransTextureTransferTool engine;
    engine.clientMode = true;
    std::vector<int> percentages;
    engine.SetProgressCallback([&](int percent) {
        percentages.push_back(percent);
        return true;
    });
    const std::string output = install.Path("converted/");
    engine.SetupTransfer(master.CurrentConfig(), source, dest, output.c_str(), "Transformed_", "PNG", 2);
    ASSERT_TRUE(engine.PerformTransfer()) << Errors();
    // 30 at the start, then 30 + 70 x (k + 1) / n after the group's last entry
    // (Color, the second of the seven channels).
    EXPECT_EQ(percentages.front(), 30);
    EXPECT_EQ(percentages.back(), 40);
    TKZMMaterialMapSource* map = engine.mapGroups[0]->GetMapForChannel("Color");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(std::string(map->GetName()), "Transformed_Body_Color.PNG");
    EXPECT_EQ(dest->GetMapFromPolygon("Color", 0), map);
    EXPECT_TRUE(std::filesystem::exists(output + "Transformed_Body_Color.PNG"));

    const ErrorFigures figures = Check("client mode", map);
    EXPECT_LE(figures.mean, 1.5);
    EXPECT_LE(figures.p999, 3.0);
}

// The preparation leaves the overdraw buffers of the maps it makes for the
// destination (the output bleeds the maps by them) to be drawn beside the
// fill, and keeps the source's as the rebuild that ends an import drew them:
// once the fill ends (or the drawing is finished at once), every buffer
// holds a full rebuild's bytes, on 1 and 8 slots, and the source's buffer,
// paged out before, is still out (not drawn again).
TEST_F(FigureTransferTest, PreparationLeavesEveryOverdrawBufferAsAFullRebuild)
{
    SkinshiftConfiguration config;
    config.folder = ConfigFolder("human/base_to_a7");
    WriteConfiguration(config.folder);
    // A table without sources: the fill runs its rows and samples nothing.
    WriteFile(config.folder + "S2D_Body",
              Zlib(Records(std::vector<TVX_CorrespondenceRecord>(size_t(kSize) * kSize, {0.0f, 0.0f, -1}))));
    TKZMMaterialMapSource* sourceMap = source->GetMapFromPolygon("Color", 0);
    ASSERT_NE(sourceMap, nullptr);
    auto buffers = [&] {
        std::vector<std::vector<unsigned char>> all;
        for (TKZMMaterialMapSource* map : Maps()->GetMapList().items) {
            const unsigned char* pixels = map->overdrawBuffer.GetPixels();
            all.emplace_back(pixels, pixels + size_t(map->overdrawBuffer.GetWidth()) * map->overdrawBuffer.GetHeight());
        }
        return all;
    };
    auto count = [](TKZMImageMap& buffer, unsigned char value) {
        const unsigned char* pixels = buffer.GetPixels();
        return std::count(pixels, pixels + size_t(buffer.GetWidth()) * buffer.GetHeight(), value);
    };
    int run = 0;
    for (const bool besideTheFill : {false, true})
        for (int slots : {1, 8}) {
            SCOPED_TRACE(testing::Message() << (besideTheFill ? "beside the fill, " : "at once, ") << slots << " slots");
            ScopedPool pool(slots);
            Maps()->OnMapTopologyChanged();  // as an import ends
            const auto sourceCovered = count(sourceMap->overdrawBuffer, 255);
            ASSERT_GT(sourceCovered, kSize * kSize / 4);
            sourceMap->overdrawBuffer.PushPixelsToVirtualMemory();
            ASSERT_TRUE(sourceMap->overdrawBuffer.ArePixelsInVirtualMemory());
            TVX_TransTextureTransferTool engine;
            engine.clientMode = true;
            engine.SetupTransfer(&config, source, dest, install.Path("out").c_str(),
                                 ("P" + std::to_string(++run) + "_").c_str(), "png", 0);
            engine.GenerateListOfDestMaps();
            engine.PrepareDestMaps();
            ASSERT_EQ(engine.status, 0) << Errors();
            if (besideTheFill) {
                engine.PerformTransfer_Client();
                ASSERT_EQ(engine.status, 0) << Errors();
                EXPECT_TRUE(engine.filledMaps.empty());
            } else {
                engine.FinishDestOverdraw();
            }
            EXPECT_TRUE(sourceMap->overdrawBuffer.ArePixelsInVirtualMemory());
            const auto prepared = buffers();
            // The new map's buffer is the destination layout's: drawn, partly covered.
            TKZMMaterialMapSource* colour = engine.mapGroups[0]->GetMapForChannel("Color");
            ASSERT_NE(colour, nullptr);
            ASSERT_EQ(colour->overdrawBuffer.GetWidth(), kSize);
            EXPECT_TRUE(colour->PropertyBool(TVX_OverdrawMapRenderedProperty));
            EXPECT_GT(count(colour->overdrawBuffer, 255), kSize * kSize / 4);
            EXPECT_GT(count(colour->overdrawBuffer, 0), kSize * kSize / 8);
            EXPECT_EQ(count(sourceMap->overdrawBuffer, 255), sourceCovered);
            Maps()->OnMapTopologyChanged();
            EXPECT_TRUE(prepared == buffers());
        }
}

// Create mode finds the correspondence itself (nearest source texel of the
// same surface point); it writes it for the user, never into the installation.
TEST_F(FigureTransferTest, CreateModeComputesTheCorrespondenceFromTheFigures)
{
    const std::string installed = TVX_InstalledSkinshiftDataFolder() + "human/";
    WriteConfiguration(installed);
    SkinshiftMasterConfiguration master;
    master.Init();
    ASSERT_TRUE(master.SelectCurrentConfiguration("base", "a7"));
    ASSERT_EQ(master.CurrentConfig()->folder, installed);

    TVX_TransTextureTransferTool engine;
    const std::string output = install.Path("created/");
    engine.SetupTransfer(master.CurrentConfig(), source, dest, output.c_str(), "Created_", "PNG", 2);
    ASSERT_TRUE(engine.PerformTransfer()) << Errors();
    TKZMMaterialMapSource* map = engine.mapGroups[0]->GetMapForChannel("Color");
    ASSERT_NE(map, nullptr);
    const ErrorFigures figures = Check("create mode", map);
    // Looser than client mode's exact correspondence: a texel takes the
    // nearest source texel centre rather than the same surface point.
    EXPECT_LE(figures.mean, 2.0);
    EXPECT_LE(figures.p999, 6.0);

    EXPECT_FALSE(std::filesystem::exists(installed + "S2D_Body"));
    const std::string written = TVX_UserSkinshiftDataFolder() + "human/S2D_Body";
    const std::string packed = ReadWholeFile(written);
    ASSERT_FALSE(packed.empty());
    EXPECT_FALSE(std::filesystem::exists(written + ".part"));
    // Every texel the destination's body does not cover says "no source".
    std::string raw(static_cast<size_t>(kSize) * kSize * 12, '\0');
    uLongf length = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &length, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    ASSERT_EQ(length, raw.size());
    std::vector<SourcePoint> records(static_cast<size_t>(kSize) * kSize);
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(&records[i].u, raw.data() + i * 12, 4);
        std::memcpy(&records[i].v, raw.data() + i * 12 + 4, 4);
        std::memcpy(&records[i].polygon, raw.data() + i * 12 + 8, 4);
    }
    // Each texel takes the nearest source texel centre of the same surface:
    // off the exact point by up to about half a source texel's diagonal.
    const CorrespondenceFigures distance = CompareCorrespondence(records, a7, base, kSize);
    std::printf("create mode correspondence: %zu texels, %zu without source, distance to the exact source point "
                "mean %.7f, 99.9th percentile %.7f, largest %.7f\n",
                distance.texels, distance.missing, distance.mean, distance.p999, distance.maximum);
    EXPECT_LE(distance.mean, 0.00675);
    EXPECT_LE(distance.p999, 0.0352);
    EXPECT_LE(distance.maximum, 0.068);
    // The rasterizer rounds corners to 1/256 texel: a texel centre closer
    // than that to the border of a UV island may fall on the other side
    // than an exact test puts it (two each way on this figure).
    EXPECT_LE(distance.missing, 4u);
    const Baked coverage = BakeLayout(a7, kSize, 0);
    size_t noSource = 0, wrong = 0;
    for (size_t i = 0; i < coverage.covered.size(); ++i) {
        int32_t polygon;
        std::memcpy(&polygon, raw.data() + i * 12 + 8, 4);
        if (polygon < 0) ++noSource;
        if (!coverage.covered[i] && polygon >= 0) ++wrong;
    }
    EXPECT_LE(wrong, 4u);
    EXPECT_GE(noSource + wrong, coverage.covered.size() - figures.texels);

    // Replayed in client mode from the user's copy, the file gives the same texels.
    SkinshiftConfiguration userCopy = *master.CurrentConfig();
    userCopy.folder = TVX_UserSkinshiftDataFolder() + "human/";
    WriteConfiguration(userCopy.folder);
    for (const auto& [channel, made] : engine.mapGroups[0]->maps) made->SetName("created %s", made->GetName());
    TVX_TransTextureTransferTool client;
    client.clientMode = true;
    client.SetupTransfer(&userCopy, source, dest, install.Path("replayed/").c_str(), "Replayed_", "PNG", 2);
    ASSERT_TRUE(client.PerformTransfer()) << Errors();
    const unsigned char* a = map->GetPixels();
    const unsigned char* b = client.mapGroups[0]->GetMapForChannel("Color")->GetPixels();
    size_t differ = 0;
    for (size_t i = 0; i < coverage.covered.size(); ++i)
        if (coverage.covered[i] && std::memcmp(a + i * 3, b + i * 3, 3) != 0) ++differ;
    EXPECT_EQ(differ, 0u);
}

TEST_F(FigureTransferTest, CreateModeCancelledExportsNothing)
{
    const std::string folder = ConfigFolder("human");
    WriteConfiguration(folder);
    SkinshiftConfiguration config;
    config.folder = folder;
    TVX_TransTextureTransferTool engine;
    int calls = 0;
    // Cancelled during the matching (after the set-up's 30 and the entry's 40 and the grid's 40).
    engine.SetProgressCallback([&](int) { return ++calls < 4; });
    engine.SetupTransfer(&config, source, dest, install.Path("created/").c_str(), "Created_", "PNG", 2);
    EXPECT_FALSE(engine.PerformTransfer());
    EXPECT_TRUE(engine.cancelled);
    EXPECT_EQ(calls, 4);
    EXPECT_FALSE(std::filesystem::exists(folder + "S2D_Body"));
    EXPECT_FALSE(std::filesystem::exists(folder + "S2D_Body.part"));
    EXPECT_FALSE(std::filesystem::exists(install.Path("created/")));
}

}  // namespace
