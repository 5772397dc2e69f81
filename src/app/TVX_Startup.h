#pragma once
// The part of start-up that stands below the window: the installation folder,
// the language table and the worker pool. The front end runs it first and
// refuses to start when it fails.

// Finds the installation folder (climbing from the working folder to the one
// whose Data folder holds "anchor.dat"), builds the byte tables, starts the
// worker pool and the pager (paused until the window runs). False, after the
// error box, when the installation folder cannot be found.
bool TVX_StartCore();

// Stops the pager (deleting its page files), frees the byte tables and removes
// the private temporary folder. Called once on the way out.
void TVX_StopCore();

// The text shown when start-up cannot find its installation folder.
extern const char* const TVX_NoAnchorMessage;
