#include "core/KZMString.h"

namespace {

int LowerSigned(char c) { return static_cast<signed char>(KZM_tolower(static_cast<signed char>(c))); }

}  // namespace

int KZMstrcmpi(const char* a, const char* b)
{
    return KZMstrncmpi(a, b, ~0u);
}

int KZMstrncmpi(const char* a, const char* b, unsigned n)
{
    unsigned i = 0;
    for (; i < n; ++i) {
        if (a[i] == 0 || b[i] == 0) break;
        int difference = LowerSigned(a[i]) - LowerSigned(b[i]);
        if (difference != 0) return difference;
    }
    if (i == n) return 0;
    if (a[i] != 0) return 1;
    if (b[i] != 0) return -1;
    return 0;
}
