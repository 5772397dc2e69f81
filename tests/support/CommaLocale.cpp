/*
 * Tries German and then French locale names until one really gives a decimal comma, and the
 * destructor restores the saved locale.
 */
#include "support/CommaLocale.h"

#include <clocale>
#include <cstring>


namespace {

bool DecimalPointIsComma() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

}  // namespace

CommaLocale::CommaLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, since a later setlocale call may overwrite the string behind the pointer.
    savedLocale = current ? current : "C";
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name) && DecimalPointIsComma()) {
            active = true;
            return;
        }
    }
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
}
