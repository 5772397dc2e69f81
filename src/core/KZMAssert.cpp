/*
 * Prints the failed condition and its place to stderr, then aborts the process.
 */
#include "core/KZMAssert.h"

#include <cstdio>
#include <cstdlib>

void KZMAssertFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: assertion failed: %s\n", file, line, condition);
    std::fflush(stderr);
    std::abort();
}
