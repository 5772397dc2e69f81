#pragma once
// Between tests every hook returns to its fallback and the OS services lose
// their message hooks and back end, so no test sees the doubles of another
// (the test main does it after every test; a test may call it itself).

void ResetTestGlobals();
