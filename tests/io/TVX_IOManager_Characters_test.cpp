// The import/export manager's character and pose-file commands work on the
// current object with the manager's options: the files they write are the
// ones the character writers give for that object.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "IOTestSupport.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/TOS.h"
#include "io/ProjectTestScene.h"
#include "io/TVX_IOManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "support/TempFolder.h"

namespace {

class CharacterCommands : public testing::Test {
protected:
    void SetUp() override
    {
        source = CopyFixtureLibrary(folder);
        io = app.IO();
        io->ImportMorphs = true;
        io->ImportMaps = false;
        ASSERT_TRUE(io->ImportCR2File(source.c_str()));
        TVX_Mesh* mesh = app.Objects()->GetCurrentMesh();
        ASSERT_TRUE(mesh);
        // The new morph of the golden files: vertex 3 on the hip-chest seam,
        // 9 in the hip only, 11 in the head only.
        const std::map<int, std::vector<float>> nose = {
            {3, {0.5f, 0, 0}}, {9, {0, 0, -0.25f}}, {11, {0.125f, 0.25f, 0}}};
        TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
        morph->SetName("Nose");
        for (const auto& [v, d] : nose)
            for (int k = 0; k < 3; ++k) morph->GetVertex(v)[k] = d[static_cast<size_t>(k)];
        mesh->SetCurrentMorph(morph);
    }
    ProjectFixture app;
    TempFolder folder;
    std::string source;
    ScopedPager pager;
    RecordedMessages recorded;
    TVX_IOManager* io = nullptr;
};

}  // namespace

// The write-back through the manager gives the golden file: the new morph
// only, never the dials the character already had (they stay read-only when
// the application regroups the mesh's morphs).
TEST_F(CharacterCommands, WriteBackAndMorFileOfTheCurrentObject)
{
    const std::string output = folder.Path("Runtime/Libraries/Character/Fixture/New.cr2");
    ASSERT_TRUE(io->InjectMorphsIntoCR2File(source.c_str(), output.c_str()));
    const std::string written = ReadWholeFile(output);
    EXPECT_EQ(written.find("targetGeom PBMBelly"), std::string::npos);
    EXPECT_TRUE(written == ReadWholeFile(GoldenFile("Fixture-Nose.cr2")));
    EXPECT_TRUE(ReadWholeFile(source) == ReadWholeFile(FixtureCharacter()));

    ASSERT_TRUE(io->ExportMORFile(folder.Path("Nose.pz2").c_str(), "Nose", false));
    EXPECT_TRUE(ReadWholeFile(folder.Path("Nose.pz2")) == ReadWholeFile(GoldenFile("Nose.pz2")));
}

TEST_F(CharacterCommands, MatFileNeedsACurrentObject)
{
    const std::string path = folder.Path("Fixture.pz2");
    ASSERT_TRUE(io->ExportMATFile(path.c_str()));
    EXPECT_TRUE(TOS::FileExists(path.c_str()));
    ASSERT_FALSE(recorded.messages.empty());
    EXPECT_EQ(recorded.messages.back(), "Exported the MAT file " + path);

    app.Objects()->SetCurrentObject(nullptr);
    const std::string none = folder.Path("none.pz2");
    EXPECT_FALSE(io->ExportMATFile(none.c_str()));
    EXPECT_FALSE(io->ExportMORFile(none.c_str(), "Nose", false));
    EXPECT_FALSE(TOS::FileExists(none.c_str()));
}
