#pragma once
// The operations on a native top-level window that the operating-system
// layer forwards here. A native window handle is the toolkit's own: under
// GTK, the GtkWidget of a window (what wxWindow::GetHandle gives).
//
// GTK is reached through the copy the toolkit already loaded into the
// process, so this floor needs neither its headers nor its libraries; a
// process without GTK (the headless tools and tests) gets false.
//
// Threads: the GUI thread (the thread that runs the toolkit).

// Asks the window manager to iconify (minimise) the top-level window that
// holds `handle`. False when the handle is null or GTK is not loaded; a
// display without a window manager may ignore the request.
bool KZMMinimizeNativeWindow(void* handle);

// Where the frame of the top-level window that holds `handle` stands on the
// screen, decorations included, as the window system has it at this moment
// (the toolkit's own figure can lag behind, or count without the
// decorations). False when the handle is null, GTK is not loaded or the
// window is not on the screen; `x` and `y` are then unchanged.
bool KZMNativeWindowFrameOrigin(void* handle, int& x, int& y);
