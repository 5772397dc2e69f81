#pragma once
// Character files may give a name or a path as a reference into the host
// program's own string resources, written GetStringRes(t,i) with a table
// number t and an index i (GetStringRes(1024,6) is the hip). A built-in copy
// of those tables turns such references into text: the figure's geometry and
// map paths on import, the actor names when morphs are written back.
//
// Tables 1024 (body parts), 1025 (cameras), 1026 (props), 1027 (lights),
// 1028 (dial names), 1029 (texture and bump maps), 1037 (hand poses) and 1052
// (geometry files). Any other table, and any index without an entry, has no
// text. Thread-safe: the tables are constant.

#include <cstddef>
#include <string>

// The most characters Mimic_GetStringRes copies (its buffer holds one more).
inline constexpr size_t kTVX_StringResMaxLength = 255;

// The text of (table, index), as stored (case kept); empty when there is none.
std::string getStringRes(int table, int index);
// The same for one table.
std::string getStringRes1024(int index);
std::string getStringRes1025(int index);
std::string getStringRes1026(int index);
std::string getStringRes1027(int index);
std::string getStringRes1028(int index);
std::string getStringRes1029(int index);
std::string getStringRes1037(int index);
std::string getStringRes1052(int index);

// Replaces the contents of `buffer` (at least kTVX_StringResMaxLength + 1
// characters) with the text, cut at kTVX_StringResMaxLength characters.
// Without a text the buffer is left as it is, so an unresolved reference keeps
// its GetStringRes(t,i) form; false then.
bool Mimic_GetStringRes(char* buffer, int table, int index);

// When `value` reads as GetStringRes(t,i) with both numbers found (what
// follows the closing parenthesis is not looked at) and the pair has a text,
// `value` becomes that text and the answer is true; otherwise `value` is left
// as it is.
bool TVX_ResolveStringResReference(std::string& value);
