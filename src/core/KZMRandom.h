#pragma once
// Additive lagged-Fibonacci generator (55 words of 30 bits).
//
// Each thread has a generator of its own, so draws on worker threads never
// race; a thread's generator is seeded from the clock at its first draw unless
// KZMSetRandomSeed ran on that thread.

// A pseudo-random integer in 0..n-1; 0 for n <= 1.
int KZMrandom(int n);
// A pseudo-random integer in from..to (every value equally likely); `from`
// when the span is 1 or less, without drawing.
int number_range(int from, int to);
// The next raw value, 0..16777215.
int number_mm();
// Seeds the calling thread's generator and remembers the seed.
void KZMSetRandomSeed(int seed);
// Seeds the calling thread's generator without remembering the seed.
void init_mm(int seed);
// The last seed given to KZMSetRandomSeed on any thread (0 when none).
int KZMGetRandomSeed();
