#pragma once
// Large blocks. KZMalloc does not give up at the first failure: it asks the
// application to page out image maps that are not in use and retries for up
// to five seconds. Errors and exceptions are in KZMErrors.h.
//
// This file is at the bottom of the library: it calls nothing above the C
// library (but the huge-page blocks of KZMLargeBlocks.h, which call only the
// C library), so strings, lists and the OS services may all allocate through it.

#include <cstdio>
#include <cstddef>
#include <functional>
#include <memory>

// A block of `size` bytes, or null (size 0, or memory still short after 5 s).
// Over 2 MiB, a block of its own on huge pages (KZMLargeAllocate); every
// block is one free() and realloc() take. Safe on any thread. Never throws
// and never shows a message.
void* KZMalloc(unsigned long size, bool = false);
// KZMalloc of `size` zero bytes. A block fresh from the system is not
// written here (its pages are zero until first touched); a kept one is cleared.
// From 256 KiB on, a block from the C library's heap is zeroed with
// KZMZeroPages: its pages that were given back stay out of memory. Over
// 2 MiB it is a block of its own on huge pages, as KZMalloc's.
void* KZMcalloc(unsigned long size);
// Zeros [block, block + bytes) of private anonymous memory (any malloc
// block) without bringing in its pages that are not in memory: those are
// dropped (madvise), so that they read as zero and cost nothing until first
// written; pages in memory and the partial pages at the ends are cleared in
// place. The C library's calloc writes every page of a block from its heap,
// and after File > New the heap's free pages were given back
// (KZMReturnFreeMemory): a new figure's vertex maps, most of which stay zero
// (a joined dial moves a few parts of the figure), faulted in every page.
// A page out of memory may hold old bytes in swap: dropping discards them.
// Returns `block`.
void* KZMZeroPages(void* block, size_t bytes);
// Releases a block of KZMalloc or KZMcalloc; null is allowed. Blocks from 64 KiB on are
// kept (up to 64 MiB in all, the oldest given back first) for the next
// KZMalloc of about their size, whose pages are then already in memory; they
// are plain malloc blocks, so code that frees them with free() stays right.
// Also releases the blocks of KZMLargeBlocks.h: one cut from a huge-page
// chunk (a vertex map's data may be one) goes back to its chunk, a sparse
// block (a morph's map) to the system, never to free(); the others are
// malloc blocks.
void KZMfree(void* block, unsigned long size = 0);
// Gives the kept blocks back to the system (KZMalloc does so itself when
// memory is short, before it asks for maps to be paged out).
void KZMReleaseKeptBlocks();
// The bytes of the blocks kept now.
size_t KZMKeptBlockBytes();
// Gives back to the system what the allocators hold for later once a great
// deal was freed (a project closed, objects deleted): the kept blocks, the
// empty huge-page chunks (KZMLargeBlocks.h) and the free pages inside the C
// library's heaps. The last matter most: the C library gives a heap back
// only from its top, and every worker thread allocates from a heap (arena)
// of its own, so the hundreds of megabytes an import of a large figure
// freed stay in memory, and each import finds them in other places and
// grows the process further. Any thread; some milliseconds for a heap of
// hundreds of megabytes.
void KZMReturnFreeMemory();
// New block of newSize bytes holding the first min(old, new) bytes of `block`
// (a block KZMfree takes), which is released. newSize 0 releases and returns
// null. On failure returns null and leaves `block` untouched. The new block
// is a KZMalloc block, also when `block` was cut from a huge-page chunk or
// was a sparse block.
void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool = false);
// Maps every whole page inside [block, block + bytes) in one call, for a fresh
// block that is about to be written all over: the first write to a page
// otherwise costs a fault per page (some microseconds each, tens on a virtual
// machine). Blocks under 64 KiB are left alone. Only a request: false when
// nothing was mapped (a small block, or a kernel without the request), and
// the block works the same either way.
bool KZMPopulate(void* block, size_t bytes);
// Reads size x count bytes in 1 MiB pieces; `count` when all were read, else 0.
unsigned long KZM_fread(void* buffer, unsigned long size, unsigned long count, FILE* file);

// Replaces the allocator behind KZMalloc (tests force failures); null restores malloc.
using KZMAllocator = void* (*)(size_t);
void KZMSetAllocator(KZMAllocator allocator);

// Deleter for blocks of KZMalloc held in a std::unique_ptr.
struct KZMFreeDeleter {
    void operator()(void* block) const { KZMfree(block); }
};
using KZMBytes = std::unique_ptr<unsigned char, KZMFreeDeleter>;

inline void KZMDebug_ServicePoint() {}
inline void KZMDebug_CreateDebugFile(const char*) {}
