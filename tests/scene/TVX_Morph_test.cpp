/*
 * Exercises a morph in its two forms, one delta for each vertex or a short list of records that
 * each name a vertex, and its text block. Blocks are captured from a source or written by hand,
 * read into an empty morph, and checked first for form and counts and then through Deltas, which
 * expands the values to three floats a vertex. Reading leaves the data with the pager, and access
 * to a vertex or a record brings it back, so checks on paging come before checks on content. The
 * remaining cases cover resizing, iteration, arithmetic, change tracking and truncation.
 */
#include "scene/TVX_Morph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/TVX_Text_IO.h"
#include "scene/SceneFixtures.h"

namespace {

using Morph = SceneTest;

// The deltas of every vertex, expanded.
std::vector<float> Deltas(TVX_Morph& morph)
{
    // GetVertex brings a paged-out morph back into memory, so a test that checks IsInMainMemory
    // has to do so before calling this.
    std::vector<float> out;
    for (int v = 0; v < morph.GetVCount(); ++v) out.insert(out.end(), morph.GetVertex(v), morph.GetVertex(v) + 3);
    return out;
}

// A "morph" block as a character file would write it, with free keys.
std::string MorphBlock(const std::string& keys, const std::string& data)
{
    std::string block = "morph\tHand\n{\n" + keys;
    // Empty data still yields a data block, with Size 0, unless the keys already contain one.
    // Cases that need a morph with no data block at all therefore spell out the whole text.
    if (!data.empty() || keys.find("data") == std::string::npos)
        block += "\tdata\t\n\t{\n\t\tSize\t" + std::to_string(data.size()) + "\n" + data + "\n\t}\n";
    return block + "}\n";
}

TEST_F(Morph, NewMorphIsExpandedZeroAndFullStrength)
{
    TVX_Morph empty(0, 7);
    EXPECT_FALSE(empty.IsCompressed());
    EXPECT_EQ(empty.strength, 1.0f);
    EXPECT_EQ(empty.minStrength, 0.0f);
    EXPECT_EQ(empty.maxStrength, 1.0f);
    EXPECT_EQ(empty.GetOwnerMeshID(), 7u);
    int v = -1;
    float* d = nullptr;
    // With no vertices the iteration ends before it starts, and the expanded array is null instead
    // of an empty allocation.
    EXPECT_FALSE(empty.GetFirstDelta(&v, &d));
    EXPECT_EQ(empty.GetPointerToExpandedArray(), nullptr);

    TVX_Morph morph(4, 0);
    EXPECT_EQ(Deltas(morph), std::vector<float>(12, 0.0f));
    // 4 vertices with three floats of 4 bytes each.
    EXPECT_EQ(morph.GetApproximateSize(), 48u);
}

// Writing and reading both forms must give back the form, the counts, the
// strengths and the deltas exactly, whatever the binary switch says (the
// morph block always holds a Base64 array), and leave the read morph paged out.
TEST_F(Morph, BlockRoundTripsBothFormsWithEitherBinarySwitch)
{
    for (bool binary : {false, true}) {
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(binary ? "binary" : "text") + (compressed ? " compressed" : " expanded"));
            SetSaveAsBinaryFile(binary);
            TVX_Morph source(6, 0);
            source.SetName("Cheek Puff");
            // The three strengths are sums of powers of two, so their eight decimals are exact and
            // the values can be compared with ==.
            source.strength = 0.375f;
            source.minStrength = -1.5f;
            source.maxStrength = 2.25f;
            if (compressed) {
                // Five records for six vertices, out of order and with none for vertex 3, so a
                // reader that sorts or fills gaps would be noticed.
                source.InitializeCompressed(5);
                const TVX_MorphDelta records[5] = {
                    {4, {1.0f, 2.0f, 3.0f}}, {0, {-0.5f, 0.25f, 8.0f}}, {5, {0.1f, 0.2f, 0.3f}},
                    {2, {7.0f, 0.0f, -7.0f}}, {1, {1e-7f, -3e5f, 0.5f}}};
                for (int i = 0; i < 5; ++i) *source.GetDelta(i) = records[i];
            } else {
                // Each of the 18 numbers is different, running from -1 to 1.125 in steps of 0.125,
                // so swapped components or vertices would show.
                for (int v = 0; v < 6; ++v)
                    for (int k = 0; k < 3; ++k) source.GetVertex(v)[k] = 0.125f * float(v * 3 + k) - 1.0f;
            }
            const std::string bytes = Capture([&](FILE* f) { EXPECT_TRUE(source.SaveToStream_Text(f, true)); });
            EXPECT_EQ(KeyValue(bytes, "vcount"), "6");
            EXPECT_EQ(KeyValue(bytes, "DeltaCount"), compressed ? "5" : "0");
            EXPECT_EQ(KeyValue(bytes, "Compressed"), compressed ? "1" : "0");
            EXPECT_EQ(KeyValue(bytes, "Strength"), "0.37500000");
            EXPECT_EQ(KeyValue(bytes, "MinStrength"), "-1.50000000");
            EXPECT_EQ(KeyValue(bytes, "MaxStrength"), "2.25000000");
            // 80 bytes of records or 72 bytes of triples, as Base64 characters.
            EXPECT_EQ(KeyValue(bytes, "Size"), compressed ? "108" : "96");
            // A reverse search limited to position 0 matches at the very start or not at all.
            EXPECT_EQ(bytes.rfind("morph\tCheek Puff\n{\n", 0), 0u);

            TVX_Morph read(0, 0);
            ReadBlock(read, bytes);
            // Has to be the first check after reading, since GetDelta and Deltas below bring the
            // data back.
            EXPECT_FALSE(read.IsInMainMemory());
            EXPECT_STREQ(read.GetName(), "Cheek Puff");
            EXPECT_EQ(read.IsCompressed(), compressed);
            EXPECT_EQ(read.GetVCount(), 6);
            EXPECT_EQ(read.GetDeltaCount(), compressed ? 5 : 0);
            EXPECT_EQ(read.strength, 0.375f);
            EXPECT_EQ(read.minStrength, -1.5f);
            EXPECT_EQ(read.maxStrength, 2.25f);
            if (compressed) {
                // Compared bit for bit: the array travels as raw bytes, so even 1e-7 must survive
                // without rounding.
                for (int i = 0; i < 5; ++i)
                    EXPECT_EQ(std::memcmp(read.GetDelta(i), source.GetDelta(i), sizeof(TVX_MorphDelta)), 0) << i;
            }
            EXPECT_EQ(Deltas(read), Deltas(source));
        }
    }
}

