#pragma once
// What the commands on the manager trees share.
//
// Threads: the GUI thread.

class TVX_TopTreeGroup;
class TVX_TreeGroup;

// Names the new `folder` with the rename window's text and puts it under
// the tree's selected folder (or at the top), selected and unfolded; the
// trees are refreshed (1007, 12022). The tree owns the folder from then on.
void TVX_AddNewTreeFolder(TVX_TopTreeGroup* tree, TVX_TreeGroup* folder);
