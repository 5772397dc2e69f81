#include "platform/NativeWindow.h"

#include <dlfcn.h>

namespace {

// The GTK 3 functions used, looked up in the process on first use.
using WidgetToWidget = void* (*)(void* widget);
using WidgetTest = int (*)(void* widget);
using WindowAction = void (*)(void* window);

struct Gtk {
    WidgetToWidget getToplevel = nullptr;
    WidgetTest isToplevel = nullptr;
    WindowAction iconify = nullptr;
    bool Loaded() const { return getToplevel && isToplevel && iconify; }
};

// Looked up again until found: GTK may be loaded after the first call.
const Gtk& LoadedGtk()
{
    static Gtk gtk;
    if (!gtk.Loaded()) {
        gtk.getToplevel = reinterpret_cast<WidgetToWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
        gtk.isToplevel = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_is_toplevel"));
        gtk.iconify = reinterpret_cast<WindowAction>(dlsym(RTLD_DEFAULT, "gtk_window_iconify"));
    }
    return gtk;
}

}  // namespace

bool KZMMinimizeNativeWindow(void* handle)
{
    const Gtk& gtk = LoadedGtk();
    if (!handle || !gtk.Loaded()) return false;
    // A widget inside a window (the canvas, a panel) minimises its window.
    void* toplevel = gtk.getToplevel(handle);
    if (!toplevel || !gtk.isToplevel(toplevel)) return false;
    gtk.iconify(toplevel);
    return true;
}
