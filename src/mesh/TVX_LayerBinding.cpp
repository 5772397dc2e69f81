/*
 * Binds layers to the data that owners keep for them, and keeps track of the current layer of a
 * layer tree. A layer, a data set and an item are linked by ids that are looked up at each use, so
 * a deleted partner is found missing instead of being followed through a dead pointer. Binding
 * starts at the layer definition, which records the set and passes the item on to it; the set then
 * owns the item and deletes it. Compositing order is rebuilt from the layers' order numbers on
 * each request, after entries of vanished layers are removed. The current layer is stored on the
 * top node, whichever group of the tree is asked.
 */
#include "mesh/TVX_LayerBinding.h"

#include <cmath>
#include <vector>

// --- TVX_LayerDefinition ---

void TVX_LayerDefinition::CopySettings(TVX_LayerDefinition* other)
{
    if (!other || other == this) return;
    // Copied directly, not through SetStrength, which would clamp the value to this layer's old
    // range.
    strength = other->strength;
    minStrength = other->minStrength;
    maxStrength = other->maxStrength;
    currentBlendType = other->currentBlendType;
    locked = other->locked;
    hidden = other->hidden;
    // The name is passed as an argument, not as the format, so a percent sign in it is taken
    // literally.
    SetName("%s", other->GetName());
}

void TVX_LayerDefinition::Lock()
{
    locked = true;
    hidden = false;
}

void TVX_LayerDefinition::Unlock() { locked = false; }

void TVX_LayerDefinition::Hide()
{
    hidden = true;
    locked = false;
}

void TVX_LayerDefinition::Unhide() { hidden = false; }

std::string TVX_LayerDefinition::GetBlendTypeName(int) const { return "undef"; }

std::string TVX_LayerDefinition::GetBlendTypeNameShort(int) const { return "undef"; }

void TVX_LayerDefinition::SetStrength(float value)
{
    // A NaN would pass both comparisons and poison every mix that reads it.
    if (std::isnan(value) || value < minStrength) value = minStrength;
    // Tested last, so the maximum wins over a higher minimum: with minimum 2 and maximum 1, a
    // value of 0 is raised to 2 and then lowered to 1.
    if (value > maxStrength) value = maxStrength;
    strength = value;
}

void TVX_LayerDefinition::AddLayerDataForSet(TVX_LayerDataSet* set, TVX_LayerData* data)
{
    if (!set || !data) return;
    // This line and the next two set all the links of a binding: the item's owner, the layer's
    // list of sets, and, inside AddLayerData, the set's entry and the item's layer id.
    data->SetOwner(set);
    dataSetIDs[set->GetID()] = set->GetID();
    set->AddLayerData(data, GetID());
}

void TVX_LayerDefinition::RemoveLayerDataSet(uint32_t setID)
{
    auto listed = dataSetIDs.find(setID);
    if (listed == dataSetIDs.end()) return;
    TVX_LayerDataSet* set = GetThingyFromID<TVX_LayerDataSet>(setID);
    if (!set) return;
    set->DeleteLayerData(GetID());
    dataSetIDs.erase(listed);
}

void TVX_LayerDefinition::SetLayerTopGroup(TVX_LayerGroup* group) { layerGroupID = group ? group->GetID() : 0; }

// --- TVX_LayerDataSet ---

TVX_LayerDataSet::~TVX_LayerDataSet()
{
    // Collected first: deleting an item must not change the map being walked.
    std::vector<TVX_Thingy*> doomed;
    for (const auto& [layerID, itemID] : rawLayerData) {
        // A set listed as its own item is already being destroyed; deleting it here would destroy
        // it twice.
        if (itemID == GetID()) continue;
        if (TVX_Thingy* item = GetThingyFromID<TVX_Thingy>(itemID)) doomed.push_back(item);
    }
    // Emptied before the deletes, so nothing that runs during them finds an entry for a dying
    // item.
    rawLayerData.clear();
    for (TVX_Thingy* item : doomed) delete item;
}

void TVX_LayerDataSet::AddLayerData(TVX_LayerData* data, uint32_t layerID)
{
    if (!data) return;
    rawLayerData[layerID] = data->GetID();
    data->SetLayerDefinition(layerID);
}

void TVX_LayerDataSet::DeleteLayerData(uint32_t layerID)
{
    auto entry = rawLayerData.find(layerID);
    if (entry == rawLayerData.end()) return;
    // Copied out first, because erasing the entry invalidates the iterator.
    const uint32_t itemID = entry->second;
    rawLayerData.erase(entry);
    if (itemID == GetID()) return;
    // The item may already be gone; the lookup then gives null, and deleting null does nothing.
    delete GetThingyFromID<TVX_Thingy>(itemID);
}

void TVX_LayerDataSet::SetLayerTopGroup(TVX_LayerGroup* group) { layerGroupID = group ? group->GetID() : 0; }

TVX_LayerDefinition* TVX_LayerDataSet::GetCurrentLayerDefinition()
{
    TVX_LayerGroup* group = GetThingyFromID<TVX_LayerGroup>(layerGroupID);
    return group ? group->GetCurrentLayer<TVX_LayerDefinition>() : nullptr;
}

