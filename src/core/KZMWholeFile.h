#pragma once
// Reading whole files into memory: the one place that does it for every
// reader (pictures, temporary PNG copies, OBJ and MTL text). A regular file
// is read in one go at its size, a large one in pieces by the worker pool at
// once (copying out of the page cache is the slow part of reading it); a
// pipe or other stream piece by piece.
//
// Threads: any thread (from a worker of the pool the pieces are read on that
// thread). Nothing here shows a message.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The whole file `path` into `bytes`. False, with `bytes` empty, when it
// cannot be opened, is not a regular file, a read fails or comes back short
// (the file changed meanwhile) or memory runs short.
bool KZMReadWholeFile(const char* path, std::vector<unsigned char>& bytes);
// The same into a text.
bool KZMReadWholeFile(const char* path, std::string& text);

// The whole of the open `file`, from its first byte (a stream that cannot
// seek: from where it stands), into a block of KZMalloc (over 2 MiB one of
// its own on huge pages, whose pieces read on the pool are its first
// writes); a stream that outgrows its block moves to a larger one. Returns
// the block, the caller's to release with KZMfree, and its `size`; null on a
// read error or when memory runs short.
char* KZMReadWholeFile(FILE* file, size_t& size);
