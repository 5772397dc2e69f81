/*
 * Serves interface texts by number and reads and writes them as numbered text files. A count above
 * 0 is what switches GetText and WriteTable from the built-in table to the loaded one. Loading
 * splits the file into lines, counts the entries in sequence, fills a fresh table and swaps it in
 * only at the end. The check of source lines is separate and shares only ReferencedArray and its
 * limit with callers.
 */
#include "core/TKZMLanguage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/KZMString.h"
#include "core/TOS.h"

const char* const Language_Error_Message = "Error";
TKZMLanguage Lang;

const char* TKZMLanguage::GetText(int index) const
{
    if (count > 0) {
        if (index < 0 || index >= count) return Language_Error_Message;
        // The returned pointer refers to the stored string, so it holds only until that entry is
        // replaced or the table is emptied or reloaded.
        const char* text = texts[index].c_str();
        // Texts marked for translation carry an "xx " prefix that is never shown.
        // A marked empty text is read back as "xx" alone (its trailing space is
        // trimmed on loading), which is the mark as well.
        if (KZMstrncmpi(text, "xx ", 3) == 0) text += 3;
        else if (KZMstrcmpi(text, "xx") == 0) text += 2;
        return text;
    }
    if (index < 0 || index >= TVX_LANGUAGE_ENTRY_COUNT) return Language_Error_Message;
    return TVX_Language_Data[index];
}

void TKZMLanguage::Empty()
{
    texts.clear();
    count = 0;
}

void TKZMLanguage::ReplaceText(int index, const char* text)
{
    if (index < 0 || index >= count || !text) return;
    texts[index] = text;
}

// --- Numbered text files ---

int ReferencedArrayCount = TVX_LANGUAGE_ENTRY_COUNT - 1;
// Empty until TestLineForGTReferences first sizes it. Marks add up over calls, since growing the
// vector keeps what is there.
std::vector<unsigned char> ReferencedArray;

namespace {

constexpr int kLineBuffer = 10000;

// "n.rest": true with n (or -1 when it is too large) and the text after the dot.
bool ParseNumberedLine(const char* line, int& number, const char*& text)
{
    const char* p = line;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == line || *p != '.') return false;
    auto result = std::from_chars(line, p, number);
    // The value -1 matches no expected number, so an overlong number is still a numbered line but
    // is ignored as out of sequence.
    if (result.ec != std::errc()) number = -1;
    text = p + 1;
    return true;
}

std::vector<std::string> ReadLines(const char* path)
{
    std::vector<std::string> lines;
    FILE* file = path ? fopen(path, "rb") : nullptr;
    // A file that cannot be opened gives no lines, which LoadFromFile then reports as containing
    // no data.
    if (!file) return lines;
    std::vector<char> buffer(kLineBuffer);
    for (;;) {
        // Stop before a read that could only meet the end of the file, so an
        // empty piece is always an empty line of the file.
        int next = getc(file);
        if (next == EOF) break;
        ungetc(next, file);
        lines.emplace_back(TOS::fgets(buffer.data(), kLineBuffer, file));
    }
    fclose(file);
    return lines;
}

}  // namespace

bool TKZMLanguage::LoadFromFile(const char* path)
{
    std::vector<std::string> lines = ReadLines(path);
    int number = 0;
    const char* text = nullptr;
    int entries = 0;
    // Counts only the unbroken sequence: lines numbered 1, 2, 4, 3 give three entries, with 4
    // passed over. The second pass applies the same test, which keeps its index within the table
    // sized here.
    for (const std::string& line : lines)
        if (ParseNumberedLine(line.c_str(), number, text) && number == entries + 1) ++entries;
    if (entries == 0) {
        OS.ErrorMessage("The file %s contains no data\n", path ? path : "");
        return false;
    }
    std::vector<std::string> fresh(static_cast<size_t>(entries) + 1);
    fresh[0] = Language_Error_Message;
    int current = 0;  // the last entry taken; 0 before the first
    for (const std::string& line : lines) {
        if (ParseNumberedLine(line.c_str(), number, text)) {
            if (number != current + 1) continue;
            current = number;
            if (*text == ' ') ++text;
            fresh[static_cast<size_t>(current)] = text;
            DeleteTrailingWhiteSpace(fresh[static_cast<size_t>(current)]);
        } else if (current > 0) {
            std::string more = line;
            DeleteTrailingWhiteSpace(more);
            fresh[static_cast<size_t>(current)] += "\n" + more;
        }
    }
    // The old table is given up only here, after the last step that can reject the file. Pointers
    // obtained from GetText for a loaded table end here too.
    texts = std::move(fresh);
    count = entries + 1;
    return true;
}

bool TKZMLanguage::WriteTable(const char* path, const char* mark) const
{
    FILE* file = path ? fopen(path, "wb") : nullptr;
    if (!file) return false;
    int last = count > 0 ? count - 1 : TVX_LANGUAGE_ENTRY_COUNT - 1;
    // Entry 0 is the error text and is not written, as loading supplies it again. With the mark
    // "xx ", entry 5 "Open" becomes "5.xx Open".
    for (int i = 1; i <= last; ++i) {
        const char* text = count > 0 ? texts[static_cast<size_t>(i)].c_str() : TVX_Language_Data[i];
        fprintf(file, "%d.%s%s\n", i, mark, text);
    }
    // The error flag must be read while the stream is open. fclose stands first in the condition
    // below so that the file is closed even after a failed write, and its own result covers data
    // flushed only at that point.
    bool written = !ferror(file);
    return fclose(file) == 0 && written;
}

bool TKZMLanguage::SaveToFile(const char* path) const { return WriteTable(path, ""); }
bool TKZMLanguage::SaveToFileSpecial(const char* path) const { return WriteTable(path, "xx "); }

const char* TKZMLanguage::GetPositionOfGTReferenceInLine(const char* line)
{
    return line ? strstr(line, "gt(") : nullptr;
}

int TKZMLanguage::TestLineForGTReferences(const char* line)
{
    if (!line) return 0;
    // One slot more than the highest number, because the marks are indexed by number from 1.
    if (static_cast<int>(ReferencedArray.size()) < ReferencedArrayCount + 1)
        ReferencedArray.resize(static_cast<size_t>(std::max(ReferencedArrayCount, 0)) + 1);
    const char* comment = strstr(line, "//");
    const char* limit = comment ? comment : line + strlen(line);
    int outOfRange = 0;
    for (const char* p = GetPositionOfGTReferenceInLine(line); p && p < limit; p = strstr(p + 3, "gt(")) {
        // Only a reference that reads as "gt(%d)" counts.
        const char* q = p + 3;
        while (*q == ' ' || *q == '\t') ++q;
        const char* digits = q;
        if (*q == '-' || *q == '+') ++q;
        while (*q >= '0' && *q <= '9') ++q;
        // Skips calls without a literal number, such as "gt(i)", "gt()" or "gt(+)", without
        // counting them as errors.
        if (q == digits || !(q[-1] >= '0' && q[-1] <= '9') || *q != ')') continue;
        long long number = 0;
        // from_chars accepts a minus but no plus, so a plus is stepped over. A number too large
        // for the type leaves an error code and counts as out of range.
        auto result = std::from_chars(digits + (*digits == '+' ? 1 : 0), q, number);
        bool inRange = result.ec == std::errc() && number >= 1 && number <= ReferencedArrayCount;
        if (inRange) {
            ReferencedArray[static_cast<size_t>(number)] = 1;
        } else {
            OS.PrintMessage("Out of range, %s", p);
            ++outOfRange;
        }
    }
    return outOfRange;
}