uint32_t TVX_LayerDataSet::GetCurrentLayerDataID()
{
    TVX_LayerDefinition* layer = GetCurrentLayerDefinition();
    if (!layer) return 0;
    auto entry = rawLayerData.find(layer->GetID());
    return entry == rawLayerData.end() ? 0 : entry->second;
}

void TVX_LayerDataSet::CleanLayers()
{
    std::vector<TVX_Thingy*> doomed;
    for (auto entry = rawLayerData.begin(); entry != rawLayerData.end();) {
        if (GetThingyFromID<TVX_LayerDefinition>(entry->first)) {
            ++entry;
            continue;
        }
        // For a set that is its own item only the entry goes; other items are gathered and deleted
        // after the walk.
        if (entry->second != GetID())
            if (TVX_Thingy* item = GetThingyFromID<TVX_Thingy>(entry->second)) doomed.push_back(item);
        entry = rawLayerData.erase(entry);
    }
    // The cache may still name items about to be deleted, so it is dropped with them.
    orderedLayerData.clear();
    for (TVX_Thingy* item : doomed) delete item;
}

void TVX_LayerDataSet::SortDataInOrder()
{
    CleanLayers();
    orderedLayerData.clear();
    // Raw data runs in ascending layer id, and a multimap keeps equal keys in
    // insertion order: layers of equal number composite in ascending id.
    for (const auto& [layerID, itemID] : rawLayerData) {
        auto* item = GetThingyFromID<TVX_LayerData>(itemID);
        if (!item) continue;
        // The layer comes from the item itself, not from the map key, so an item whose own layer
        // id is stale is left out.
        auto* layer = GetThingyFromID<TVX_LayerDefinition>(item->GetLayerDefinitionID());
        if (!layer) continue;
        // A negative order number wraps to a large one and sorts last: -1 becomes 4294967295.
        orderedLayerData.emplace(static_cast<uint32_t>(layer->GetLayerOrder()), itemID);
    }
}

const TVX_LayerDataSet::OrderMap& TVX_LayerDataSet::OrderedLayerData()
{
    SortDataInOrder();
    // Refers to the member itself, so the next call that cleans or sorts this set invalidates
    // iterators into it.
    return orderedLayerData;
}

void TVX_LayerDataSet::GetOrderedLayerDataIterators(OrderMap::const_iterator& begin, OrderMap::const_iterator& end)
{
    SortDataInOrder();
    begin = orderedLayerData.cbegin();
    end = orderedLayerData.cend();
}

// --- TVX_LayerGroup ---

TVX_LayerDefinition* TVX_LayerGroup::CreateNewLayer()
{
    TVX_LayerDefinition* layer = CreateNewLayerRaw();
    if (!layer) return nullptr;
    if (TVX_LayerGroup* top = GetTopNode<TVX_LayerGroup>()) layer->SetLayerTopGroup(top);
    // The count is read before the layer is added: in a group of three layers the new one gets
    // number 3, after 0, 1 and 2.
    layer->SetLayerOrder(Items().Count());
    AddItem(layer);
    return layer;
}

void TVX_LayerGroup::SetCurrentLayer(TVX_LayerDefinition* layer)
{
    if (TVX_LayerGroup* top = GetTopNode<TVX_LayerGroup>()) top->currentLayerID = layer ? layer->GetID() : 0;
}

void TVX_LayerGroup::SetCurrentLayerToNext()
{
    TVX_LayerDefinition* current = GetCurrentLayer<TVX_LayerDefinition>();
    // auto makes a copy of the list, so the loop does not depend on what the call returned staying
    // alive.
    auto layers = Items().GetParsingQueue<TVX_LayerDefinition*>().elements;
    // Written as i + 1 < size because size() - 1 would wrap around on an empty list. The last
    // layer is never compared, so stepping on from it changes nothing.
    for (size_t i = 0; i + 1 < layers.size(); ++i) {
        if (layers[i] == current) {
            SetCurrentLayer(layers[i + 1]);
            return;
        }
    }
}

void TVX_LayerGroup::SetCurrentLayerToPrev()
{
    TVX_LayerDefinition* current = GetCurrentLayer<TVX_LayerDefinition>();
    auto layers = Items().GetParsingQueue<TVX_LayerDefinition*>().elements;
    // back() below is undefined on an empty vector.
    if (layers.empty()) return;
    for (size_t i = 0; i < layers.size(); ++i) {
        if (layers[i] == current) {
            if (i > 0) SetCurrentLayer(layers[i - 1]);
            return;
        }
    }
    // Reached only when the current layer is not among this group's layers.
    SetCurrentLayer(layers.back());
}

namespace {
// Both stay null until the setter below is called, and the getters return them unchecked, so
// callers must test for null.
TVX_TreeGroup* imageMapTree = nullptr;    // not owned: the map manager's
TVX_LayerGroup* mapLayerTree = nullptr;   // not owned: the map manager's
}  // namespace

void TVX_SetMapManagerTrees(TVX_TreeGroup* imageMaps, TVX_LayerGroup* mapLayers)
{
    imageMapTree = imageMaps;
    mapLayerTree = mapLayers;
}

TVX_TreeGroup* TVX_GetImageMapTree() { return imageMapTree; }

TVX_LayerGroup* TVX_GetMapLayerTree() { return mapLayerTree; }
