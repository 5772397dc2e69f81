#pragma once
// Blocks for the large arrays of mesh reading and building and for vertex
// maps, which touch hundreds of megabytes once for a figure of a million
// polygons and a few megabytes for a small one:
// - over 2 MiB: a block of its own, aligned to and rounded up to 2 MiB, on
//   the pages the system gives by default (no huge-page advice). A huge page
//   is cheap to fault in only while the system has a free 2 MiB run: then
//   about 0.1 ms per MB; otherwise the fault waits for memory to be compacted
//   (on a virtual machine also for the host to back the page), 2 to 3.5 ms
//   per MB, and on a busy machine that was one fault in four or five. 4 KiB
//   pages cost a steady 0.4 to 0.5 ms per MB, spread over the threads that
//   first write them (a figure's arrays are mostly filled on the pool).
//   Measured on a loaded 8-processor virtual machine: the import of a
//   million-quad figure took a third less processor time and wall time with
//   its large blocks on 4 KiB pages. Where the system puts every block on
//   huge pages it can get at once, the alignment lets it;
// - 64 KiB to 2 MiB: cut in page steps from shared 2 MiB chunks offered for
//   huge pages (a small figure's text, tables and vertex maps fill a few
//   chunks, one fault each where a huge page is free, mapped ahead on a
//   thread of their own; a chunk whose blocks are all freed is used again,
//   so the tables built after the text is freed reuse its pages; a couple
//   are kept empty for the next import, the others go back). At most 32 MiB
//   of chunks: beyond that these come from malloc;
// - under 64 KiB: malloc.
//
// A block cut from a chunk is not a malloc block. KZMfree and KZMrealloc
// (KZMMemory.h) know it from its address and give its pages back to its
// chunk, so such a block may go wherever KZMalloc blocks go and are freed
// with KZMfree (the pager takes vertex maps and frees them so). free() and
// realloc() must never see one. Every other block here is a malloc block.
//
// Threads: as malloc. Failure: null, never an exception or a message.

#include <cstddef>

// A block of `bytes` bytes (4 KiB aligned from 64 KiB on, 2 MiB aligned over
// 2 MiB); null when memory is short. Free it with KZMLargeFree or KZMfree.
void* KZMLargeAllocate(size_t bytes);
// A block cut from a shared chunk, 4 KiB aligned, its contents left as they
// were (a chunk's pages are reused, so they are not zero); null when `bytes`
// is outside 64 KiB..2 MiB, when the chunks allowed are full or when memory
// is short. Free it with KZMLargeFree or KZMfree.
void* KZMChunkAllocate(size_t bytes);
// Frees a block of KZMLargeAllocate or KZMChunkAllocate, or any block of
// malloc (null: nothing).
void KZMLargeFree(void* block);
// The bytes of the pages held by a live block cut from a chunk (its size
// rounded up to 4 KiB); 0 for any other pointer (null, a malloc block, a
// chunk block already freed).
size_t KZMChunkBlockBytes(const void* block);
// Gives the pages of a block cut from a chunk back to its chunk; false, and
// nothing done, for a pointer that lies in no chunk (null, a malloc block).
bool KZMChunkFree(void* block);
// Readies the chunks for about `bytes` of blocks that are about to be taken
// (an import that knows its file's size): chunks are made up to that size,
// at most four empty ones (a small figure's import takes three), and the
// pages of every chunk are mapped on a thread of their own while the caller
// goes on. A fresh huge page takes a fraction of a millisecond to map, and on
// a virtual machine now and then several milliseconds; blocks taken
// meanwhile map their pages themselves as they always do. Only a head start:
// nothing changes when memory is short.
void KZMPrepareChunks(size_t bytes);
// Gives the empty chunks set aside for later blocks back to the C library
// (chunks holding live blocks stay).
void KZMReleaseEmptyChunks();
// How many empty chunks are set aside now.
size_t KZMEmptyChunkCount();
// Offers the whole 2 MiB pages inside a block from another allocator for
// huge pages, before it is first written (image maps, walked row by row when
// painted and composited); blocks under 4 MiB are left as they are. Only
// advice: nothing changes if the kernel declines. False for a block left as
// it is.
bool KZMAdviseHugePages(void* block, size_t bytes);
