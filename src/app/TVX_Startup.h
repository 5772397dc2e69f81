#pragma once
// The part of start-up that stands below the window: the installation folder,
// the language table and the worker pool. The front end runs it first and
// refuses to start when it fails.
//
// Threads: the GUI thread.

// Installs the throw hook, finds the installation folder (climbing from the
// working folder to the one whose Data folder holds "anchor.dat"), builds the
// byte tables, starts the worker pool and the pager (paused until the window
// runs). False, after the error box, when the installation folder cannot be
// found.
bool TVX_StartCore();

// Stops the pager (deleting its page files), frees the byte tables, empties
// the command queue and removes the private temporary folder. Called once on
// the way out.
void TVX_StopCore();

// The application's throw hook (see KZMThrowException), installed by
// TVX_StartCore. On the GUI thread it shows the error in an error box and asks
// TVX_ErrorQuestion: OK returns (the caller then throws and the entry point
// reports), Cancel ends the program with status 1. On any other thread it does
// nothing: the error travels to the thread that started the work.
void TVX_OnThrowException(const char* text);

// The text shown when start-up cannot find its installation folder.
extern const char* const TVX_NoAnchorMessage;
// The question asked after an error.
extern const char* const TVX_ErrorQuestion;
