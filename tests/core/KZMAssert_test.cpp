#include "core/KZMAssert.h"

#include <gtest/gtest.h>

#include "core/KZMList.h"

// Test builds check the program's own invariants; a list index past the end
// is such a bug and must stop the program with the place named.
TEST(KZMAssertDeathTest, ListIndexPastTheEndStopsTheProgram)
{
#if !(defined(TARVIX_ASSERTS) && TARVIX_ASSERTS)
    GTEST_SKIP() << "the checks are compiled out of this build";
#endif
    KZMList<int> list;
    list.Append(7);
    EXPECT_EQ(list[0], 7);
    EXPECT_DEATH(static_cast<void>(list[1]), "assertion failed: index >= 0 && index < Count\\(\\)");
    EXPECT_DEATH(static_cast<void>(list[-1]), "KZMList.h");
}
