#pragma once
// Switches the C library's LC_NUMERIC to a locale whose decimal point is a
// comma for the life of the object, so tests can prove that text output does
// not depend on the user's locale. When no such locale is installed it builds
// a private one with localedef in a temporary folder.

#include <memory>
#include <string>

class TempFolder;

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
    std::string savedLocPath;
    bool hadLocPath = false;
    bool active = false;
    std::unique_ptr<TempFolder> folder;
};
