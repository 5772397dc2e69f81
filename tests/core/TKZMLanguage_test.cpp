#include "core/TKZMLanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(TKZMLanguage, OutOfRangeIsError)
{
    EXPECT_STREQ(Lang.GetText(-1), "Error");
    EXPECT_STREQ(Lang.GetText(0), "Error");
    EXPECT_STREQ(Lang.GetText(1794), "Error");
    EXPECT_STREQ(Lang.GetText(1793), "");
    EXPECT_EQ(Lang.GetCount(), 0);
}

// Entries compared with the list they were transcribed from: line breaks,
// tabs, quotes, leading spaces, a bare "%" and the free "AVAIL" entries.
TEST(TKZMLanguage, BuiltInEntries)
{
    struct Case {
        int number;
        const char* text;
    } cases[] = {
        {1, "File"},
        {2, "File Menu\n- Options for Loading, saving, importing and exporting files."},
        {7, "Converting to \"Vertex\" selection"},
        {587, "Color"},
        {589, "Bump"},
        {593, "Transparency"},
        {1127, "Transp."},
        {1128, "Displ."},
        {1194, "Reference Object"},
        {101, "AVAIL"},
        {146, "    Depth"},
        {1007, " (Auto)"},
        {717, "Relative to\n- Determines how the length of the extrusion is calculated.\n- Examples...\n- 100% of the "
              "average edge length\n- 50% of the maximum edge length\n- 1.2 absolute length\n- etc."},
        {1772, "\"%s\" is armed for hotkey assignment."},
        {1792, "Using this feature will create a new project and the current data will be lost.\n\nWould you like to "
               "proceed?"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Lang.GetText(c.number), c.text) << c.number;
}

}  // namespace
