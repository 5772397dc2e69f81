/*
 * Checks vertex and polygon weight sets, the unions that group items under one name, and the trees
 * that hold them. Most load tests build a text block, either by capturing what a set saves or by
 * assembling it by hand, feed it to ReadBlock and compare the weights that come out. Loaded data
 * can sit paged out or compressed until a weight is read, so the tests ask about that state before
 * they read. Unions refer to their items by ID and do not own them, which is why items here live
 * on the stack or are deleted by the test itself.
 */
#include "scene/TVX_Selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/TVX_Text_IO.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

using Selection = SceneTest;

// Reads through GetVSelect, the same access that expands a compressed set, so checks of the
// compressed or paged-out state belong before a call to this.
std::vector<float> Weights(TVX_Selection& s)
{
    std::vector<float> out;
    for (int i = 0; i < s.GetVCount(); ++i) out.push_back(s.GetVSelect(i));
    return out;
}

TEST_F(Selection, NewSetHasZeroVertexWeights)
{
    TVX_Selection s(100, 3);
    EXPECT_STREQ(s.GetName(), "New Selection");
    EXPECT_EQ(s.GetSelectionType(), eSelectionType_Vertices);
    EXPECT_EQ(Weights(s), std::vector<float>(100, 0.0f));
    EXPECT_FALSE(s.IsReadOnly());
    // The request has no effect on a plain selection, unlike on the morphs locked through a union
    // further down.
    s.SetReadOnly(true);
    EXPECT_FALSE(s.IsReadOnly());
}

TEST_F(Selection, BlockRoundTripsWithEitherBinarySwitch)
{
    // The expectations are the same for both settings: the weights are written as Base64 text
    // whichever way the switch stands.
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        SetSaveAsBinaryFile(binary);
        TVX_Selection source(100, 0);
        source.SetName("Left Arm");
        source.SetSelectionType(eSelectionType_Polygons);
        // The weights run through 0, 1/6, 2/6 up to 1. Most of these have no exact decimal form,
        // so the exact comparison at the end would notice a weight that was rounded on its way
        // through the block.
        for (int i = 0; i < 100; ++i) source.SetVSelect(i, float(i % 7) / 6.0f);
        const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(source.SaveToStream_Text(f, true)); });
        EXPECT_EQ(KeyValue(bytes, "SelectionType"), "1");
        EXPECT_EQ(KeyValue(bytes, "vcount"), "100");
        EXPECT_EQ(KeyValue(bytes, "DeltaCount"), "0");
        EXPECT_EQ(KeyValue(bytes, "Compressed"), "0");
        // 100 floats of 4 bytes make 400 bytes. Base64 turns each started group of 3 bytes into 4
        // characters, so 134 groups give 536; Size counts characters of text, not bytes of data.
        EXPECT_EQ(KeyValue(bytes, "Size"), "536");  // 400 bytes as Base64

        TVX_Selection read(0, 0);
        ReadBlock(read, bytes);
        EXPECT_FALSE(read.IsInMainMemory());
        EXPECT_STREQ(read.GetName(), "Left Arm");
        EXPECT_EQ(read.GetSelectionType(), eSelectionType_Polygons);
        EXPECT_EQ(Weights(read), Weights(source));
    }
}

TEST_F(Selection, CompressedBlockExpandsOnFirstAccess)
{
    // The records are deliberately out of index order, with vertex 0 last: each one is placed by
    // its index, not by its position in the list.
    const TVX_SelectionValue records[3] = {{4, 0.5f}, {49, 1.0f}, {0, 0.25f}};
    const std::string data = Base64Of(records, sizeof records);
    const std::string block = "selection\tS\n{\n\tvcount\t50\n\tCompressed\t1\n\tDeltaCount\t3\n\tdata\t\n\t{\n\t\tSize\t" +
                              std::to_string(data.size()) + "\n" + data + "\n\t}\n}\n";
    TVX_Selection s(0, 0);
    ReadBlock(s, block);
    EXPECT_TRUE(s.IsCompressed());
    EXPECT_EQ(s.GetRecordCount(), 3);
    // This read triggers the expansion, so the checks of the compressed flag and the record count
    // have to stay above it.
    EXPECT_EQ(s.GetVSelect(49), 1.0f);
    EXPECT_FALSE(s.IsCompressed());
    std::vector<float> expected(50, 0.0f);
    expected[4] = 0.5f;
    expected[49] = 1.0f;
    expected[0] = 0.25f;
    EXPECT_EQ(Weights(s), expected);
}

