#pragma once
// The switch of the "ID" key in item blocks (TVX_Thingy::SaveBasicStuff_Text).
// Ids are never read back and differ from run to run, so a writer that must
// give the same bytes for the same scene (the project file) turns it off
// while it writes. On at start.
//
// Threads: the main thread, like every text writer.

void TVX_SetSaveItemIDs(bool on);
bool TVX_SaveItemIDs();
