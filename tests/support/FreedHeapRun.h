#pragma once
// Memory freed inside the C library's heap, which the library keeps: blocks
// under its mmap threshold, allocated and written on a thread of their own
// (so in that thread's heap, as a worker thread's arrays are), then all
// freed but the highest, which keeps the freed run away from the top of the
// heap (a top the library trims by itself). Whether the run's
// pages are still in memory tells whether someone gave them back.
//
// Not meaningful under a sanitizer, whose allocator keeps freed blocks
// aside: Meaningful() says so.

#include <cstddef>
#include <vector>

class FreedHeapRun {
public:
    FreedHeapRun();  // about 32 MiB, freed before the constructor returns
    ~FreedHeapRun();
    FreedHeapRun(const FreedHeapRun&) = delete;
    FreedHeapRun& operator=(const FreedHeapRun&) = delete;

    // The whole pages inside the freed blocks, and how many of them are in memory now.
    size_t Pages() const;
    size_t ResidentPages() const;
    static bool Meaningful();

private:
    std::vector<char*> blocks;  // freed: only their addresses are looked at
    void* fence = nullptr;      // the block above them, freed by the destructor
};
