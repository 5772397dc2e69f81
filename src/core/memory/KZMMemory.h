#pragma once
// The program's memory: every large block (a mesh's arrays, a map's pixels,
// morph deltas, undo payloads, a file's text) comes from here, and this is
// the only place that decides where memory comes from or talks to the
// system about pages.
//
// Where a request goes:
// - up to 2 MiB: the C library (malloc, calloc);
// - over 2 MiB: a block of its own that the C library maps for it, aligned
//   to 2 MiB, whose whole 2 MiB pages are offered for huge pages: a map or
//   a figure's array is walked row after row, and its first writes then
//   take a fault per 2 MiB rather than per 4 KiB. The C library maps a
//   request from 2 MiB on by itself because this file fixes its mmap
//   threshold there (mallopt, at the program's start and again before this
//   file's first request; a sanitizer's allocator ignores it): left alone,
//   the threshold climbs to the size of each large block freed, and the
//   next import's arrays would come from the heaps, which keep their pages
//   after New Project. So a freed block goes back to the system and its
//   advice does not reach the heaps (only a free run that large inside a
//   heap, which small blocks freed side by side can leave, would serve such
//   a request instead). The fixed threshold holds for plain malloc too;
// - zeros of which only a few pages are ever written (a morph's deltas,
//   KZMcallocSparse): as KZMcalloc, but over 2 MiB never offered for huge
//   pages, so a write brings in 4 KiB, not 2 MiB.
// Every block is a plain C library block: free() and realloc() take any of
// them, and so does KZMfree, which hands it straight back. (No freed block
// is kept here for the next request: measured on imports, paint strokes
// and chisel presses, keeping them gained under 10% in every click.)
//
// Failure: a request that cannot be met asks the program to page its maps
// out (KZMAssignOnMemoryShortage) and tries again, for up to 5 s; then
// null. Nothing here throws or shows a message.
//
// Pages: the system's page size is read once (KZMPageSize; the platform
// floor's statistics take it from there) and ranges are rounded in to their
// whole pages by one helper (KZMWholePages); the page requests below work on
// those whole pages only. They, and the huge-page advice above, are advice:
// the system may decline (false), and then only the speed of first writes
// or the memory held differs, never the bytes a block holds, so callers may
// drop the result. (Pages given back read as zero only where
// KZMGiveBackPages returned true; no caller relies on that.)
//
// Address-sanitizer builds: every block is the sanitizer's, so a use after
// KZMfree and an overflow of any block are reported; the program's own
// pools (octree nodes, polygon points, Quick Render's fragments) mark their
// free blocks through KZMPoison.
//
// Threads: any thread. This file is at the bottom of the library: it
// calls nothing above the C library (and the memory-shortage hook), so
// strings, lists and the OS services may all allocate through it.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>

// A block of `size` bytes, or null (size 0, or memory still short after 5 s).
void* KZMalloc(unsigned long size, bool = false);
// KZMalloc of `size` zero bytes. A fresh block is not written here: its
// pages are zero until first touched (from 256 KiB on, through
// KZMZeroPages).
void* KZMcalloc(unsigned long size);
// KZMcalloc for zeros that are written in a few places only; over 2 MiB its
// pages stay on 4 KiB pages.
void* KZMcallocSparse(unsigned long size);
// Releases a block of this file (or any block of the C library) to the C
// library; null is allowed.
void KZMfree(void* block, unsigned long size = 0);
// New block of newSize bytes holding the first min(old, new) bytes of
// `block`, which is released. newSize 0 releases and returns null. On
// failure returns null and leaves `block` untouched.
void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool = false);
// Gives back to the system what the C library holds for later once a great
// deal was freed (a project closed, objects deleted): the free pages inside
// its heaps. The C library gives a heap back only from its top, and every
// worker thread allocates from a heap (arena) of its own, so the tens of
// megabytes of blocks up to 2 MiB an import of a large figure freed would
// stay in memory. Any thread; some milliseconds for hundreds of MB.
void KZMReturnFreeMemory();

// Reads size x count bytes in 1 MiB pieces; `count` when all were read, else 0.
unsigned long KZM_fread(void* buffer, unsigned long size, unsigned long count, FILE* file);

// ---- Pages -------------------------------------------------------------------

// The system's page size, read once.
size_t KZMPageSize();
// The whole pages of `pageSize` bytes (a power of two) inside [block, block
// + bytes): [first, end), empty (first == end) when there are none.
struct KZMPageSpan {
    char* first = nullptr;
    char* end = nullptr;
    size_t Bytes() const { return static_cast<size_t>(end - first); }
};
KZMPageSpan KZMWholePages(const void* block, size_t bytes, size_t pageSize = KZMPageSize());
// Zeros [block, block + bytes) of private anonymous memory (any block of
// the C library) without bringing in its pages that are not in memory:
// those are dropped, so that they read as zero and cost nothing until first
// written; pages in memory and the partial pages at the ends are cleared in
// place. (A page out of memory may hold old bytes in swap: dropping
// discards them.) Returns `block`.
void* KZMZeroPages(void* block, size_t bytes);
// Maps the whole pages inside [block, block + bytes) in one call, for a
// fresh block that is about to be written all over: the first write to a
// page otherwise costs a fault per page (some microseconds each, tens on a
// virtual machine). False when nothing was mapped (no whole page, or a
// kernel without the request).
bool KZMPopulate(void* block, size_t bytes);
// Gives the whole pages inside [block, block + bytes) back to the system;
// they read as zero afterwards. False when nothing was given back.
bool KZMGiveBackPages(void* block, size_t bytes);

// ---- Sanitizers ---------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
#define KZM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KZM_ADDRESS_SANITIZER 1
#endif
#endif

// Marks [block, block + bytes) as not to be touched (a free block of one of
// the program's own pools) or as usable again, for the address sanitizer;
// nothing in other builds.
#ifdef KZM_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
inline void KZMPoison(const void* block, size_t bytes) { ASAN_POISON_MEMORY_REGION(block, bytes); }
inline void KZMUnpoison(const void* block, size_t bytes) { ASAN_UNPOISON_MEMORY_REGION(block, bytes); }
inline constexpr bool KZMSanitizedBuild = true;
#else
inline void KZMPoison(const void*, size_t) {}
inline void KZMUnpoison(const void*, size_t) {}
// Whether this is an address-sanitizer build (its allocator then owns every
// block, and the residency of pages is not this file's to decide).
inline constexpr bool KZMSanitizedBuild = false;
#endif

// ---- Tests -------------------------------------------------------------------

// Replaces the allocator behind every request (tests force failures); null
// restores the C library.
using KZMAllocator = void* (*)(size_t);
void KZMSetAllocator(KZMAllocator allocator);

// Deleter for blocks of KZMalloc held in a std::unique_ptr.
struct KZMFreeDeleter {
    void operator()(void* block) const { KZMfree(block); }
};
using KZMBytes = std::unique_ptr<unsigned char, KZMFreeDeleter>;

inline void KZMDebug_ServicePoint() {}
inline void KZMDebug_CreateDebugFile(const char*) {}
