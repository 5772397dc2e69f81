#pragma once
// The layer binding: a layer is defined once (TVX_LayerDefinition: strength,
// blend type, lock and hide) and holds one data item (TVX_LayerData: a layer
// image of a map, a vertex map) in every owner that keeps data per layer
// (TVX_LayerDataSet). Layers are the items of a layer tree (TVX_LayerGroup),
// whose top node remembers the current layer.
//
// Both sides refer to each other by item id, never by pointer, so either may
// be deleted at any time: a stale id reads as absent, and a data set's
// CleanLayers removes (and deletes the data of) entries whose layer is gone.
//
// A bound triple (set S, layer D, item X) satisfies: S's raw layer data maps
// D's id to X's id; X's layer definition id is D's id; X's owner id is S's
// id; D's data-set ids hold S's id. A set may be listed as its own item for a
// layer; nothing ever deletes a set through that entry.
//
// Order: a data set composites its items in the order of their layers' order
// numbers (TVX_Thingy's layer order, compared as unsigned), which the map
// manager renumbers 0, 1, 2 ... in layer-list order whenever the layers
// change. Layers of equal number are all kept, in ascending layer id.
//
// Ownership: a data set owns the items in its raw layer data and deletes them
// (never itself); a layer group owns its layers as tree-group items.
//
// Threads: the thread that edits the scene (the GUI thread); no locks.

#include <cstdint>
#include <map>
#include <string>

#include "core/TVX_Thingy.h"
#include "mesh/TKZMLayerComposite.h"
#include "mesh/TVX_TreeGroup.h"

class TVX_LayerData;
class TVX_LayerDataSet;
class TVX_LayerGroup;

// The map manager's two trees, which it owns and installs here when it is
// made (and clears when it goes); null while none is installed. Map code
// finds the map sources ("Image Maps") and the paint layers ("Image Map
// Layers") through them.
void TVX_SetMapManagerTrees(TVX_TreeGroup* imageMaps, TVX_LayerGroup* mapLayers);
TVX_TreeGroup* TVX_GetImageMapTree();
TVX_LayerGroup* TVX_GetMapLayerTree();

class TVX_LayerDefinition : public virtual TVX_Thingy {
public:
    using IDMap = std::map<uint32_t, uint32_t>;

    // Strength 1 in 0..1, blend type 0, unlocked, visible, in no group. The
    // layer order is TVX_Thingy's (0) until a layer group or the map manager
    // numbers the layer.
    TVX_LayerDefinition() = default;
    ~TVX_LayerDefinition() override = default;

    // Strength, its range, blend type, lock, hide and name of `other`; the
    // data-set ids and the layer group stay.
    virtual void CopySettings(TVX_LayerDefinition* other);
    // Locking shows the layer and hiding unlocks it: never both at once.
    virtual void Lock();
    virtual void Unlock();
    virtual void Hide();
    virtual void Unhide();
    virtual bool IsLocked() const { return locked; }
    virtual bool IsHidden() const { return hidden; }
    // Recompute what depends on the layer's data; nothing in the base.
    virtual void ResolveInvalidData() {}
    virtual void ResolveAllData() {}
    // Binds `data` as `set`'s item for this layer (see the file comment);
    // nothing for a null set or item.
    virtual void AddLayerDataForSet(TVX_LayerDataSet* set, TVX_LayerData* data);
    // Stored as given, without a range check.
    virtual void SetCurrentBlendType(int type) { currentBlendType = type; }
    virtual int GetCurrentBlendType() const { return currentBlendType; }
    // The base knows no blend types: 0, and every name "undef".
    virtual int GetBlendTypeCount() const { return 0; }
    virtual std::string GetBlendTypeName(int type) const;
    virtual std::string GetCurrentBlendTypeName() const { return GetBlendTypeName(GetCurrentBlendType()); }
    virtual std::string GetBlendTypeNameShort(int type) const;
    virtual std::string GetCurrentBlendTypeNameShort() const { return GetBlendTypeNameShort(GetCurrentBlendType()); }
    // The function that mixes this layer's image onto a composite, called
    // with the layer's strength; null in the base, whose layers mix nothing.
    virtual TVX_MixMapLayersFunction GetMixFunction() const { return nullptr; }

