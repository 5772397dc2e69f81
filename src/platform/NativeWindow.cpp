#include "platform/NativeWindow.h"

#include <dlfcn.h>

namespace {

// The GTK 3 functions used, looked up in the process on first use.
using WidgetToWidget = void* (*)(void* widget);
using WidgetTest = int (*)(void* widget);
using WindowAction = void (*)(void* window);
// GDK's rectangle: x, y, width, height.
struct GdkRect {
    int x, y, width, height;
};
using FrameExtents = void (*)(void* gdkWindow, GdkRect* rectangle);

struct Gtk {
    WidgetToWidget getToplevel = nullptr;
    WidgetTest isToplevel = nullptr;
    WindowAction iconify = nullptr;
    WidgetTest isMapped = nullptr;
    WidgetToWidget getWindow = nullptr;  // the widget's GdkWindow
    FrameExtents frameExtents = nullptr;
    bool Loaded() const { return getToplevel && isToplevel && iconify; }
    bool CanMeasure() const { return getToplevel && isToplevel && isMapped && getWindow && frameExtents; }
};

// Looked up again until found: GTK may be loaded after the first call.
const Gtk& LoadedGtk()
{
    static Gtk gtk;
    if (!gtk.Loaded() || !gtk.CanMeasure()) {
        gtk.getToplevel = reinterpret_cast<WidgetToWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_get_toplevel"));
        gtk.isToplevel = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_is_toplevel"));
        gtk.iconify = reinterpret_cast<WindowAction>(dlsym(RTLD_DEFAULT, "gtk_window_iconify"));
        gtk.isMapped = reinterpret_cast<WidgetTest>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
        gtk.getWindow = reinterpret_cast<WidgetToWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        gtk.frameExtents = reinterpret_cast<FrameExtents>(dlsym(RTLD_DEFAULT, "gdk_window_get_frame_extents"));
    }
    return gtk;
}

// The top-level window that holds `handle`, or null.
void* ToplevelOf(const Gtk& gtk, void* handle)
{
    void* toplevel = gtk.getToplevel(handle);
    return toplevel && gtk.isToplevel(toplevel) ? toplevel : nullptr;
}

}  // namespace

bool KZMMinimizeNativeWindow(void* handle)
{
    const Gtk& gtk = LoadedGtk();
    if (!handle || !gtk.Loaded()) return false;
    // A widget inside a window (the canvas, a panel) minimises its window.
    void* toplevel = ToplevelOf(gtk, handle);
    if (!toplevel) return false;
    gtk.iconify(toplevel);
    return true;
}

bool KZMNativeWindowFrameOrigin(void* handle, int& x, int& y)
{
    const Gtk& gtk = LoadedGtk();
    if (!handle || !gtk.CanMeasure()) return false;
    void* toplevel = ToplevelOf(gtk, handle);
    if (!toplevel || !gtk.isMapped(toplevel)) return false;
    void* window = gtk.getWindow(toplevel);
    if (!window) return false;
    // GDK asks the X server for the client's place and the window manager's
    // frame extents each time: nothing cached.
    GdkRect frame{};
    gtk.frameExtents(window, &frame);
    x = frame.x;
    y = frame.y;
    return true;
}
