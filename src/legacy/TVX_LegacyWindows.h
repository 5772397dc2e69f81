#pragma once
// The legacy GL front end's dialogs and nodes that live beside its main
// window's own menus: the import, export, character export, options and
// render options windows, the object manager tree, the material editors and
// the brush image and brush shape libraries. Each is a top-level node of the
// GL main window, built hidden at start-up; in full-window mode the
// viewports cover them, but the command handlers still fill, refresh and
// confirm them through the front-end hooks installed here.
//
// Threads: GUI thread only.

#include <cstdint>

class TGui_Node;
enum class TVX_LegacyPart;
class TVX_BrushTextureManagerNode;
class TVX_CR2ExportWindow;
class TVX_ExportWindow;
class TVX_ImportWindow;
class TVX_ObjectManagerNode;
class TVX_OptionsWindow;
class TVX_RenderOptionsWindow;

// Builds the windows and nodes on `master` (the GL main window), hidden,
// replacing any built before. Nothing without a master.
void TVX_CreateLegacyWindows(TGui_Node* master);
// Installs the front-end hooks these windows answer and the material
// editor's callback for new materials. Each hook finds its window by id and
// does nothing while it does not exist.
void TVX_InstallLegacyWindowHooks();
// Rebuilds one of these windows for a refresh id's part; false for a part
// they do not hold (or one not built).
bool TVX_UpdateLegacyWindowPart(TVX_LegacyPart part);

// The windows as built (null when gone or never built).
TVX_ImportWindow* TVX_GetLegacyImportWindow();
TVX_ExportWindow* TVX_GetLegacyExportWindow();
TVX_CR2ExportWindow* TVX_GetLegacyCR2ExportWindow();
TVX_OptionsWindow* TVX_GetLegacyOptionsWindow();
TVX_RenderOptionsWindow* TVX_GetLegacyRenderOptionsWindow();
// The brush image (false) or brush shape (true) picker.
TVX_BrushTextureManagerNode* TVX_GetLegacyBrushLibrary(bool shapes);
TVX_ObjectManagerNode* TVX_GetLegacyObjectManagerNode();
