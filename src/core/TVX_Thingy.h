#pragma once
// Base of every item that appears in the item lists and the project files:
// objects, meshes, morphs, selections, unions, layers, materials, maps, tree
// groups, presets, hotkeys, viewports, tools, managers and GL textures. Every
// such class derives from it virtually, so an item has one TVX_Thingy part
// however many paths lead to it.
//
// It adds to the root object a read-only flag, the highlight of
// multi-selection, a current flag, a group path, named custom properties that
// other code attaches without changing the classes, and the generic part of
// text saving and loading: the keys every item block carries ("Name",
// "ReadOnly", "Collapsed", "ID", "Current") and the block reader that hands
// every key line to the class and skips nested blocks no class handler reads.
//
// Every item registers itself in the id registry when it is built.
//
// Threads: an item belongs to one thread at a time; text saving and loading
// run on the main thread (they use the writer's global depth).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "core/TKZMThingy.h"

// Item blocks nest inside item blocks (folders in folders, layer images in
// maps), and each level is one more block reader on the stack, so a hostile
// file could nest deep enough to exhaust it. Real files nest a handful of
// levels plus the user's folders, which stay far below this. A level costs
// the readers at most about 2 KB of stack (measured with the sanitizers on),
// so 256 levels stay under a megabyte, well within any thread's stack.
inline constexpr int TVX_TextBlock_MaxNesting = 256;

// The value of one custom property. Every member exists in every property;
// a property uses the member of its own type.
struct TVX_CustomProperty {
    bool boolValue = false;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    void* pointerValue = nullptr;  // never owned
    float* floatArray = nullptr;   // a KZMalloc block; the item frees it when it is destroyed
    int32_t floatArrayCount = 0;
    std::string stringValue;
};

class TVX_Thingy : public virtual TKZMThingy {
public:
    TVX_Thingy();
    TVX_Thingy(const TVX_Thingy&) = delete;
    TVX_Thingy& operator=(const TVX_Thingy&) = delete;

    virtual bool IsReadOnly() const { return readOnly; }
    virtual void SetReadOnly(bool value) { readOnly = value; }
    // Formats the name (cut at 999 characters) and replaces every '%', '/',
    // ':' and '\' by '_', so item names are safe in file names and never act
    // as a format. A null format keeps the old name. Text from a file or the
    // user goes through "%s".
    void SetName(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Frees every custom property's float array.
    ~TVX_Thingy() override;

    // The base writes a progress pulse and the basic keys (no block header):
    // a class's override opens its block (TStartTextFileBlock), calls
    // SaveBasicStuff_Text, writes its own keys and nested blocks and closes
    // the block. `flag` is passed through to overrides. False when a write
    // to the file failed.
    virtual bool SaveToStream_Text(FILE* file, bool flag);
    // One key line of the item's block; the base uses none (false). A class
    // returns true for the keys it used and may read, through its closing
    // "}", a nested block whose header line this is (the array readers of
    // TVX_Text_IO.h do so).
    virtual bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value);
    // Reads the item's block after the caller has read its header line: skips
    // to "{", then hands every key line to LoadFromStream_Text_ConsiderKeyLine
    // (the basic keys, then LoadFromStream_Text_ConsiderCommand), skips nested blocks that no handler
    // read (the closing line of a skipped block is handed on as the key "}"),
    // and stops at the block's "}" or the end of the file. False when the
    // file nests item blocks deeper than TVX_TextBlock_MaxNesting, here or in
    // a block a handler read: the warning "Blocks in this file are nested
    // deeper than 256 levels; the file is damaged" is shown once, the rest of
    // the block is skipped by its braces and every enclosing read fails too,
    // so the caller drops what it was reading. An array reader of a class may
    // throw on broken data.
    virtual bool LoadFromStream_Text(FILE* file);
    // For a handler about to make a new item for a nested block whose header
    // line is the current key: true when that block may be read here. False
    // when it would lie deeper than TVX_TextBlock_MaxNesting; the block has
    // then been skipped, the warning shown and the enclosing reads fail, and
    // the handler makes nothing and returns true.
    static bool MayReadNestedBlock(FILE* file);
    // Memory held by the item's large arrays; 0 in the base.
    virtual size_t GetApproximateSize() const { return 0; }

