#pragma once
// Blocks for the large arrays of mesh reading and building and for vertex
// maps, which touch hundreds of megabytes once for a figure of a million
// polygons and a few megabytes for a small one:
// - over 2 MiB: a block of its own, aligned to and rounded up to 2 MiB, its
//   whole 2 MiB pages up to its size offered for huge pages (the rounded
//   tail is left on 4 KiB pages, so it comes into memory only as far as it
//   is written). What a first write costs differs from machine to machine,
//   so both kinds were measured where the program is timed:
//   - on a virtual machine where a 4 KiB fault costs 11 to 16 us (3 ms per
//     MB, whether or not the host backed the page before), a huge page
//     given back and taken again costs about 0.06 ms per MB, and one the
//     host never backed 1.3 ms per MB; the character import after File >
//     New took 92 to 107 ms against 145 to 159 ms on 4 KiB pages (280 to
//     360 ms against 485 to 630 ms at a load of 8 to 9), and the
//     million-quad OBJ import and Subdivide Object were faster too;
//   - on an earlier one, where 4 KiB pages cost 0.4 to 0.5 ms per MB, a
//     huge-page fault that found no free 2 MiB run waited for compaction
//     (2 to 3.5 ms per MB), one fault in four or five on a busy machine.
//   The first machine is the one the program's figures come from;
// - 64 KiB to 2 MiB: cut in page steps from shared 2 MiB chunks offered for
//   huge pages (a small figure's text, tables and vertex maps fill a few
//   chunks, one fault each where a huge page is free, mapped ahead on a
//   thread of their own; a chunk whose blocks are all freed is used again,
//   so the tables built after the text is freed reuse its pages; a couple
//   are kept empty for the next import, the others go back). At most 32 MiB
//   of chunks: beyond that these come from malloc;
// - under 64 KiB: malloc.
//
// - sparse blocks of zeros (KZMSparseAllocate): mappings of their own on 4
//   KiB pages, in a stretch of the address space set aside for them, for
//   arrays of which only a few pages are ever written (a morph's map, whose
//   deltas move a few parts of a figure). Neither a chunk's pages nor the
//   C library's heap will do for those: a heap page given back and offered
//   for huge pages before (a freed block of its own) comes back as a whole
//   zeroed 2 MiB page at the first write anywhere in it, and a chunk's
//   pages are written with zeros whole.
//
// A block cut from a chunk and a sparse block are not malloc blocks. KZMfree
// and KZMrealloc (KZMMemory.h) know them from their address: a chunk block's
// pages go back to its chunk, a sparse block's to the system. So such blocks
// may go wherever KZMalloc blocks go and are freed with KZMfree (the pager
// takes vertex maps and frees them so). free() and realloc() must never see
// one. Every other block here is a malloc block.
//
// Threads: as malloc. Failure: null, never an exception or a message.

#include <cstddef>

// Blocks larger than this are blocks of their own, aligned to it (a huge page).
inline constexpr size_t kKZMOwnBlockAlignment = size_t{2} << 20;

// A block of `bytes` bytes (4 KiB aligned from 64 KiB on, 2 MiB aligned over
// 2 MiB); null when memory is short. Free it with KZMLargeFree or KZMfree.
void* KZMLargeAllocate(size_t bytes);
// A block of its own over 2 MiB, as KZMLargeAllocate's, but with every one of
// its 2 MiB pages offered for huge pages, the rounded tail's too: for a block
// of zeros that may be read before it is written. A 4 KiB page first read
// maps the shared page of zeros, and each first write then replaces it with
// a flush from every processor running one of the program's threads; threads
// writing such pages side by side queue on those flushes (on a virtual
// machine, a 4 MiB block cleared on 15 threads took seconds). A tail written
// takes a whole 2 MiB page. Null for `bytes` up to 2 MiB, or when memory is
// short; free it with free(), KZMLargeFree or KZMfree.
void* KZMLargeAllocateOnHugePages(size_t bytes);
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
// A block of `bytes` zero bytes (4 KiB aligned) whose pages come into memory,
// one 4 KiB page at a time, only where it is written (never on huge pages);
// null for 0 bytes, when the stretch set aside for sparse blocks is full or
// when memory is short (the caller then takes an ordinary block). Free it
// with KZMSparseFree or KZMfree; KZMrealloc moves it to a KZMalloc block.
void* KZMSparseAllocate(size_t bytes);
// Gives a sparse block's pages back to the system; false, and nothing done,
// for a pointer that lies outside the sparse blocks' stretch (null, a malloc
// block, a chunk block).
bool KZMSparseFree(void* block);
// The bytes of the pages held by a live sparse block (its size rounded up to
// 4 KiB); 0 for any other pointer.
size_t KZMSparseBlockBytes(const void* block);
// Brings in, ready for writing, the pages of sparse block `block` that bytes
// [from, from + bytes) lie on, keeping what they hold: for a range about to
// be read and then written. A page first read maps the shared page of zeros,
// and the write that follows replaces it, which flushes the page from every
// processor running one of the program's threads; several threads doing so
// side by side spend their time in those flushes. Only a request: nothing
// for any other pointer or a range outside the block, or where the system
// does not take it.
void KZMSparsePopulate(void* block, size_t from, size_t bytes);
// Offers the whole 2 MiB pages inside a block from another allocator for
// huge pages, before it is first written (image maps, walked row by row when
// painted and composited); blocks under 4 MiB are left as they are. Only
// advice: nothing changes if the kernel declines. False for a block left as
// it is.
bool KZMAdviseHugePages(void* block, size_t bytes);
// Whether the system puts the 2 MiB pages offered here on huge pages where
// it has them: its transparent huge pages are set to "always" or "madvise".
// Read once; false where the setting cannot be read.
bool KZMHugePagesOn();
