#include "mesh/TVX_LayerBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

int deletedData = 0;

struct Data : TVX_LayerData {
    ~Data() override { ++deletedData; }
};
struct OtherData : Data {};
// A set that is also a data item, as a map source is.
struct SelfSet : TVX_LayerDataSet, TVX_LayerData {};
struct Layers : TVX_LayerGroup {
    TVX_LayerDefinition* CreateNewLayerRaw() override { return new TVX_LayerDefinition(); }
};

// The item ids of a set's ordered data, bottom first.
std::vector<uint32_t> Ordered(TVX_LayerDataSet& set)
{
    std::vector<uint32_t> ids;
    TVX_LayerDataSet::OrderMap::const_iterator begin, end;
    set.GetOrderedLayerDataIterators(begin, end);
    for (auto it = begin; it != end; ++it) ids.push_back(it->second);
    return ids;
}

struct Binding : testing::Test {
    void SetUp() override { deletedData = 0; }
};

// --- Layer definitions -----------------------------------------------------------

TEST_F(Binding, LayerDefinitionDefaultsFlagsAndNames)
{
    TVX_LayerDefinition layer;
    EXPECT_EQ(layer.GetStrength(), 1.0f);
    EXPECT_EQ(layer.GetMinStrength(), 0.0f);
    EXPECT_EQ(layer.GetMaxStrength(), 1.0f);
    EXPECT_EQ(layer.GetCurrentBlendType(), 0);
    EXPECT_EQ(layer.GetLayerGroupID(), 0u);
    EXPECT_EQ(layer.GetLayerOrder(), 0);  // a defined number before any renumbering
    EXPECT_FALSE(layer.IsLocked());
    EXPECT_FALSE(layer.IsHidden());
    EXPECT_EQ(layer.GetBlendTypeCount(), 0);
    layer.SetCurrentBlendType(17);  // stored without a range check
    EXPECT_EQ(layer.GetCurrentBlendType(), 17);
    EXPECT_EQ(layer.GetBlendTypeName(3), "undef");
    EXPECT_EQ(layer.GetBlendTypeNameShort(-5), "undef");
    EXPECT_EQ(layer.GetCurrentBlendTypeName(), "undef");
    EXPECT_EQ(layer.GetCurrentBlendTypeNameShort(), "undef");

    // Locking shows the layer; hiding unlocks it.
    layer.Hide();
    layer.Lock();
    EXPECT_TRUE(layer.IsLocked());
    EXPECT_FALSE(layer.IsHidden());
    layer.Hide();
    EXPECT_TRUE(layer.IsHidden());
    EXPECT_FALSE(layer.IsLocked());
    layer.Unhide();
    EXPECT_FALSE(layer.IsHidden());
    layer.Lock();
    layer.Unlock();
    EXPECT_FALSE(layer.IsLocked());
}

TEST_F(Binding, StrengthIsRaisedToTheMinimumThenLoweredToTheMaximum)
{
    struct Case {
        float minimum, maximum, value, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 2.0f, 1.0f},  {0.0f, 1.0f, -1.0f, 0.0f}, {0.0f, 1.0f, 0.25f, 0.25f},
        {0.6f, 0.4f, 0.0f, 0.4f},  {0.6f, 0.4f, 0.5f, 0.4f},  {0.6f, 0.4f, 9.0f, 0.4f},
        {0.2f, 0.8f, NAN, 0.2f},   {0.2f, 0.8f, 0.8f, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " set " << c.value);
        TVX_LayerDefinition layer;
        layer.SetMinStrength(c.minimum);
        layer.SetMaxStrength(c.maximum);
        layer.SetStrength(c.value);
        EXPECT_EQ(layer.GetStrength(), c.expected);
    }
}

TEST_F(Binding, CopySettingsLeavesTheBindingAlone)
{
    Layers group;
    TVX_LayerDefinition source;
    source.SetName("Freckles");
    source.SetMinStrength(0.1f);
    source.SetMaxStrength(0.9f);
    source.SetStrength(0.5f);
    source.SetCurrentBlendType(4);
    source.Hide();
    source.AddLayerDataSet(1234);
    source.SetLayerTopGroup(&group);
    TVX_LayerDefinition copy;
    copy.AddLayerDataSet(77);
    copy.CopySettings(&source);
    EXPECT_STREQ(copy.GetName(), "Freckles");
    EXPECT_EQ(copy.GetStrength(), 0.5f);
    EXPECT_EQ(copy.GetMinStrength(), 0.1f);
    EXPECT_EQ(copy.GetMaxStrength(), 0.9f);
    EXPECT_EQ(copy.GetCurrentBlendType(), 4);
    EXPECT_TRUE(copy.IsHidden());
    EXPECT_EQ(copy.GetLayerGroupID(), 0u);
    EXPECT_EQ(copy.LayerDataSetIDs(), (TVX_LayerDefinition::IDMap{{77, 77}}));
}

