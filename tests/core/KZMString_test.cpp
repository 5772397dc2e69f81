#include "core/KZMString.h"
#include "core/KZMRandom.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(KZMstrcmpi, TableOfCases)
{
    struct Case {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Head", "HEAD", 0}, {"abc", "abcd", -1}, {"abcd", "abc", 1}, {"b", "A", 1},
        {"", "", 0},         {"a", "b", -1},      {"Ab", "aC", -1},   {"\xe9", "a", -120},  // signed byte: -23 - 97
    };
    for (const Case& c : cases) EXPECT_EQ(KZMstrcmpi(c.a, c.b), c.expected) << c.a << " | " << c.b;
}

TEST(KZMstrncmpi, StopsAfterNCharacters)
{
    EXPECT_EQ(KZMstrncmpi("texture1", "TEXTURE2", 7), 0);
    EXPECT_LT(KZMstrncmpi("texture1", "TEXTURE2", 8), 0);
    EXPECT_EQ(KZMstrncmpi("abc", "ABC", 3), 0);
    EXPECT_EQ(KZMstrncmpi("ab", "abc", 2), 0);
    EXPECT_EQ(KZMstrncmpi("ab", "abc", 3), -1);
}

std::vector<int> Draw(int seed)
{
    KZMSetRandomSeed(seed);
    std::vector<int> values;
    for (int i = 0; i < 50; ++i) values.push_back(KZMrandom(26));
    return values;
}

TEST(KZMRandom, SameSeedSameSequence)
{
    EXPECT_EQ(Draw(1234), Draw(1234));
    EXPECT_NE(Draw(1234), Draw(4321));
    for (int v : Draw(99)) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 26);
    }
    EXPECT_EQ(KZMGetRandomSeed(), 99);
}

TEST(KZMRandom, FirstRawValuesFollowTheLaggedFibonacciRule)
{
    // Seeded with 1: words are Fibonacci numbers mod 2^30, the first draw adds words 0 and 31.
    KZMSetRandomSeed(1);
    long long w[55];
    w[0] = 1;
    w[1] = 1;
    for (int k = 2; k < 55; ++k) w[k] = (w[k - 1] + w[k - 2]) & ((1 << 30) - 1);
    EXPECT_EQ(number_mm(), static_cast<int>(((w[0] + w[31]) & ((1 << 30) - 1)) >> 6));
    EXPECT_EQ(number_mm(), static_cast<int>(((w[1] + w[32]) & ((1 << 30) - 1)) >> 6));
}

TEST(KZMRandom, DegenerateRanges)
{
    EXPECT_EQ(number_range(5, 5), 5);
    EXPECT_EQ(KZMrandom(1), 0);
    EXPECT_EQ(KZMrandom(0), 0);
    EXPECT_EQ(KZMrandom(-3), 0);
}

TEST(KZMRandom, EachThreadHasItsOwnSequence)
{
    // Seeding one thread never disturbs another thread's sequence.
    std::vector<int> here = Draw(7);
    std::vector<int> there;
    std::thread worker([&] { there = Draw(7); });
    worker.join();
    EXPECT_EQ(here, there);
}

}  // namespace