// Array readers must never trust the array: a wrong size is dropped, and
// records naming vertices outside the morph are left out, not written.
TEST_F(Morph, BlocksThatDoNotFitTheirCountsLoadCleanly)
{
    // Two triples, 24 bytes, where a vcount of 3 needs 36.
    const float triples[6] = {1, 2, 3, 4, 5, 6};
    // 48 bytes of records, of which only the first names a vertex of a three-vertex morph; 99 and
    // -1 lie outside on either side.
    const TVX_MorphDelta records[3] = {{1, {1, 1, 1}}, {99, {2, 2, 2}}, {-1, {3, 3, 3}}};
    struct Case {
        const char* name;
        std::string block;
        bool compressed;
        int deltaCount;
        std::vector<float> deltas;
        const char* warning;
    };
    const std::vector<float> zeros(9, 0.0f);
    // Data of the wrong size leaves zeros, and a compressed morph then has no records at all. Of
    // the three records in the third case one is left. Key order matters: "Compressed" ahead of
    // the counts leaves the morph expanded, while after them it takes effect even if they are
    // negative.
    const Case cases[] = {
        {"expanded data shorter than vcount", MorphBlock("\tvcount\t3\n", Base64Of(triples, 24)), false, 0, zeros,
         nullptr},
        {"compressed data shorter than DeltaCount",
         MorphBlock("\tvcount\t3\n\tDeltaCount\t4\n\tCompressed\t1\n", Base64Of(records, 48)), true, 0, zeros,
         "no data"},
        {"records outside the morph",
         MorphBlock("\tvcount\t3\n\tDeltaCount\t3\n\tCompressed\t1\n", Base64Of(records, 48)), true, 1,
         {0, 0, 0, 1, 1, 1, 0, 0, 0}, "outside"},
        {"compressed without a data block", "morph\tHand\n{\n\tvcount\t3\n\tDeltaCount\t2\n\tCompressed\t1\n}\n", true,
         0, zeros, "no data"},
        {"counts after Compressed", "morph\tHand\n{\n\tCompressed\t1\n\tDeltaCount\t2\n\tvcount\t3\n}\n", false, 0,
         zeros, nullptr},
        {"negative counts", "morph\tHand\n{\n\tvcount\t-5\n\tDeltaCount\t-2\n\tCompressed\t1\n}\n", true, 0, {},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by all cases, and an old warning would satisfy the check.
        warnings.clear();
        TVX_Morph morph(0, 0);
        ReadBlock(morph, c.block);
        EXPECT_EQ(morph.IsCompressed(), c.compressed);
        EXPECT_EQ(morph.GetDeltaCount(), c.deltaCount);
        EXPECT_EQ(Deltas(morph), c.deltas);
        if (c.warning) {
            EXPECT_TRUE(Warned(c.warning));
        }
    }
}

// A data block given twice: the first is read and paged out before the
// second arrives, which must replace it in either form (never be written
// into the paged-out array, nor leave the first to come back later). One
// copy stays with the pager.
TEST_F(Morph, ARepeatedDataBlockReplacesTheFirst)
{
    const float first[3] = {1, 2, 3}, second[3] = {-4, 5.5f, 6};
    const TVX_MorphDelta firstRecord[1] = {{0, {7, 8, 9}}}, secondRecord[1] = {{1, {-1, -2, -3}}};
    // Makes only the data block, so that a case can place two of them with other keys in between.
    const auto data = [](const std::string& base64) {
        return "\tdata\t\n\t{\n\t\tSize\t" + std::to_string(base64.size()) + "\n" + base64 + "\n\t}\n";
    };
    struct Case {
        const char* name;
        std::string keys;
        std::vector<float> deltas;
    };
    // Keys act in the order they stand. In the mixed cases the keys between the two blocks switch
    // the form, and the second block is read in the new one. The second values differ from the
    // first, so leftovers would show in the deltas.
    const Case cases[] = {
        {"expanded twice", "\tvcount\t1\n" + data(Base64Of(first, 12)) + data(Base64Of(second, 12)), {-4, 5.5f, 6}},
        {"compressed twice",
         "\tvcount\t2\n\tDeltaCount\t1\n\tCompressed\t1\n" + data(Base64Of(firstRecord, sizeof firstRecord)) +
             data(Base64Of(secondRecord, sizeof secondRecord)),
         {0, 0, 0, -1, -2, -3}},
        {"expanded, then compressed",
         "\tvcount\t2\n" + data(Base64Of(std::vector<float>{1, 2, 3, 4, 5, 6}.data(), 24)) +
             "\tDeltaCount\t1\n\tCompressed\t1\n" + data(Base64Of(secondRecord, sizeof secondRecord)),
         {0, 0, 0, -1, -2, -3}},
        {"compressed, then expanded",
         "\tvcount\t1\n\tDeltaCount\t1\n\tCompressed\t1\n" + data(Base64Of(firstRecord, sizeof firstRecord)) +
             "\tCompressed\t0\n" + data(Base64Of(second, 12)),
         {-4, 5.5f, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The morph lives in an inner scope so that its destructor has run before the last
            // check, which expects the pager to hold nothing any more.
            TVX_Morph morph(0, 0);
            ReadBlock(morph, "morph\tHand\n{\n" + c.keys + "}\n");
            EXPECT_FALSE(morph.IsInMainMemory());
            // Two data blocks were read but only one may be stored, otherwise the first has been
            // left behind.
            EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 1u);
            EXPECT_EQ(Deltas(morph), c.deltas);
        }
        EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
    }
}

TEST_F(Morph, VertexLimitFitsABlockToItsMesh)
{
    const float triples[6] = {1, 2, 3, 4, 5, 6};
    TVX_Morph morph(0, 0);
    // Has to be set before reading, as the limit is applied while the block loads. The block's 2
    // vertices become 3, so 36 bytes are wanted and the 24 given do not fit.
    morph.SetLoadVertexLimit(3);
    ReadBlock(morph, MorphBlock("\tvcount\t2\n", Base64Of(triples, 24)));
    EXPECT_EQ(morph.GetVCount(), 3);
    EXPECT_TRUE(Warned("fitted to the mesh"));
    // The data of the other count does not fit and is dropped.
    EXPECT_EQ(Deltas(morph), std::vector<float>(9, 0.0f));
}

TEST_F(Morph, SetVCountKeepsHeadAndExpandsForGood)
{
    TVX_Morph morph(3, 0);
    morph.InitializeCompressed(2);
    *morph.GetDelta(0) = {2, {1, 2, 3}};
    *morph.GetDelta(1) = {0, {4, 5, 6}};
    // Growing keeps what was there: the record of vertex 0 lands in the first triple, that of
    // vertex 2 in the third, and the new vertex 3 is zero. The records are gone afterwards, so
    // DeltaCount is 0.
    morph.SetVCount(4);
    EXPECT_FALSE(morph.IsCompressed());
    EXPECT_EQ(morph.GetDeltaCount(), 0);
    EXPECT_EQ(Deltas(morph), (std::vector<float>{4, 5, 6, 0, 0, 0, 1, 2, 3, 0, 0, 0}));
    // Shrinking to one vertex keeps only the first triple.
    morph.SetVCount(1);
    EXPECT_EQ(Deltas(morph), (std::vector<float>{4, 5, 6}));
}

// A morph made compressed covers its mesh's vertices without ever holding
// the expanded form, and expands like any other.
TEST_F(Morph, NewCompressedHoldsOnlyItsRecords)
{
    // The caller owns the morph that is returned, hence the unique_ptr.
    std::unique_ptr<TVX_Morph> morph(TVX_Morph::NewCompressed(4, 7, 2));
    EXPECT_EQ(morph->GetVCount(), 4);
    EXPECT_TRUE(morph->IsCompressed());
    EXPECT_EQ(morph->GetDeltaCount(), 2);
    // Two records of 16 bytes make 32, against 48 for four expanded vertices.
    EXPECT_EQ(morph->GetApproximateSize(), 2u * 16);
    *morph->GetDelta(0) = {3, {1, 2, 3}};
    *morph->GetDelta(1) = {1, {4, 5, 6}};
    EXPECT_EQ(Deltas(*morph), (std::vector<float>{0, 0, 0, 4, 5, 6, 0, 0, 0, 1, 2, 3}));
}

// Compress leaves the form as it finds it: an expanded morph stays expanded with its values, and a
// compressed one keeps its records.
TEST_F(Morph, CompressEndsAnEditWithoutConverting)
{
    TVX_Morph expanded(2, 0);
    expanded.GetVertex(1)[2] = 5.0f;
    expanded.Compress();
    EXPECT_FALSE(expanded.IsCompressed());
    EXPECT_EQ(expanded.GetVertex(1)[2], 5.0f);

    TVX_Morph compressed(2, 0);
    compressed.InitializeCompressed(1);
    *compressed.GetDelta(0) = {1, {0, 0, 9}};
    compressed.Compress();
    EXPECT_TRUE(compressed.IsCompressed());
    EXPECT_EQ(compressed.GetDeltaCount(), 1);
}

TEST_F(Morph, IterationYieldsRecordsInStoredOrderOrEveryVertex)
{
    TVX_Morph compressed(5, 0);
    // Vertex 3 gets two records. The iteration must yield both, in the order in which they are
    // stored, without merging them.
    compressed.InitializeCompressed(3);
    *compressed.GetDelta(0) = {3, {1, 0, 0}};
    *compressed.GetDelta(1) = {1, {2, 0, 0}};
    *compressed.GetDelta(2) = {3, {3, 0, 0}};
    std::vector<std::pair<int, float>> seen;
    int v = 0;
    float* d = nullptr;
    for (bool more = compressed.GetFirstDelta(&v, &d); more; more = compressed.GetNextDelta(&v, &d))
        seen.emplace_back(v, d[0]);
    EXPECT_EQ(seen, (std::vector<std::pair<int, float>>{{3, 1.0f}, {1, 2.0f}, {3, 3.0f}}));
    // Expanding lets the later record of a vertex win.
    EXPECT_EQ(compressed.GetVertex(3)[0], 3.0f);

    TVX_Morph expanded(3, 0);
    int count = 0;
    // An expanded morph yields vertices 0, 1 and 2 in turn, although all their deltas are zero.
    for (bool more = expanded.GetFirstDelta(&v, &d); more; more = expanded.GetNextDelta(&v, &d)) EXPECT_EQ(v, count++);
    EXPECT_EQ(count, 3);
}

TEST_F(Morph, CopyAddAndSubtract)
{
    TVX_Morph source(3, 0);
    source.InitializeCompressed(1);
    *source.GetDelta(0) = {2, {1, 2, 3}};
    // The 7 vertices it starts with do not matter: Copy takes over the source's 3 and leaves the
    // result expanded even though the source is compressed.
    TVX_Morph copy(7, 0);
    copy.Copy(&source);
    EXPECT_FALSE(copy.IsCompressed());
    EXPECT_EQ(copy.GetVCount(), 3);
    EXPECT_EQ(copy.GetSourceID(), static_cast<int32_t>(source.GetID()));
    EXPECT_EQ(Deltas(copy), (std::vector<float>{0, 0, 0, 0, 0, 0, 1, 2, 3}));

    // An expanded addend goes through the worker pool: use enough vertices.
    TVX_Morph big(1000, 0), addend(1000, 0);
    // The two morphs use different components, so the sum shows both apart: vertex 999 gets 999 in
    // the first and 2 in the second.
    for (int v = 0; v < 1000; ++v) {
        big.GetVertex(v)[0] = float(v);
        addend.GetVertex(v)[1] = 2.0f;
    }
    big.Add(&addend);
    // The source has 3 vertices against 1000, and a mismatch must change nothing.
    big.Subtract(&source);  // other vertex count: nothing
    EXPECT_EQ(big.GetVertex(999)[0], 999.0f);
    EXPECT_EQ(big.GetVertex(999)[1], 2.0f);
    big.Subtract(&addend);
    EXPECT_EQ(big.GetVertex(500)[1], 0.0f);
}

TEST_F(Morph, PagedMorphComesBackOnAccessAndChangeTrackingFlips)
{
    TVX_Morph morph(2, 0);
    morph.GetVertex(1)[0] = 4.0f;
    morph.NotInUse("test");
    EXPECT_FALSE(morph.IsInMainMemory());
    // The raw pointer is not a way to page in: it throws while the data is away. GetVertex on the
    // next line does bring it back, with its value.
    EXPECT_THROW(morph.GetPointerToExpandedArray(), KZMException);
    EXPECT_EQ(morph.GetVertex(1)[0], 4.0f);
    EXPECT_TRUE(morph.IsInMainMemory());

    // A morph starts out needing a welding update, OnUpdateWelded settles that, and OnChanged asks
    // for it again and also marks the morph as modified.
    EXPECT_TRUE(morph.UpdateWeldingRequired());
    morph.OnUpdateWelded();
    EXPECT_FALSE(morph.UpdateWeldingRequired());
    morph.OnChanged();
    EXPECT_TRUE(morph.UpdateWeldingRequired());
    EXPECT_TRUE(morph.IsModified());
}

TEST_F(Morph, TruncateDeltaCount)
{
    TVX_Morph morph(4, 0);
    morph.InitializeCompressed(3);
    for (int i = 0; i < 3; ++i) *morph.GetDelta(i) = {i, {float(i), 0, 0}};
    // A count above the present 3 changes nothing, as truncating never adds records.
    morph.TruncateDeltaCount(5);
    EXPECT_EQ(morph.GetDeltaCount(), 3);
    morph.TruncateDeltaCount(2);
    EXPECT_EQ(morph.GetDeltaCount(), 2);
    EXPECT_EQ(morph.EndDeltas() - morph.BeginDeltas(), 2);
    // A negative count is taken as zero, and without records BeginDeltas is null.
    morph.TruncateDeltaCount(-1);
    EXPECT_EQ(morph.GetDeltaCount(), 0);
    EXPECT_EQ(morph.BeginDeltas(), nullptr);
}

}  // namespace
