#include "support/CommaLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "support/TempFolder.h"

namespace {

bool DecimalPointIsComma() { return std::strcmp(std::localeconv()->decimal_point, ",") == 0; }

}  // namespace

CommaLocale::CommaLocale()
{
    const char* current = std::setlocale(LC_NUMERIC, nullptr);
    savedLocale = current ? current : "C";
    if (const char* path = std::getenv("LOCPATH")) {
        hadLocPath = true;
        savedLocPath = path;
    }
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_NUMERIC, name) && DecimalPointIsComma()) {
            active = true;
            return;
        }
    }
    // Only LC_NUMERIC is defined; localedef warns about the other categories
    // and needs -c to write the locale anyway.
    folder = std::make_unique<TempFolder>();
    const std::string source = folder->Write("comma.src",
                                             "LC_NUMERIC\n"
                                             "decimal_point \"<U002C>\"\n"
                                             "thousands_sep \"<U002E>\"\n"
                                             "grouping 3\n"
                                             "END LC_NUMERIC\n");
    const std::string command = "localedef -c -i '" + source + "' -f UTF-8 '" + folder->Path("tvx_comma.UTF-8") +
                                "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;
    setenv("LOCPATH", folder->Root().c_str(), 1);
    if (std::setlocale(LC_NUMERIC, "tvx_comma.UTF-8") && DecimalPointIsComma()) active = true;
}

CommaLocale::~CommaLocale()
{
    std::setlocale(LC_NUMERIC, savedLocale.c_str());
    if (hadLocPath)
        setenv("LOCPATH", savedLocPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}
