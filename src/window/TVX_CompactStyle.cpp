#include "window/TVX_CompactStyle.h"

#include <dlfcn.h>

namespace {

// Only heights and vertical padding change; colours, fonts and widths stay
// the theme's.
constexpr const char* kCompactStyle =
    "entry, spinbutton { min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
    "spinbutton button { min-height: 0; min-width: 0; padding: 0 2px; }"
    "button { min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
    "combobox button { min-height: 0; padding-top: 1px; padding-bottom: 1px; }"
    "checkbutton, radiobutton { min-height: 0; padding-top: 0; padding-bottom: 0; }"
    "check, radio { min-height: 12px; min-width: 12px; margin-top: 0; margin-bottom: 0; }"
    "scale { min-height: 0; padding: 0; }"
    "scale slider { min-height: 12px; min-width: 12px; margin: -4px; }"
    "scale trough { min-height: 4px; }";

// Above the theme and the user's settings file, as for any application's own sheet.
constexpr unsigned kApplicationPriority = 600;

// The GTK and GDK already loaded in the process (no headers needed).
using CssProviderNew = void* (*)();
using CssProviderLoad = int (*)(void* provider, const char* data, long length, void** error);
using ScreenGetDefault = void* (*)();
using AddProviderForScreen = void (*)(void* screen, void* provider, unsigned priority);

}  // namespace

bool TVX_InstallCompactStyle()
{
    static bool installed = false;
    if (installed) return true;
    auto create = reinterpret_cast<CssProviderNew>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    auto load = reinterpret_cast<CssProviderLoad>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    auto screen = reinterpret_cast<ScreenGetDefault>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
    auto add = reinterpret_cast<AddProviderForScreen>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider_for_screen"));
    if (!create || !load || !screen || !add || !screen()) return false;
    void* provider = create();  // kept for the whole run
    if (!provider || !load(provider, kCompactStyle, -1, nullptr)) return false;
    add(screen(), provider, kApplicationPriority);
    installed = true;
    return true;
}
