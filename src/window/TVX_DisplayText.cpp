#include "window/TVX_DisplayText.h"

#include <cstddef>

namespace tvx_display_text {

// The range the byte after a lead byte may take, and how many continuation
// bytes the lead asks for in all; {0, 0, 0} for a byte that leads nothing
// (a continuation byte, C0 and C1 that could only start overlong forms, F5
// and above that could only start code points past U+10FFFF).
struct Lead {
    unsigned char low, high;
    int continuations;
};

Lead LeadOf(unsigned char byte)
{
    if (byte >= 0xC2 && byte <= 0xDF) return {0x80, 0xBF, 1};
    if (byte == 0xE0) return {0xA0, 0xBF, 2};  // below A0: overlong
    if (byte == 0xED) return {0x80, 0x9F, 2};  // above 9F: the surrogates
    if (byte >= 0xE1 && byte <= 0xEF) return {0x80, 0xBF, 2};
    if (byte == 0xF0) return {0x90, 0xBF, 3};  // below 90: overlong
    if (byte >= 0xF1 && byte <= 0xF3) return {0x80, 0xBF, 3};
    if (byte == 0xF4) return {0x80, 0x8F, 3};  // above 8F: past U+10FFFF
    return {0, 0, 0};
}

constexpr const char* kReplacement = "\xEF\xBF\xBD";

}  // namespace tvx_display_text

std::string TVX_ValidUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++at;
            continue;
        }
        const tvx_display_text::Lead lead = tvx_display_text::LeadOf(byte);
        // How far the sequence stays well formed; a break ends the maximal
        // part before the byte that broke it, which then starts afresh.
        size_t end = at + 1;
        for (int n = 0; n < lead.continuations && end < bytes.size(); ++n, ++end) {
            const auto next = static_cast<unsigned char>(bytes[end]);
            const unsigned char low = n == 0 ? lead.low : 0x80;
            const unsigned char high = n == 0 ? lead.high : 0xBF;
            if (next < low || next > high) break;
        }
        if (lead.continuations > 0 && end - at == static_cast<size_t>(lead.continuations) + 1)
            out.append(bytes.substr(at, end - at));
        else
            out += tvx_display_text::kReplacement;
        at = end;
    }
    return out;
}

wxString TVX_DisplayText(const std::string& bytes) { return wxString::FromUTF8(TVX_ValidUTF8(bytes)); }

wxString TVX_DisplayText(const char* bytes) { return TVX_DisplayText(std::string(bytes ? bytes : "")); }
