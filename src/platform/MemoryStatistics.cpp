#include "platform/MemoryStatistics.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

namespace {

enum class Field { Free, Active, Inactive, Wired, Unused };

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
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
    }
    std::string_view rest = text.substr(at);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    return rest == " kB";
}

uint64_t ToPages(uint64_t kilobytes, uint64_t pageSize)
{
    if (kilobytes > std::numeric_limits<uint64_t>::max() / 1024) return std::numeric_limits<uint64_t>::max() / pageSize;
    return kilobytes * 1024 / pageSize;
}

}  // namespace

bool KZMParseMemoryStatistics(const std::string& text, uint64_t pageSize, TKZMMemoryStatistics& statistics)
{
    statistics = {};
    if (pageSize == 0) return false;
    TKZMMemoryStatistics found;
    bool haveFree = false, haveActive = false, haveInactive = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        Field field = Classify(std::string_view(line).substr(0, colon));
        if (field == Field::Unused) continue;
        uint64_t kilobytes = 0;
        if (!ParseKilobytes(std::string_view(line).substr(colon + 1), kilobytes)) return false;
        uint64_t pages = ToPages(kilobytes, pageSize);
        switch (field) {
        case Field::Free:
            found.freePages = pages;
            haveFree = true;
            break;
        case Field::Active:
            found.activePages = pages;
            haveActive = true;
            break;
        case Field::Inactive:
            found.inactivePages = pages;
            haveInactive = true;
            break;
        case Field::Wired:
            found.wiredPages += pages;
            break;
        case Field::Unused:
            break;
        }
    }
    if (!haveFree || !haveActive || !haveInactive) return false;
    statistics = found;
    return true;
}

bool KZMGetMemoryStatistics(TKZMMemoryStatistics& statistics)
{
    statistics = {};
    std::ifstream file("/proc/meminfo");
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return false;
    return KZMParseMemoryStatistics(text.str(), static_cast<uint64_t>(pageSize), statistics);
}