// --- Binding and unbinding --------------------------------------------------------

TEST_F(Binding, BoundTriplesHoldEachOthersIds)
{
    TVX_LayerDefinition layer;
    TVX_LayerDataSet set;
    auto* item = new Data();
    layer.AddLayerDataForSet(&set, item);
    EXPECT_EQ(set.RawLayerData(), (TVX_LayerDataSet::IDMap{{layer.GetID(), item->GetID()}}));
    EXPECT_EQ(item->GetLayerDefinitionID(), layer.GetID());
    EXPECT_EQ(item->GetOwnerID(), set.GetID());
    EXPECT_EQ(layer.LayerDataSetIDs(), (TVX_LayerDefinition::IDMap{{set.GetID(), set.GetID()}}));
    EXPECT_EQ(set.GetLayerData<Data>(layer.GetID()), item);
    EXPECT_EQ(set.GetLayerData<OtherData>(layer.GetID()), nullptr);  // another type
    EXPECT_EQ(set.GetLayerData<Data>(layer.GetID() + 1), nullptr);   // no entry

    // A second item for the same pair replaces the entry without deleting the first.
    auto* second = new Data();
    layer.AddLayerDataForSet(&set, second);
    EXPECT_EQ(set.GetLayerData<Data>(layer.GetID()), second);
    EXPECT_EQ(deletedData, 0);
    delete item;

    // Unbinding deletes the set's item and forgets the set.
    layer.RemoveLayerDataSet(set.GetID() + 999);  // not listed: nothing
    layer.RemoveLayerDataSet(set.GetID());
    EXPECT_EQ(deletedData, 2);
    EXPECT_TRUE(set.RawLayerData().empty());
    EXPECT_TRUE(layer.LayerDataSetIDs().empty());

    // Null sets and items bind nothing.
    layer.AddLayerDataForSet(nullptr, nullptr);
    set.AddLayerData(nullptr, layer.GetID());
    EXPECT_TRUE(set.RawLayerData().empty());
}

TEST_F(Binding, UnbindingFromAGoneSetKeepsTheEntry)
{
    TVX_LayerDefinition layer;
    auto* set = new TVX_LayerDataSet();
    const uint32_t setID = set->GetID();
    layer.AddLayerDataForSet(set, new Data());
    delete set;  // deletes its item
    EXPECT_EQ(deletedData, 1);
    layer.RemoveLayerDataSet(setID);
    EXPECT_EQ(layer.LayerDataSetIDs().count(setID), 1u);
}

TEST_F(Binding, SetsDeleteTheirItemsButNeverThemselves)
{
    TVX_LayerDefinition a, b, c;
    auto* set = new SelfSet();
    a.AddLayerDataForSet(set, new Data());
    b.AddLayerDataForSet(set, set);  // the set is its own item for layer b
    auto* gone = new Data();
    c.AddLayerDataForSet(set, gone);
    delete gone;  // a stale entry
    EXPECT_EQ(deletedData, 1);
    set->DeleteLayerData(b.GetID());
    EXPECT_EQ(set->RawLayerData().count(b.GetID()), 0u);
    b.AddLayerDataForSet(set, set);
    delete set;
    EXPECT_EQ(deletedData, 2);  // only a's item; the set and the stale id are skipped
    // The layers keep the set's id; it reads as absent.
    EXPECT_EQ(GetThingyFromID<TVX_LayerDataSet>(a.LayerDataSetIDs().begin()->first), nullptr);
}

TEST_F(Binding, CleanLayersRemovesTheDataOfGoneLayers)
{
    SelfSet set;
    auto* kept = new TVX_LayerDefinition();
    auto* gone = new TVX_LayerDefinition();
    auto* selfGone = new TVX_LayerDefinition();
    auto* keptItem = new Data();
    kept->AddLayerDataForSet(&set, keptItem);
    gone->AddLayerDataForSet(&set, new Data());
    selfGone->AddLayerDataForSet(&set, &set);
    const uint32_t keptID = kept->GetID();
    delete gone;
    delete selfGone;
    EXPECT_EQ(set.RawLayerData().size(), 3u);  // stale until cleaned
    set.CleanLayers();
    EXPECT_EQ(set.RawLayerData(), (TVX_LayerDataSet::IDMap{{keptID, keptItem->GetID()}}));
    EXPECT_EQ(deletedData, 1);
    delete kept;
}

