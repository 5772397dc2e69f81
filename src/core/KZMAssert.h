#pragma once
// KZM_ASSERT: the program's own invariants (indices the code trusts, block
// and span ranges), checked in test, sanitizer and debug builds and compiled
// out of Release. A failed check is our bug: it names the place and aborts.
// Bad input from files never reaches an assert; it gets a clear error.

#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
#define KZM_ASSERT(condition) \
    ((condition) ? static_cast<void>(0) : KZMAssertFailed(#condition, __FILE__, __LINE__))
#else
#define KZM_ASSERT(condition) static_cast<void>(sizeof(!(condition)))
#endif

[[noreturn]] void KZMAssertFailed(const char* condition, const char* file, int line);
