#pragma once
// A text of what the scene commands change (per object: its name, the
// resolved vertex and polygon selection weights, polygon groups and
// materials, display-group bits) and of the undo journal (the records'
// texts, oldest first), written from the scene's own classes.

#include <string>
#include <vector>

std::string SceneDigest();
std::vector<std::string> UndoJournal();
