#pragma once
// The program's controls keep the look their panels are laid out for:
// 15-pixel text in rows 20 to 26 pixels high. The desktop theme's default
// padding makes an entry, a button or a spin button 34 to 40 pixels high
// at its natural size; a control placed in its row below that size is cut
// and GTK complains (a spin button with too little room prints a critical
// at every layout). The compact style sheet takes the theme's vertical
// padding away, so the natural sizes fit the rows.
//
// Threads: the GUI thread, after the toolkit has started.

// Adds the style sheet to the default screen, once; later calls do nothing.
// False when the toolkit's style functions cannot be found (no GTK).
bool TVX_InstallCompactStyle();