// --- Order -------------------------------------------------------------------------

// Items composite in the order of their layers' numbers (unsigned, so -1 is
// last); layers of equal number are all kept, in ascending layer id.
TEST_F(Binding, OrderedDataFollowsTheLayerNumbers)
{
    struct Case {
        const char* name;
        std::vector<int32_t> orders;      // per layer, in creation (id) order
        std::vector<int> expected;        // layer positions, bottom first
    };
    const Case cases[] = {
        {"list order", {0, 1, 2}, {0, 1, 2}},
        {"reversed", {2, 1, 0}, {2, 1, 0}},
        {"equal numbers are all kept", {0, 0, 1}, {0, 1, 2}},
        {"all equal", {5, 5, 5}, {0, 1, 2}},
        {"equal numbers above another", {3, 3, 1}, {2, 0, 1}},
        {"unsigned comparison", {-1, 0, 7}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_LayerDataSet set;
        std::vector<TVX_LayerDefinition> layers(c.orders.size());
        std::vector<uint32_t> items;
        for (size_t i = 0; i < layers.size(); ++i) {
            layers[i].SetLayerOrder(c.orders[i]);
            auto* item = new Data();
            layers[i].AddLayerDataForSet(&set, item);
            items.push_back(item->GetID());
        }
        std::vector<uint32_t> expected;
        for (int position : c.expected) expected.push_back(items[static_cast<size_t>(position)]);
        EXPECT_EQ(Ordered(set), expected);
        EXPECT_EQ(set.OrderedLayerData().size(), layers.size());
    }
}

TEST_F(Binding, OrderingSkipsMissingItemsAndCleansGoneLayers)
{
    TVX_LayerDataSet set;
    TVX_LayerDefinition a, b;
    auto* c = new TVX_LayerDefinition();
    a.SetLayerOrder(1);
    b.SetLayerOrder(0);
    c->SetLayerOrder(2);
    auto* aItem = new Data();
    auto* bItem = new Data();
    auto* cItem = new Data();
    a.AddLayerDataForSet(&set, aItem);
    b.AddLayerDataForSet(&set, bItem);
    c->AddLayerDataForSet(&set, cItem);
    EXPECT_EQ(Ordered(set), (std::vector<uint32_t>{bItem->GetID(), aItem->GetID(), cItem->GetID()}));
    // Dropped: b's item is gone, c's layer is gone (its item deleted by the cleaning).
    delete bItem;
    delete c;
    EXPECT_EQ(Ordered(set), (std::vector<uint32_t>{aItem->GetID()}));
    EXPECT_EQ(deletedData, 2);
    EXPECT_EQ(set.RawLayerData().size(), 2u);  // b's stale entry stays: its layer exists
    // An item whose own layer id names no layer is left out.
    aItem->SetLayerDefinition(1u);
    EXPECT_TRUE(Ordered(set).empty());
}

// --- Layer groups -----------------------------------------------------------------

TEST_F(Binding, NewLayersAreNumberedByTheirPlaceAndKnowTheirTopGroup)
{
    TVX_LayerGroup plain;
    EXPECT_EQ(plain.CreateNewLayer(), nullptr);
    EXPECT_TRUE(plain.Items().IsEmpty());

    Layers group;
    auto* sub = new Layers();
    group.LinkChild(sub);
    TVX_LayerDefinition* first = group.CreateNewLayer();
    TVX_LayerDefinition* second = group.CreateNewLayer();
    TVX_LayerDefinition* inner = sub->CreateNewLayer();
    ASSERT_TRUE(first && second && inner);
    EXPECT_EQ(group.Items().Count(), 2);
    EXPECT_EQ(sub->Items().Count(), 1);
    EXPECT_EQ(first->GetLayerOrder(), 0);
    EXPECT_EQ(second->GetLayerOrder(), 1);
    EXPECT_EQ(inner->GetLayerOrder(), 0);
    EXPECT_EQ(first->GetLayerGroupID(), group.GetID());
    EXPECT_EQ(inner->GetLayerGroupID(), group.GetID());
    EXPECT_EQ(group.GetCurrentLayerID(), 0u);  // creating does not make a layer current
    EXPECT_EQ(sub->GetTopNode<TVX_LayerGroup>(), &group);
    TVX_TopTreeGroup notLayers;
    auto* stray = new Layers();
    notLayers.LinkChild(stray);
    EXPECT_EQ(stray->GetTopNode<TVX_LayerGroup>(), nullptr);
    TVX_LayerDefinition* orphan = stray->CreateNewLayer();
    EXPECT_EQ(orphan->GetLayerGroupID(), 0u);
    stray->SetCurrentLayer(orphan);  // no layer group on top: nothing
    EXPECT_EQ(stray->GetCurrentLayer<TVX_LayerDefinition>(), nullptr);
}

TEST_F(Binding, CurrentLayerFallsBackToTheFirst)
{
    Layers group;
    auto* sub = new Layers();
    group.LinkChild(sub);
    // An empty list has no current layer and keeps the stored id.
    group.SetCurrentLayer(nullptr);
    TVX_LayerDefinition elsewhere;
    sub->SetCurrentLayer(&elsewhere);  // goes to the top node
    EXPECT_EQ(group.GetCurrentLayerID(), elsewhere.GetID());
    EXPECT_EQ(sub->GetCurrentLayer<TVX_LayerDefinition>(), &elsewhere);
    auto* deleted = new TVX_LayerDefinition();
    group.SetCurrentLayer(deleted);
    const uint32_t staleID = deleted->GetID();
    delete deleted;
    EXPECT_EQ(group.GetCurrentLayer<TVX_LayerDefinition>(), nullptr);
    EXPECT_EQ(group.GetCurrentLayerID(), staleID);

    TVX_LayerDefinition* a = group.CreateNewLayer();
    TVX_LayerDefinition* b = group.CreateNewLayer();
    group.SetCurrentLayer(b);
    EXPECT_EQ(sub->GetCurrentLayer<TVX_LayerDefinition>(), b);
    group.ClearItem(b);
    delete b;
    EXPECT_EQ(sub->GetCurrentLayer<TVX_LayerDefinition>(), a);
    EXPECT_EQ(group.GetCurrentLayerID(), a->GetID());
    // Only the first element counts: another type there gives none.
    group.Items().Insert(0, new Data());
    group.ClearItem(a);
    delete a;
    EXPECT_EQ(group.GetCurrentLayer<TVX_LayerDefinition>(), nullptr);
    EXPECT_EQ(group.GetFirstLayer<TVX_LayerDefinition>(), nullptr);
}

TEST_F(Binding, SteppingTheCurrentLayer)
{
    struct Case {
        const char* name;
        int start;  // position in the list, -1 for a layer not in it
        bool next;
        int expected;
    };
    const Case cases[] = {
        {"next", 0, true, 1},     {"next from last stays", 2, true, 2},  {"next from outside stays", -1, true, -1},
        {"previous", 2, false, 1}, {"previous from first stays", 0, false, 0},
        {"previous from outside takes the last", -1, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layers group;
        std::vector<TVX_LayerDefinition*> layers;
        for (int i = 0; i < 3; ++i) layers.push_back(group.CreateNewLayer());
        group.AddItem(new Data());  // not a layer: stepped over
        TVX_LayerDefinition outside;
        group.SetCurrentLayer(c.start < 0 ? &outside : layers[static_cast<size_t>(c.start)]);
        if (c.next)
            group.SetCurrentLayerToNext();
        else
            group.SetCurrentLayerToPrev();
        TVX_LayerDefinition* expected = c.expected < 0 ? &outside : layers[static_cast<size_t>(c.expected)];
        EXPECT_EQ(group.GetCurrentLayerID(), expected->GetID());
    }
}

TEST_F(Binding, SetsFindTheCurrentLayersData)
{
    TVX_LayerDataSet set;
    EXPECT_EQ(set.GetCurrentLayerDefinition(), nullptr);  // no group
    EXPECT_EQ(set.GetCurrentLayerDataID(), 0u);
    auto* group = new Layers();
    set.SetLayerTopGroup(group);
    EXPECT_EQ(set.GetLayerGroupID(), group->GetID());
    EXPECT_EQ(set.GetCurrentLayerDefinition(), nullptr);  // no layer
    TVX_LayerDefinition* a = group->CreateNewLayer();
    TVX_LayerDefinition* b = group->CreateNewLayer();
    auto* item = new Data();
    b->AddLayerDataForSet(&set, item);
    EXPECT_EQ(set.GetCurrentLayerDefinition(), a);  // the first layer became current
    EXPECT_EQ(set.GetCurrentLayerDataID(), 0u);     // a has no data here
    group->SetCurrentLayer(b);
    EXPECT_EQ(set.GetCurrentLayerDataID(), item->GetID());
    delete group;  // deletes the layers; the set's entries go stale
    EXPECT_EQ(set.GetCurrentLayerDefinition(), nullptr);
    set.CleanLayers();
    EXPECT_TRUE(set.RawLayerData().empty());
    EXPECT_EQ(deletedData, 1);
}

}  // namespace