    // Writes, at the current depth: "Name", "ReadOnly", "Collapsed" (0 or 1),
    // "ID" (unless the id is 0) and "Current" 1 (only for the current item).
    // False when a write to the file failed.
    bool SaveBasicStuff_Text(FILE* file);
    // Gives a progress pulse, then uses "name" (any letter case; the value is
    // taken as literal text), "ReadOnly" and "Current" (exact case; integer
    // values, non-zero for true). True when it used the key. "Collapsed" and
    // "ID" are not read back: a loaded item has a fresh id.
    bool LoadFromStream_Text_ConsiderCommand_BasicStuff(FILE* file, const char* key, const char* value);

    bool MultiSelected() const { return multiSelected; }
    void SetMultiSelected(bool value) { multiSelected = value; }
    // The item's folder path inside its tree; empty when none was set.
    const char* GetGroupPath() const { return groupPath.c_str(); }
    void SetGroupPath(const char* text) { groupPath = text ? text : ""; }
    bool IsCurrent() const { return current; }
    void SetCurrent(bool value) { current = value; }
    int32_t GetSourceID() const { return sourceID; }
    void SetSourceID(int32_t id) { sourceID = id; }
    bool IsModified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    int32_t GetLayerOrder() const { return layerOrder; }
    void SetLayerOrder(int32_t order) { layerOrder = order; }
    bool IsTreeRowSelected() const { return treeRowSelected; }
    void SetTreeRowSelected(bool value) { treeRowSelected = value; }
    // The row of the manager list that shows the item; -1 while none does.
    int32_t GetDisplayListIndex() const { return displayListIndex; }
    void SetDisplayListIndex(int32_t row) { displayListIndex = row; }

    // Custom properties, found by exact name. A missing property reads as
    // false, 0, 0.0, null, an empty text, or a null array of count 0. A setter
    // creates a missing property with every member at its default and then
    // sets its own member only. The array setter does not free the array it
    // replaces: read it, free it (KZMfree), then store null or a new array.
    bool PropertyBool(const char* name) const;
    int32_t PropertyInt(const char* name) const;
    float PropertyFloat(const char* name) const;
    void* PropertyPtr(const char* name) const;
    std::string PropertyString(const char* name) const;
    float* PropertyFloatArray(const char* name, int32_t& count) const;
    void SetPropertyBool(const char* name, bool value);
    void SetPropertyInt(const char* name, int32_t value);
    void SetPropertyFloat(const char* name, float value);
    void SetPropertyPtr(const char* name, void* value);
    void SetPropertyString(const char* name, const char* text);
    // Takes ownership of `array` (a KZMalloc block) as far as the destructor goes.
    void SetPropertyFloatArray(const char* name, float* array, int32_t count);

protected:
    // One key line of the block LoadFromStream_Text reads: the basic keys,
    // then LoadFromStream_Text_ConsiderCommand. A class whose block also
    // holds another item's keys inline overrides it to hand those on.
    virtual void LoadFromStream_Text_ConsiderKeyLine(FILE* file, const char* key, const char* value);

    bool readOnly = false;          // saved as "ReadOnly"
    std::string groupPath;          // folder path in the item's tree, set when a tree is flattened
    std::map<std::string, TVX_CustomProperty> customProperties;
    bool multiSelected = false;     // highlighted in a multi-selection list
    int32_t sourceID = -1;          // id of the item this one was last copied from
    bool modified = true;           // the item's data changed since it was last exported or welded
    int32_t layerOrder = 0;         // compositing place of a paint layer, numbered by the map manager
    bool treeRowSelected = false;   // the item's row is the selected row of a tree view
    int32_t displayListIndex = -1;  // row of the manager list showing the item, given by the panel
    bool current = false;           // the current item of its kind; saved as "Current" only when true

private:
    const TVX_CustomProperty* FindProperty(const char* name) const;
    // Null for a null name.
    TVX_CustomProperty* PropertyToSet(const char* name);
};