    float GetStrength() const { return strength; }
    float GetMinStrength() const { return minStrength; }
    float GetMaxStrength() const { return maxStrength; }
    // Raised to the minimum, then lowered to the maximum (so a minimum above
    // the maximum gives the maximum). A value that is not a number counts as
    // the minimum.
    void SetStrength(float value);
    void SetMinStrength(float value) { minStrength = value; }
    void SetMaxStrength(float value) { maxStrength = value; }

    // Only enters the set id among the data-set ids.
    void AddLayerDataSet(uint32_t setID) { dataSetIDs[setID] = setID; }
    // Unbinds the set of that id: its item for this layer is deleted and the
    // id erased. Nothing when the id is not listed or the set no longer
    // exists (the entry then stays).
    void RemoveLayerDataSet(uint32_t setID);
    // The ids of the sets holding data for this layer, ascending.
    const IDMap& LayerDataSetIDs() const { return dataSetIDs; }
    void GetLayerDataSetIterators(IDMap::const_iterator& begin, IDMap::const_iterator& end) const
    {
        begin = dataSetIDs.begin();
        end = dataSetIDs.end();
    }
    // The top group the layer was created in; 0 for null.
    void SetLayerTopGroup(TVX_LayerGroup* group);
    uint32_t GetLayerGroupID() const { return layerGroupID; }

protected:
    IDMap dataSetIDs;          // key and value: the id of a set holding data for this layer
    float strength = 1.0f;     // how strongly the layer mixes, within min..max
    float minStrength = 0.0f;
    float maxStrength = 1.0f;
    uint32_t layerGroupID = 0; // top layer group the layer was created in; 0 = none
    int32_t currentBlendType = 0;
    bool locked = false;
    bool hidden = false;
};

class TVX_LayerData : public virtual TVX_Thingy {
public:
    TVX_LayerData() = default;
    ~TVX_LayerData() override = default;

    void SetLayerDefinition(uint32_t id) { layerDefinitionID = id; }
    // The item's id; 0 for null.
    void SetLayerDefinition(TVX_Thingy* layer) { layerDefinitionID = layer ? layer->GetID() : 0; }
    void SetOwner(TVX_Thingy* set) { ownerID = set ? set->GetID() : 0; }
    uint32_t GetLayerDefinitionID() const { return layerDefinitionID; }
    uint32_t GetOwnerID() const { return ownerID; }

protected:
    uint32_t layerDefinitionID = 0;  // the layer this item belongs to; 0 = none
    uint32_t ownerID = 0;            // the set holding the item; 0 = none
};

class TVX_LayerDataSet : public virtual TVX_Thingy {
public:
    using IDMap = std::map<uint32_t, uint32_t>;
    // Order number (as unsigned) to item id; equal numbers are all kept.
    using OrderMap = std::multimap<uint32_t, uint32_t>;

    TVX_LayerDataSet() = default;
    // Deletes every item of the raw layer data that still exists, never the set itself.
    ~TVX_LayerDataSet() override;

    // Nothing for a null item; else the item becomes this set's entry for the
    // layer `layerID` (an earlier entry is replaced, its item not deleted)
    // and learns that layer id.
    void AddLayerData(TVX_LayerData* data, uint32_t layerID);
    // Deletes the item of that layer (unless it is the set itself) and erases
    // the entry; nothing when there is no entry.
    void DeleteLayerData(uint32_t layerID);
    // The item of that layer as a T; null when there is no entry, the item is
    // gone or is of another type.
    template <class T>
    T* GetLayerData(uint32_t layerID) const
    {
        auto found = rawLayerData.find(layerID);
        return found == rawLayerData.end() ? nullptr : GetThingyFromID<T>(found->second);
    }
    // The group whose layers this set follows; must not be null.
    void SetLayerTopGroup(TVX_LayerGroup* group);
    uint32_t GetLayerGroupID() const { return layerGroupID; }
    // The current layer of that group (which may make its first layer
    // current); null when the group is gone or has no layer.
    TVX_LayerDefinition* GetCurrentLayerDefinition();
    // This set's item id for the current layer; 0 when none.
    uint32_t GetCurrentLayerDataID();
    // Does nothing.
    void SetCurrentLayerData(TVX_LayerDefinition*) {}

