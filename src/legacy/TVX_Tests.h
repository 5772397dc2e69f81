#pragma once
// The start-up self-tests: a fixed battery, run once before the main window
// exists, that checks what the rest of the program takes for granted (8-byte
// aligned blocks, bytes that wrap around, a correct fill on the worker pool,
// a usable reciprocal square root and absolute value). A failing check stores
// its message and the battery answers false; start-up then shows the message
// (as data, through "%s") and the program ends with a non-zero status.
//
// The battery never writes into the installation folder: the gzip check
// decompresses the data folder's sample (when there is one) into the private
// temporary folder and removes the copy again.
//
// Threads: the main thread. The threaded fill spreads over the worker pool,
// which the battery starts when it does not run yet.

#include <functional>
#include <string>

// Runs the battery in order; true when the program may start. A false keeps
// the first failure's message for TVX_GetTechnicalTestErrorMessage.
bool TVX_PerformTechnicalTests();
// The message of the last failure, or the default text when no test set one.
std::string TVX_GetTechnicalTestErrorMessage();

// Installs the battery as the application core's self-test hook, which the
// core start-up (TVX_InitializeCoreModules) runs after it found the
// installation folder; a failure there shows its message in an error box and
// makes start-up answer false, so the toolkit's start fails and the program
// ends with a non-zero status.
// With the environment variable TARVIX_SELF_TEST_FAULT set to "fill" the
// threaded fill leaves element 1234 of its block unwritten, as a faulty pool
// would: the battery then fails with "memset_float_Multithread failed at
// point i = 1234" (how the failed start is tried on the real program).
void TVX_InstallTechnicalTests();

// The processor's single-precision reciprocal-square-root estimate of x
// (about 12 bits, no refinement step), written back into x.
void KZMInverseSquareRoot_B(float& x);

// --- The deciding tests, each on its own ---
bool TVX_8BitalignmentTest();
bool TVX_UnsignedCharRollAroundTest();
bool TVX_TestMultithreadedFunctions();
// Non-deciding in the historic battery (they ended the process); here a
// failure is a failed start like any other.
bool TVX_TestIntrinsicSquareRoot();
bool TVX_TestAbsFunctions();

// The fill that the threaded check verifies (count floats of `value` from
// `destination`). Tests replace it to prove a faulty fill is caught; an
// empty function restores memset_float_Multithread.
using TVX_FloatFill = std::function<void(float* destination, float value, size_t count)>;
void TVX_SetTechnicalTestFill(TVX_FloatFill fill);
