// Outside text made fit for the toolkit: bytes that are not UTF-8 become
// U+FFFD instead of emptying the whole text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "window/TVX_DisplayText.h"

namespace {

// A name with a Latin-1 byte (a file from an older system) was shown as an
// empty row: the toolkit's UTF-8 conversion gives up on the whole text. The
// expected texts are those of Python's bytes.decode("utf-8", "replace"), an
// independent decoder that replaces each maximal ill-formed part by one
// U+FFFD as the Unicode standard recommends.
TEST(DisplayText, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"caf\xE9", "caf\xEF\xBF\xBD"},
        {"\xE9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"},
        {"ok \xC3\xA9", "ok \xC3\xA9"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xC3(", "\xEF\xBF\xBD("},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"\xE2\x82(", "\xEF\xBF\xBD("},
        {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF0\x9F\x98(", "\xEF\xBF\xBD("},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC1\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE0\xA0\x80", "\xE0\xA0\x80"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},
        {"\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF5\x80\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x80\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"/home/artist/figures [old]/caf\xE9 [2].obj", "/home/artist/figures [old]/caf\xEF\xBF\xBD [2].obj"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(TVX_ValidUTF8(c.in), c.out);
        // The toolkit's string holds the same characters (it emptied the text before).
        EXPECT_EQ(TVX_DisplayText(c.in).utf8_string(), c.out);
    }
    EXPECT_EQ(TVX_DisplayText(static_cast<const char*>(nullptr)), wxString());
}

// Well-formedness as the standard words it: the code point the bits give,
// written in the fewest bytes, neither a surrogate nor past U+10FFFF.
bool WellFormed(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        at += length;
    }
    return true;
}

std::string AsciiOf(const std::string& text)
{
    std::string ascii;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80) ascii += c;
    return ascii;
}

// Every string of up to four bytes drawn from the bytes where the rules
// change: the result is always well formed, well-formed input comes back as
// it was, ill-formed input gets a U+FFFD, and no ASCII byte (a path's "/",
// a bracket) is ever swallowed by a broken sequence before it.
TEST(DisplayText, EveryShortStringComesOutWellFormedKeepingItsAscii)
{
    const std::vector<unsigned char> bytes = {0x2F, 0x5B, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                              0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0,
                                              0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    int wellFormed = 0, total = 0;
    std::vector<std::string> level = {""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const std::string& prefix : level)
            for (unsigned char b : bytes) next.push_back(prefix + static_cast<char>(b));
        for (const std::string& in : next) {
            const std::string out = TVX_ValidUTF8(in);
            ++total;
            if (!WellFormed(out) || AsciiOf(out) != AsciiOf(in) ||
                (WellFormed(in) ? out != in : out.find("\xEF\xBF\xBD") == std::string::npos)) {
                ADD_FAILURE() << testing::PrintToString(in) << " gave " << testing::PrintToString(out);
                return;
            }
            wellFormed += WellFormed(in);
        }
        level.swap(next);
    }
    EXPECT_EQ(total, 25 + 625 + 15625 + 390625);
    EXPECT_GT(wellFormed, 1000);  // the sweep reached well-formed sequences of every length
}

}  // namespace