    // Layer id to item id, ascending layer id.
    const IDMap& RawLayerData() const { return rawLayerData; }
    void GetRawLayerDataIterators(IDMap::const_iterator& begin, IDMap::const_iterator& end) const
    {
        begin = rawLayerData.begin();
        end = rawLayerData.end();
    }
    // Removes the entries whose layer no longer exists, deleting their items
    // (never the set itself), and clears the ordered data.
    void CleanLayers();
    // CleanLayers, then rebuilds the ordered data: each item that exists,
    // under the order number of the layer its own layer id names (items
    // without such a layer are left out). Layers of equal number follow in
    // ascending layer id.
    void SortDataInOrder();
    // SortDataInOrder, then the ordered data: the items in compositing order,
    // bottom first.
    const OrderMap& OrderedLayerData();
    void GetOrderedLayerDataIterators(OrderMap::const_iterator& begin, OrderMap::const_iterator& end);

protected:
    IDMap rawLayerData;      // layer id -> item id
    OrderMap orderedLayerData;  // cache of SortDataInOrder
    uint32_t layerGroupID = 0;  // 0 = none
};

// A layer tree. Its top node's current layer id names the current layer.
class TVX_LayerGroup : public TVX_TopTreeGroup {
public:
    TVX_LayerGroup() = default;
    ~TVX_LayerGroup() override = default;

    // The factory of the layer type; null in the base.
    virtual TVX_LayerDefinition* CreateNewLayerRaw() { return nullptr; }
    // Makes a layer with CreateNewLayerRaw, records the top layer group in it,
    // numbers it with its place in this group's item list (so it lies above
    // the layers before it until the list is renumbered) and appends it. The
    // current layer is not changed. Null when the factory gives none.
    virtual TVX_LayerDefinition* CreateNewLayer();
    // Nothing in the base.
    virtual void InvalidateAllLayers() {}
    virtual void ValidateAllLayers() {}

    // The top node's current layer id becomes the layer's (0 for null);
    // nothing when the top node is not a layer group.
    void SetCurrentLayer(TVX_LayerDefinition* layer);
    uint32_t GetCurrentLayerID() const { return currentLayerID; }

    // The current layer of the top node as a T; when it is gone (or of
    // another type), the first item of the top node's own item list, if
    // that is a T, which is then made current. Null otherwise.
    template <class T>
    T* GetCurrentLayer()
    {
        TVX_LayerGroup* top = GetTopNode<TVX_LayerGroup>();
        if (!top) return nullptr;
        if (T* current = GetThingyFromID<T>(top->currentLayerID)) return current;
        T* first = GetFirstLayer<T>();
        if (first) SetCurrentLayer(first);
        return first;
    }
    // The first item of the top node's own item list as a T; only that item
    // is considered.
    template <class T>
    T* GetFirstLayer()
    {
        TVX_LayerGroup* top = GetTopNode<TVX_LayerGroup>();
        if (!top || top->Items().IsEmpty()) return nullptr;
        return dynamic_cast<T*>(top->Items()[0]);
    }
    // Steps the current layer through the layers of this group's own item
    // list: next stops at the last (and does nothing when the current layer
    // is not in the list); previous stops at the first, and picks the last
    // when the current layer is not in the list.
    void SetCurrentLayerToNext();
    void SetCurrentLayerToPrev();

protected:
    uint32_t currentLayerID = 0;  // used on the top node only; 0 = none
};
