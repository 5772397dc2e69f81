#pragma once
// The composition root, above every floor: every manager factory and every
// hook of the floors is installed here, in one place, before start-up runs.
// The program's entry point (main.cpp) and the tests of the whole program
// start through it.
//
// Threads: the GUI thread, once the toolkit runs.

// The services of each floor for the floors below it, in one call each.
// Calling it again installs the same services again (after a test reset them).
void TVX_InstallFactoriesAndHooks();

// The start-up once the toolkit runs: the services above, the installation
// and self-tests, the main window, then the modules, the application object
// and its interface. False when start-up failed (the program then ends).
bool TVX_StartProgram();
