#pragma once
// Switches the C library's LC_NUMERIC to a locale whose decimal point is a
// comma for the life of the object, so tests can prove that text output does
// not depend on the user's locale. scripts/setup generates de_DE.UTF-8 once.

#include <string>

class CommaLocale {
public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // False when no comma locale could be installed (the test should skip).
    bool Active() const { return active; }

private:
    std::string savedLocale;
    bool active = false;
};
