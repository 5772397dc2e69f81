/*
 * Draws pseudo-random integers from state held per thread. Seeding fills the words, Next moves two
 * indexes round them, and number_range fits raw draws to a range, which KZMrandom uses for 0..n-1.
 * Only lastSeed is shared between threads, hence atomic.
 */
#include "core/KZMRandom.h"

#include <atomic>
#include <ctime>

namespace {

constexpr int kWords = 55;
constexpr int kMask30 = (1 << 30) - 1;

struct Generator {
    int first = 0;
    int second = 31;
    int words[kWords] = {};
    bool seeded = false;

    void Seed(int seed)
    {
        first = 0;
        second = 31;
        words[0] = seed & kMask30;
        words[1] = 1;
        for (int k = 2; k < kWords; ++k) words[k] = (words[k - 1] + words[k - 2]) & kMask30;
    }

    int Next()
    {
        // Two 30-bit words add up to at most 2^31 - 2, so the int sum cannot overflow.
        int r = (words[first] + words[second]) & kMask30;
        words[first] = r;
        if (++first == kWords) first = 0;
        if (++second == kWords) second = 0;
        return r >> 6;
    }
};

thread_local Generator generator;
std::atomic<int> lastSeed{0};

}  // namespace

void init_mm(int seed) { generator.Seed(seed); }

void KZMSetRandomSeed(int seed)
{
    generator.Seed(seed);
    generator.seeded = true;
    lastSeed = seed;
}

int KZMGetRandomSeed() { return lastSeed; }

int number_mm() { return generator.Next(); }

int number_range(int from, int to)
{
    if (!generator.seeded) {
        generator.Seed(static_cast<int>(time(nullptr)));
        generator.seeded = true;
    }
    long long span = static_cast<long long>(to) - from + 1;
    if (span <= 1) return from;
    long long power = 2;
    while (power < span) power <<= 1;
    long long value;
    // Draws past the span are repeated, not folded back, which would favour some values: a span of
    // 10 masks to 0..15 and redraws 10..15.
    do {
        value = number_mm() & (power - 1);
    } while (value >= span);
    return static_cast<int>(from + value);
}

int KZMrandom(int n)
{
    if (n <= 1) return 0;
    return number_range(0, n - 1);
}