// The same malformed shapes as for morphs: a record outside the set, data
// of the wrong size, records declared but never delivered.
TEST_F(Selection, BlocksThatDoNotFitTheirCountsLoadCleanly)
{
    const TVX_SelectionValue records[2] = {{1, 0.5f}, {7, 1.0f}};
    const std::string data = Base64Of(records, sizeof records);
    // Size states the true length of the two encoded records, so a mismatch in a case comes from
    // the counts declared in its keys.
    auto block = [&](const std::string& keys, bool withData) {
        std::string b = "selection\tS\n{\n" + keys;
        if (withData) b += "\tdata\t\n\t{\n\t\tSize\t" + std::to_string(data.size()) + "\n" + data + "\n\t}\n";
        return b + "}\n";
    };
    struct Case {
        const char* name;
        std::string block;
        std::vector<float> weights;
        const char* warning;
    };
    // With three vertices, record 1 fits and keeps its 0.5 while record 7 is dropped with a
    // warning. A DeltaCount of 5 against two delivered records applies none of them, not even the
    // one that would fit.
    const Case cases[] = {
        {"record outside", block("\tvcount\t3\n\tCompressed\t1\n\tDeltaCount\t2\n", true), {0, 0.5f, 0}, "outside"},
        {"wrong size", block("\tvcount\t3\n\tCompressed\t1\n\tDeltaCount\t5\n", true), {0, 0, 0}, "no data"},
        {"no data", block("\tvcount\t3\n\tCompressed\t1\n\tDeltaCount\t5\n", false), {0, 0, 0}, "no data"},
        {"expanded of another size", block("\tvcount\t3\n", true), {0, 0, 0}, nullptr},
        {"records before the count", block("\tCompressed\t1\n\tDeltaCount\t2\n\tvcount\t3\n", false), {0, 0, 0},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a warning left by an earlier case could satisfy the check of a later one.
        warnings.clear();
        TVX_Selection s(0, 0);
        ReadBlock(s, c.block);
        EXPECT_EQ(Weights(s), c.weights);
        // A null warning means that the case makes no demand on warnings, not that it expects
        // silence.
        if (c.warning) {
            EXPECT_TRUE(Warned(c.warning));
        }
    }
}

// A data block given twice: the second replaces the first, which was paged
// out in between, in either form; the first never comes back and one copy
// stays with the pager.
TEST_F(Selection, ARepeatedDataBlockReplacesTheFirst)
{
    const float first[2] = {0.25f, 0.5f}, second[2] = {1.0f, 0.75f};
    const TVX_SelectionValue firstRecord[1] = {{0, 0.125f}}, secondRecord[1] = {{1, 0.375f}};
    const auto data = [](const std::string& base64) {
        return "\tdata\t\n\t{\n\t\tSize\t" + std::to_string(base64.size()) + "\n" + base64 + "\n\t}\n";
    };
    struct Case {
        const char* name;
        std::string keys;
        std::vector<float> weights;
    };
    // Compressed and DeltaCount apply to the data that follows them. In the last case the first
    // block is therefore read as two plain floats and the second as one record, whose unnamed
    // vertex 0 ends at 0 rather than at the earlier 0.25.
    const Case cases[] = {
        {"expanded twice", "\tvcount\t2\n" + data(Base64Of(first, 8)) + data(Base64Of(second, 8)), {1.0f, 0.75f}},
        {"compressed twice",
         "\tvcount\t2\n\tCompressed\t1\n\tDeltaCount\t1\n" + data(Base64Of(firstRecord, sizeof firstRecord)) +
             data(Base64Of(secondRecord, sizeof secondRecord)),
         {0.0f, 0.375f}},
        {"expanded, then compressed",
         "\tvcount\t2\n" + data(Base64Of(first, 8)) + "\tCompressed\t1\n\tDeltaCount\t1\n" +
             data(Base64Of(secondRecord, sizeof secondRecord)),
         {0.0f, 0.375f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TVX_Selection s(0, 0);
            ReadBlock(s, "selection\tS\n{\n" + c.keys + "}\n");
            EXPECT_FALSE(s.IsInMainMemory());
            EXPECT_EQ(Weights(s), c.weights);
        }
        // The set has to be destroyed before this count, which is why it lives in an inner scope.
        // A block left over from the replaced data would still be counted here.
        EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
    }
}

TEST_F(Selection, LimitsFitTheCountOfTheSetsKind)
{
    TVX_Selection vertices(0, 0), polygons(0, 0);
    // The first limit is for vertices, the second for polygons, and SelectionType decides which
    // one applies. The same vcount of 8 just fits the vertex set but is cut to 5 for the polygon
    // set.
    vertices.SetLoadElementLimits(8, 5);
    polygons.SetLoadElementLimits(8, 5);
    ReadBlock(vertices, "selection\tV\n{\n\tSelectionType\t0\n\tvcount\t8\n}\n");
    ReadBlock(polygons, "selection\tP\n{\n\tSelectionType\t1\n\tvcount\t8\n}\n");
    EXPECT_EQ(vertices.GetVCount(), 8);
    EXPECT_EQ(polygons.GetVCount(), 5);
    EXPECT_TRUE(Warned("fitted to the mesh"));
}

TEST_F(Selection, SizeAddCopyAndIteration)
{
    TVX_Selection s(100, 0);
    for (int i = 0; i < 100; ++i) s.SetVSelect(i, float(i));
    // Shrinking discards the tail for good: after growing back to 100, vertex 39 still has its
    // weight but vertex 40 reads 0 instead of its former 40.
    s.SetVCount(40);
    ASSERT_EQ(s.GetVCount(), 40);
    EXPECT_EQ(s.GetVSelect(39), 39.0f);
    s.SetVCount(100);
    EXPECT_EQ(s.GetVSelect(39), 39.0f);
    EXPECT_EQ(s.GetVSelect(40), 0.0f);

    TVX_Selection a(2, 0), b(2, 0);
    a.SetVSelect(0, 0.7f);
    b.SetVSelect(0, 0.6f);
    a.SetVSelect(1, -0.2f);
    b.SetVSelect(1, 0.1f);
    // Sums are clamped to 0 .. 1: 0.7 + 0.6 gives 1 and -0.2 + 0.1 gives 0. SetVSelect does not
    // cap at 1, as the weight of 39 above shows.
    a.Add(&b);
    EXPECT_EQ(Weights(a), (std::vector<float>{1.0f, 0.0f}));

    TVX_Selection copy(2, 0);
    copy.Copy(&b);
    EXPECT_EQ(Weights(copy), Weights(b));
    EXPECT_EQ(copy.GetSourceID(), static_cast<int32_t>(b.GetID()));
    EXPECT_THROW(copy.Copy(nullptr), KZMException);

    int index = -1;
    float weight = 0.0f;
    ASSERT_TRUE(b.GetFirstValue(&index, &weight));
    // Writes to the vertex the iteration stands on, here index 0, and does not move it: the next
    // step still arrives at index 1.
    EXPECT_TRUE(b.SetCurrentValue(0.9f));
    EXPECT_EQ(b.GetVSelect(0), 0.9f);
    ASSERT_TRUE(b.GetNextValue(&index, &weight));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(b.GetNextValue(&index, &weight));

    TVX_Selection empty(0, 0);
    // Releasing a set that has no data must be harmless, and reading an index outside it gives 0.
    empty.NotInUse("test");
    EXPECT_EQ(empty.GetVSelect(0), 0.0f);
}

// ---- Unions --------------------------------------------------------------------------------------

TEST_F(Selection, UnionDropsIdsOfDeletedItemsKeepingOrder)
{
    // Allocated on the heap because the test deletes them one by one while the union still refers
    // to them.
    auto* first = new TVX_Morph(1, 0);
    auto* second = new TVX_Morph(1, 0);
    auto* third = new TVX_Morph(1, 0);
    TVX_MorphUnion u;
    u.strength = 0.5f;
    u.AddItem(first);
    u.AddItem(second);
    u.AddItem(third);
    // Adding an item a second time or adding null changes nothing, so five calls leave three
    // items.
    u.AddItem(second);
    u.AddItem(nullptr);
    EXPECT_EQ(u.GetItemCount(), 3);
    // The IDs are noted now because the items cannot be asked once they are deleted.
    const uint32_t ids[2] = {first->GetID(), third->GetID()};
    delete second;
    EXPECT_EQ(u.GetItemCount(), 2);
    EXPECT_EQ(u.itemIDs.items, std::vector<uint32_t>(ids, ids + 2));
    EXPECT_EQ(u.GetItem(5), nullptr);
    delete first;
    delete third;
    EXPECT_EQ(u.GetItemCount(), 0);
    EXPECT_EQ(u.strength, 0.5f);
}

TEST_F(Selection, UnionRenamesAndLocksItsItemsButIsNeverReadOnlyItself)
{
    TVX_Morph a(1, 0), b(1, 0);
    a.SetName("Smile");
    b.SetName("smile");
    TVX_MorphUnion u;
    u.SetName("Smile");
    u.AddItem(&a);
    u.AddItem(&b);
    // The name is a printf-style format, and the slash in the result becomes an underscore. The
    // new name reaches both items, although one of them differed from the union's old name in
    // case.
    u.SetName("%s Copy", "Smile/2");
    EXPECT_STREQ(u.GetName(), "Smile_2 Copy");
    EXPECT_STREQ(a.GetName(), "Smile_2 Copy");
    EXPECT_STREQ(b.GetName(), "Smile_2 Copy");
    u.SetReadOnly(true);
    EXPECT_TRUE(a.IsReadOnly());
    EXPECT_TRUE(b.IsReadOnly());
    EXPECT_FALSE(u.IsReadOnly());

    b.SetName("Other");
    // Compares with the union's current name, "Smile_2 Copy", so the item just renamed to "Other"
    // goes and the first one stays.
    u.PurgeItemsOfDifferentName();
    EXPECT_EQ(u.GetItemCount(), 1);
    EXPECT_EQ(u.GetItem(0), &a);

    u.strength = 0.25f;
    u.minStrength = -2.0f;
    u.CopyParametersToAllItems();
    EXPECT_EQ(a.strength, 0.25f);
    EXPECT_EQ(a.minStrength, -2.0f);
}

TEST_F(Selection, MorphUnionBlockWritesCurrentTwiceAndReadsItBack)
{
    TVX_MorphUnion u;
    u.SetName("Brow");
    u.strength = 0.123456789f;
    u.minStrength = -1.0f;
    u.maxStrength = 3.0f;
    u.SetCurrent(true);
    const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(u.SaveToStream_Text(f, true)); });
    size_t count = 0;
    // The tabs and the newline are part of the search text, so a longer key or a value such as 10
    // would not be counted.
    for (size_t at = bytes.find("\tCurrent\t1\n"); at != std::string::npos; at = bytes.find("\tCurrent\t1\n", at + 1))
        ++count;
    EXPECT_EQ(count, 2u);
    // Eight digits are enough here: 0.12345679 parses to the same float as 0.123456789, so the
    // strength survives the round trip exactly.
    EXPECT_EQ(KeyValue(bytes, "Strength"), "0.12345679");

    TVX_MorphUnion read;
    ReadBlock(read, bytes);
    EXPECT_TRUE(read.IsCurrent());
    EXPECT_EQ(read.strength, 0.12345679f);
    EXPECT_EQ(read.minStrength, -1.0f);
    EXPECT_EQ(read.maxStrength, 3.0f);
    EXPECT_STREQ(read.GetName(), "Brow");

    TVX_MorphUnion plain;
    const std::string notCurrent = Capture([&](FILE* f) { plain.SaveToStream_Text(f, true); });
    EXPECT_EQ(KeyValue(notCurrent, "Current"), "0");
}

