/*
 * Checks how meminfo text, whose sizes are in kB, becomes counts of pages of a size the caller
 * passes in. Fixed text pins exact figures and the refusals, while the last test reads the running
 * machine and can ask only for a sum above zero. Both entry points fill a caller-owned struct and
 * return false on failure, with the free count reset to 0.
 */
#include "platform/MemoryStatistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Active(anon) and Inactive(file) begin like the plain fields but hold other values: taking 412 kB
// for Active would give 103 pages, not 307200. HugePages_Total has no unit and must not spoil the
// parse.
const char* const kMeminfo =
    "MemTotal:       24682156 kB\n"
    "MemFree:          409600 kB\n"
    "MemAvailable:   17943204 kB\n"
    "Active:          1228800 kB\n"
    "Inactive:        2048000 kB\n"
    "Active(anon):        412 kB\n"
    "Inactive(file):   857016 kB\n"
    "Unevictable:       20480 kB\n"
    "SUnreclaim:        40960 kB\n"
    "KernelStack:        4096 kB\n"
    "PageTables:        16384 kB\n"
    "HugePages_Total:       0\n";

TEST(MemoryStatistics, ReadsPageCountsFromMeminfo)
{
    TKZMMemoryStatistics statistics;
    ASSERT_TRUE(KZMParseMemoryStatistics(kMeminfo, 4096, statistics));
    // 409600 kB / 4 kB per page; the 16 kB pages below give a quarter of that.
    EXPECT_EQ(statistics.freePages, 102400u);
    EXPECT_EQ(statistics.activePages, 307200u);
    EXPECT_EQ(statistics.inactivePages, 512000u);
    // Unevictable + SUnreclaim + KernelStack + PageTables.
    EXPECT_EQ(statistics.wiredPages, 5120u + 10240u + 1024u + 4096u);

    ASSERT_TRUE(KZMParseMemoryStatistics(kMeminfo, 16384, statistics));
    EXPECT_EQ(statistics.freePages, 25600u);
}

// A missing or garbled field must not turn into a plausible figure.
TEST(MemoryStatistics, RefusesTextWithoutTheNeededFields)
{
    // The overflow figure has 23 digits, more than 64 bits can hold.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"no MemFree", "Active: 10 kB\nInactive: 10 kB\n"},
        {"no Active", "MemFree: 10 kB\nInactive: 10 kB\n"},
        {"no Inactive", "MemFree: 10 kB\nActive: 10 kB\n"},
        {"not a number", "MemFree: lots kB\nActive: 10 kB\nInactive: 10 kB\n"},
        {"no unit", "MemFree: 10\nActive: 10 kB\nInactive: 10 kB\n"},
        {"other unit", "MemFree: 10 MB\nActive: 10 kB\nInactive: 10 kB\n"},
        {"overflow", "MemFree: 99999999999999999999999 kB\nActive: 10 kB\nInactive: 10 kB\n"},
        {"negative", "MemFree: -10 kB\nActive: 10 kB\nInactive: 10 kB\n"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        TKZMMemoryStatistics statistics;
        // A nonzero start shows that a refusal clears the old figure.
        statistics.freePages = 7;
        EXPECT_FALSE(KZMParseMemoryStatistics(text, 4096, statistics));
        EXPECT_EQ(statistics.freePages, 0u);
        EXPECT_EQ(statistics.activePages, 0u);
    }
    TKZMMemoryStatistics statistics;
    // Good text, but no page count exists for a page size of 0.
    EXPECT_FALSE(KZMParseMemoryStatistics(kMeminfo, 0, statistics));
}

TEST(MemoryStatistics, ThisMachineReportsSomeMemory)
{
    TKZMMemoryStatistics statistics;
    ASSERT_TRUE(KZMGetMemoryStatistics(statistics, 4096));
    EXPECT_GT(statistics.freePages + statistics.activePages + statistics.inactivePages, 0u);
    statistics.freePages = 7;
    EXPECT_FALSE(KZMGetMemoryStatistics(statistics, 0));
    EXPECT_EQ(statistics.freePages, 0u);
}

}  // namespace
