#pragma once
// Character and text helpers used by every module.

// Letter case of one character; ASCII rules, so results never depend on the
// user's locale.
inline int KZM_tolower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int KZM_toupper(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

// Case-insensitive comparison: at the first difference, lower(a[i]) - lower(b[i])
// with the characters taken as signed bytes; otherwise 1 when a is longer, -1
// when b is longer, 0 when equal ignoring case.
int KZMstrcmpi(const char* a, const char* b);
// The same over at most n characters; reaching n characters gives 0.
int KZMstrncmpi(const char* a, const char* b, unsigned n);
