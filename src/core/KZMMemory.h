#pragma once
// Large blocks, errors and exceptions.
//
// KZMalloc does not give up at the first failure: it asks the application to
// page out image maps that are not in use and retries for up to five seconds.
// KZMThrowException shows an error and throws; every entry point catches and
// reports through ProcessException (see KZM_CATCH_AND_REPORT).

#include <cstdio>
#include <functional>
#include <stdexcept>

// A block of `size` bytes, or null (size 0, or memory still short after 5 s).
// Safe on any thread. Never throws and never shows a message.
void* KZMalloc(unsigned long size, bool = false);
// Releases a block of KZMalloc; null is allowed.
void KZMfree(void* block, unsigned long size = 0);
// New block of newSize bytes holding the first min(old, new) bytes of `block`,
// which is released. newSize 0 releases and returns null. On failure returns
// null and leaves `block` untouched.
void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool = false);
// Reads size x count bytes in 1 MiB pieces; `count` when all were read, else 0.
unsigned long KZM_fread(void* buffer, unsigned long size, unsigned long count, FILE* file);

// The application's page-out of unused image maps, called before every retry
// of a failed allocation and once more when KZMalloc gives up.
void KZMAssignOnMemoryShortage(std::function<void()> hook);
// Replaces the allocator behind KZMalloc (tests force failures); null restores malloc.
using KZMAllocator = void* (*)(size_t);
void KZMSetAllocator(KZMAllocator allocator);

// The exception KZMThrowException raises; what() is the shown text (at most 999 characters).
class KZMException : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// On the main thread: shows the text in an error box, lets the application's
// throw hook ask whether to go on, then throws KZMException. On any other
// thread nothing is shown: the exception is carried to the thread that
// started the work, which reports it.
[[noreturn]] void KZMThrowException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AssignOnThrowException(std::function<void(const char* text)> hook);
void AssignOnException(std::function<void(const char* what, const char* where)> hook);

// Reports a caught exception: a "Message..." box with `what`, a space and `where`.
void ProcessException(const char* what, const char* where);

// Catch clauses of every entry point, in this order: a failed allocation, any
// other standard exception (its text), anything else.
#define KZM_CATCH_AND_REPORT(where)                                                   \
    catch (const std::bad_alloc&) { ProcessException("Bad memory allocation", where); } \
    catch (const std::exception& error) { ProcessException(error.what(), where); }     \
    catch (...) { ProcessException("Unknown exception, probably and access violation", where); }

// Ends the process with a non-zero status; nothing is shown.
[[noreturn]] void KZMFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline void KZMDebug_ServicePoint() {}
inline void KZMDebug_CreateDebugFile(const char*) {}
