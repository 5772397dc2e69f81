#pragma once
// Text from outside the program (file names, the names a file gave its
// groups and materials) made fit for the toolkit's controls. The program
// holds such text as the bytes it read, meant as UTF-8, but a file name or an
// OBJ written on an older system may hold Latin-1 bytes; the toolkit's UTF-8
// conversion turns a whole text with one such byte into an empty string, so
// a list row or a label would show nothing at all.
//
// Threads: any.

#include <string>
#include <string_view>

#include <wx/string.h>

// The text with every byte that does not belong to a well-formed UTF-8
// sequence replaced by U+FFFD: each maximal part of a sequence that cannot
// be completed becomes one U+FFFD (as the Unicode standard recommends, and
// as most decoders do), overlong forms, surrogates and code points past
// U+10FFFF included. Well-formed text comes back unchanged.
std::string TVX_ValidUTF8(std::string_view bytes);

// The toolkit's string of such a text (null reads as empty).
wxString TVX_DisplayText(const char* bytes);
wxString TVX_DisplayText(const std::string& bytes);
