/*
 * Turns the kernel's memory text into page counts. KZMGetMemoryStatistics reads it into a stack
 * buffer and hands it to KZMParseMemoryStatistics, which cuts it into lines, sorts the keys with
 * Classify, reads the numbers with ParseKilobytes and converts them with ToPages. The parser
 * gathers its counts in a local and writes them to the caller's structure only on full success, so
 * a failure leaves zeros there.
 */
#include "platform/MemoryStatistics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>

namespace memory_statistics {

enum class Field { Free, Active, Inactive, Wired, Unused };

// Keys must match exactly: a line such as "Active(anon)" is Unused and does not overwrite the
// total read from "Active".
Field Classify(std::string_view key)
{
    if (key == "MemFree") return Field::Free;
    if (key == "Active") return Field::Active;
    if (key == "Inactive") return Field::Inactive;
    if (key == "Unevictable" || key == "SUnreclaim" || key == "KernelStack" || key == "PageTables") return Field::Wired;
    return Field::Unused;
}

// "   123 kB" -> 123; false for anything else.
bool ParseKilobytes(std::string_view text, uint64_t& value)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at == text.size() || text[at] < '0' || text[at] > '9') return false;
    value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        // Tested before the multiplication: value * 10 + digit fits only while value is at most
        // (max - digit) / 10, so an overlong number fails instead of wrapping.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    std::string_view rest = text.substr(at);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    return rest == " kB";
}

// Rounds down to whole pages: with 4096-byte pages, 6 kB is 6144 bytes and gives 1. A byte count
// too large for 64 bits saturates instead of wrapping. pageSize must not be 0, which the parser
// has already checked.
uint64_t ToPages(uint64_t kilobytes, uint64_t pageSize)
{
    if (kilobytes > std::numeric_limits<uint64_t>::max() / 1024) return std::numeric_limits<uint64_t>::max() / pageSize;
    return kilobytes * 1024 / pageSize;
}

}  // namespace memory_statistics

bool KZMParseMemoryStatistics(std::string_view text, uint64_t pageSize, TKZMMemoryStatistics& statistics)
{
    statistics = {};
    if (pageSize == 0) return false;
    TKZMMemoryStatistics found;
    bool haveFree = false, haveActive = false, haveInactive = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        memory_statistics::Field field = memory_statistics::Classify(line.substr(0, colon));
        if (field == memory_statistics::Field::Unused) continue;
        uint64_t kilobytes = 0;
        if (!memory_statistics::ParseKilobytes(line.substr(colon + 1), kilobytes)) return false;
        uint64_t pages = memory_statistics::ToPages(kilobytes, pageSize);
        switch (field) {
        case memory_statistics::Field::Free:
            found.freePages = pages;
            haveFree = true;
            break;
        case memory_statistics::Field::Active:
            found.activePages = pages;
            haveActive = true;
            break;
        case memory_statistics::Field::Inactive:
            found.inactivePages = pages;
            haveInactive = true;
            break;
        case memory_statistics::Field::Wired:
            // Added rather than assigned, because four different keys land here.
            found.wiredPages += pages;
            break;
        case memory_statistics::Field::Unused:
            break;
        }
    }
    if (!haveFree || !haveActive || !haveInactive) return false;
    statistics = found;
    return true;
}

bool KZMGetMemoryStatistics(TKZMMemoryStatistics& statistics, uint64_t pageSize)
{
    statistics = {};
    if (pageSize == 0) return false;
    // Read often (every push to the pager), so no streams and no allocation.
    char buffer[16384];
    int fd = open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t used = 0;
    for (;;) {
        ssize_t got = read(fd, buffer + used, sizeof buffer - used);
        if (got < 0 && errno == EINTR) continue;
        // A read error ends the loop just as the end of the file does; the parser then judges
        // whatever arrived, and empty text fails for its missing fields.
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        if (used == sizeof buffer) break;  // the fields wanted come first
    }
    close(fd);
    return KZMParseMemoryStatistics(std::string_view(buffer, used), pageSize, statistics);
}
