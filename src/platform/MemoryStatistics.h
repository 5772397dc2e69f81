#pragma once
// The operating system's virtual-memory statistics, as page counts: free,
// active, inactive and wired (pages the system can never page out). On Linux
// they come from /proc/meminfo: MemFree, Active, Inactive, and as wired the
// sum of Unevictable, SUnreclaim, KernelStack and PageTables.
//
// Threads: any thread.

#include <cstdint>
#include <string_view>

struct TKZMMemoryStatistics {
    uint64_t freePages = 0;
    uint64_t activePages = 0;
    uint64_t inactivePages = 0;
    uint64_t wiredPages = 0;
};

// Reads the statistics of this machine, in pages of `pageSize` bytes (the
// system's: KZMPageSize, which the floor above reads once). False
// (statistics zeroed) when they cannot be read or `pageSize` is 0.
bool KZMGetMemoryStatistics(TKZMMemoryStatistics& statistics, uint64_t pageSize);

// Parses the text of /proc/meminfo for pages of `pageSize` bytes. False
// (statistics zeroed) when MemFree, Active or Inactive is missing, or when a
// field used is not a plain count of kB; the wired parts are optional.
bool KZMParseMemoryStatistics(std::string_view text, uint64_t pageSize, TKZMMemoryStatistics& statistics);
