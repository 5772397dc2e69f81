#pragma once
// TVX_SingleMaterialEditorWindow: the legacy GL front end's editor of one
// material of one object: a row per shown channel with its name, a colour
// button (1040), a map drop-down (13007 per entry, 11010 on a drop) and
// strength (1041) and offset (1042) gauges. Every new material posts an
// event whose callback is OnExpandMaterial, so each gets an editor; the
// manager tree's material rows toggle it. The editor refers to its material
// and object by id: when either is gone its next Update disposes of it.
//
// Also the colour selection node (primary and secondary brush colour squares
// with swap and reset buttons), which the GL mode buttons place.
//
// Threads: GUI thread only.

#include <cstdint>

#include "glkit/TGui_Window.h"

class TGui_Button;
class TKZMMaterial;
class TVX_Object;

class TVX_SingleMaterialEditorWindow : public TGui_Window {
public:
    explicit TVX_SingleMaterialEditorWindow(TGui_Node* parent);

    // Opens the editor on the material (nothing for null): rebuilt, centred,
    // raised and shown.
    void Execute(TVX_Object* object, TKZMMaterial* material);
    // Rebuilds the channel table (refresh 12017); disposes of the window and
    // queues 12022 when the object or the material is gone.
    void Update();
    // Hides the window; it is disposed of in the next frame.
    void Hide() override;
    // A hidden editor is marked for disposal and the trees refreshed.
    void OnUpdateContents() override;
    // The channel table (nothing when the object has no mesh).
    void AddMaterialProperties(TKZMMaterial* material, TVX_Object* object);

    uint32_t materialID = 0;
    uint32_t objectID = 0;
};

// The event callback that opens a material's editor (object id in idParams
// 0, material id in 1): an open editor is raised when intParams[0] is 1 and
// closed otherwise; true when a new editor was made.
bool OnExpandMaterial(KZMEvent* event);
// The open editor of the material among the GL main window's children
// (not marked for disposal); null when none.
TVX_SingleMaterialEditorWindow* TVX_FindMaterialEditor(uint32_t materialID);
// Every open editor rebuilt (refresh 12017).
void TVX_UpdateMaterialEditors();

class TVX_ColorSelectionNode : public TGui_Node {
public:
    explicit TVX_ColorSelectionNode(TGui_Node* parent);
    // The squares take the application's primary and secondary brush colours.
    void OnUpdateContents() override;

    TGui_Button* primaryButton = nullptr;
    TGui_Button* secondaryButton = nullptr;
    TGui_Button* swapButton = nullptr;
};