TEST_F(Selection, SelectionUnionTakesTheTypeOfItsFirstItem)
{
    TVX_SelectionUnion u;
    // A union without items has no first item to ask and reports vertices.
    EXPECT_EQ(u.GetSelectionType(), eSelectionType_Vertices);
    TVX_Selection polygons(2, 0), vertices(2, 0);
    polygons.SetSelectionType(eSelectionType_Polygons);
    u.AddItem(&polygons);
    u.AddItem(&vertices);
    EXPECT_EQ(u.GetSelectionType(), eSelectionType_Polygons);
}

// Trees read their item blocks into items of their kind, and sub-groups into
// groups of their own class.
TEST_F(Selection, TreesReadItemsAndSubGroups)
{
    TVX_MorphTreeGroup morphs;
    // Item A is a direct child, while B sits inside the group Face and must turn up in that
    // group's own list, not in the root's.
    ReadBlock(morphs, "morphs\t\n{\n\tHidden\t0\n\tmorph\tA\n\t{\n\t\tvcount\t2\n\t}\n\tgroup\tFace\n\t{\n\t\tmorph\tB\n"
                      "\t\t{\n\t\t\tName\tB\n\t\t}\n\t}\n}\n");
    ASSERT_EQ(morphs.Items().Count(), 1);
    auto* a = dynamic_cast<TVX_Morph*>(morphs.Items()[0]);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetVCount(), 2);
    auto* face = dynamic_cast<TVX_MorphTreeGroup*>(morphs.GetChild());
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->GetName(), "Face");
    ASSERT_EQ(face->Items().Count(), 1);
    EXPECT_STREQ(face->Items()[0]->GetName(), "B");

    TVX_SelectionUnionGroup unions;
    ReadBlock(unions, "selections\t\n{\n\tselection\tHead\n\t{\n\t\tName\tHead\n\t}\n}\n");
    ASSERT_EQ(unions.Items().Count(), 1);
    // In this tree a selection block becomes a union rather than a plain weight set. It starts
    // with a name and no items.
    auto* head = dynamic_cast<TVX_SelectionUnion*>(unions.Items()[0]);
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->GetName(), "Head");
    EXPECT_EQ(head->GetItemCount(), 0);
}

}  // namespace
