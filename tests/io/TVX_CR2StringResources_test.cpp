#include "io/TVX_CR2StringResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// References resolve to the exact stored text (case kept), and only listed
// pairs resolve: index 0, one past a table's end and an unlisted table stay
// references.
TEST(CR2StringResources, ReferencesResolveOnlyToListedEntries)
{
    struct Case {
        const char* reference;
        const char* expected;
    };
    const Case cases[] = {
        {"GetStringRes(1024,6)", "Hip"},
        {"GetStringRes(1024,1)", "Body"},
        {"GetStringRes(1024,103)", "InnerMatSphere"},
        {"GetStringRes(1024,104)", "outerMatSphere"},
        {"GetStringRes(1024,105)", "nullMatSphere"},
        {"GetStringRes(1025,18)", "Shadow Cam Lite 4"},
        {"GetStringRes(1026,10)", "UNIVERSE"},
        {"GetStringRes(1027,3)", "Light 3"},
        {"GetStringRes(1028,34)", "yTranB"},
        {"GetStringRes(1028,35)", "yTranB"},
        {"GetStringRes(1028,53)", "Up-Down"},
        {"GetStringRes(1029,60)", "snakelo"},
        {"GetStringRes(1037,16)", "Pont"},
        {"GetStringRes(1052,24)", ":Runtime:Geometries:maleCasLo:maleCasLo.obj"},
        {"GetStringRes(1024,0)", "GetStringRes(1024,0)"},
        {"GetStringRes(1024,106)", "GetStringRes(1024,106)"},
        {"GetStringRes(1030,1)", "GetStringRes(1030,1)"},
        {"GetStringRes(1052,23)", "GetStringRes(1052,23)"},
        {"GetStringRes(1052,25)", "GetStringRes(1052,25)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        std::string value = c.reference;
        EXPECT_EQ(TVX_ResolveStringResReference(value), std::strcmp(c.reference, c.expected) != 0);
        EXPECT_EQ(value, c.expected);

        char buffer[kTVX_StringResMaxLength + 1];
        std::strcpy(buffer, c.reference);
        int table = 0, index = 0;
        ASSERT_EQ(std::sscanf(c.reference, "GetStringRes(%d,%d)", &table, &index), 2);
        Mimic_GetStringRes(buffer, table, index);
        EXPECT_STREQ(buffer, c.expected);
    }
}

// Every listed index of each table has a text and the ones around the range
// have none, so no table is cut short or shifted.
TEST(CR2StringResources, EachTableCoversExactlyItsIndexes)
{
    struct Range {
        int table, first, last;
        std::string (*lookup)(int);
    };
    const Range ranges[] = {
        {1024, 1, 105, getStringRes1024}, {1025, 1, 18, getStringRes1025}, {1026, 1, 10, getStringRes1026},
        {1027, 1, 3, getStringRes1027},   {1028, 1, 53, getStringRes1028}, {1029, 1, 60, getStringRes1029},
        {1037, 1, 20, getStringRes1037},  {1052, 24, 24, getStringRes1052},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.table);
        for (int i = r.first; i <= r.last; ++i) {
            EXPECT_FALSE(r.lookup(i).empty()) << i;
            EXPECT_EQ(r.lookup(i), getStringRes(r.table, i));
        }
        EXPECT_TRUE(r.lookup(r.first - 1).empty());
        EXPECT_TRUE(r.lookup(r.last + 1).empty());
    }
    // Both halves of a pair that the tables hold twice, and a text in two tables.
    EXPECT_EQ(getStringRes1029(44), "raptor texture");
    EXPECT_EQ(getStringRes1029(45), "raptor texture");
    EXPECT_EQ(getStringRes1028(50), "Spread");
    EXPECT_EQ(getStringRes1037(10), "Spread");
}

// Only a reference that is the whole value, with both numbers, resolves.
TEST(CR2StringResources, OnlyWholeReferencesResolve)
{
    for (const char* text : {"GetStringRes(1024)", "getstringres(1024,6)", "GetStringRes(1024,x)", ""}) {
        SCOPED_TRACE(text);
        std::string value = text;
        EXPECT_FALSE(TVX_ResolveStringResReference(value));
        EXPECT_EQ(value, text);
    }
}
