// The brush image and brush shape libraries built from the installation's folders.
#include <gtest/gtest.h>

#include "app/AppTestScene.h"
#include "app/TVX_BrushImageLibrary.h"

namespace {

std::vector<std::string> Items(TVX_TreeGroup* group)
{
    std::vector<std::string> names;
    for (TVX_Thingy* item : group->Items().items) names.push_back(item->GetName());
    return names;
}

// Lists direct children only: GetChild gives the first one and GetNext follows its siblings, so a
// parent without children yields an empty list.
std::vector<std::string> Groups(TVX_TreeGroup* parent)
{
    std::vector<std::string> names;
    for (TVX_TreeGroup* child = parent->GetChild(); child; child = child->GetNext()) names.push_back(child->GetName());
    return names;
}

TEST(BrushLibrary, FolderNames)
{
    struct Case {
        const char* path;
        const char* shown;
    };
    // A prefix goes only when the dash is the third character: "AB-Cd" becomes "Cd", while "A-B"
    // and "ABC-d" stay whole. A trailing slash is ignored, and "Set.2" is cut at its dot.
    for (const Case& c : {Case{"/x/A-B/", "A-B"}, Case{"/x/ABC-d", "ABC-d"}, Case{"/x/AB-Cd", "Cd"}, Case{"/x/12-Stone/", "Stone"},
                          Case{"/x/Set.2/", "Set"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(TVX_BrushFolderDisplayName(c.path), c.shown);
    }
}

TEST(BrushLibrary, GroupsAndEntriesAreSortedAndFiltered)
{
    AppFixture app;
    // Zebra is written before Apple and b before a, so creation order cannot pass for sorting. The
    // upper-case PNG must be accepted and the gif left out.
    for (const char* file : {"Images/02-Zebra/b.PNG", "Images/02-Zebra/a.jpeg", "Images/02-Zebra/c.gif",
                             "Images/01-Apple/x.png", "BrushShapes/Round/hard.png"})
        app.install.Write(file, "picture");
    TVX_UpdateBrushImageLibraryFromDisc();
    TVX_UpdateBrushShapesFromDisc();
    TVX_TreeGroup* images = App->BrushImages.get();
    EXPECT_EQ(Items(images), (std::vector<std::string>{"___NoTexture", "___LoadTexture"}));
    ASSERT_EQ(Groups(images), (std::vector<std::string>{"Apple", "Zebra"}));
    // The assertion above ends the test unless both groups exist, so this chain cannot meet a null
    // child.
    TVX_TreeGroup* zebra = images->GetChild()->GetNext();
    EXPECT_EQ(Items(zebra), (std::vector<std::string>{"a", "b"}));
    auto* entry = dynamic_cast<TBrushImageLibraryEntry*>(zebra->Items()[1]);
    ASSERT_NE(entry, nullptr);
    // The shown names lose "02-" and ".PNG", but the stored path keeps both.
    EXPECT_EQ(entry->GetFilePath(), app.install.Root() + "Images/02-Zebra/b.PNG");
    TVX_TreeGroup* shapes = App->BrushShapes.get();
    EXPECT_EQ(Items(shapes), (std::vector<std::string>{"___LoadTexture"}));
    ASSERT_EQ(Groups(shapes), (std::vector<std::string>{"Round"}));
    EXPECT_EQ(Items(shapes->GetChild()), (std::vector<std::string>{"hard"}));
}

}  // namespace
