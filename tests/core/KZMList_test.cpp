#include "core/KZMList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TKZMThingy.h"

namespace {

struct Item : TKZMThingy {
    explicit Item(const char* name) { SetName("%s", name); }
};
struct Special : Item {
    using Item::Item;
};
struct Other : TKZMThingy {
    explicit Other(const char* name) { SetName("%s", name); }
};

template <class T>
std::vector<T> Walk(TVX_Queue<T> queue)
{
    std::vector<T> seen;
    while (!queue.IsEmpty()) {
        seen.push_back(queue.Front());
        queue++;
    }
    return seen;
}

struct KZMListOfThingies : testing::Test {
    Item a{"Alpha"};
    Special b{"Beta"};
    Other c{"Gamma"};
    Special d{"Delta"};
    KZMList<TKZMThingy*> list;
    void SetUp() override
    {
        for (TKZMThingy* element : std::vector<TKZMThingy*>{&a, nullptr, &b, &c, nullptr, &d}) list.Append(element);
    }
};

// Separators (nulls) must vanish from typed snapshots but keep their places in
// the snapshots that draw them.
TEST_F(KZMListOfThingies, SnapshotsKeepOrAdmitNulls)
{
    EXPECT_EQ(Walk(list.GetParsingQueue<TKZMThingy>()), (std::vector<TKZMThingy*>{&a, &b, &c, &d}));
    EXPECT_EQ(Walk(list.GetParsingQueue()), (std::vector<TKZMThingy*>{&a, nullptr, &b, &c, nullptr, &d}));
    EXPECT_EQ(Walk(list.GetParsingQueue_AllowNull<TKZMThingy>()),
              (std::vector<TKZMThingy*>{&a, nullptr, &b, &c, nullptr, &d}));
}

// A typed snapshot holds only objects of that class (derived ones included), in list order.
TEST_F(KZMListOfThingies, TypedSnapshotsFilterByClass)
{
    EXPECT_EQ(Walk(list.GetParsingQueue<Item>()), (std::vector<Item*>{&a, &b, &d}));
    EXPECT_EQ(Walk(list.GetParsingQueue<Special>()), (std::vector<Special*>{&b, &d}));
    EXPECT_EQ(Walk(list.GetParsingQueue<Other*>()), (std::vector<Other*>{&c}));
    EXPECT_EQ(Walk(list.GetParsingQueue_AllowNull<Special>()), (std::vector<Special*>{nullptr, &b, nullptr, &d}));
}

// The walk sees the list as it was when the snapshot was taken, whatever the
// loop body does to the list.
TEST_F(KZMListOfThingies, ChangingTheListDuringTheWalkDoesNotChangeTheWalk)
{
    TVX_Queue<TKZMThingy*> queue = list.GetParsingQueue<TKZMThingy>();
    std::vector<TKZMThingy*> seen;
    Item late("Late");
    while (!queue.IsEmpty()) {
        TKZMThingy* element = queue.Front();
        seen.push_back(element);
        list.Remove(element);
        list.RemoveAt(0);
        list.Insert(0, &late);
        queue++;
    }
    EXPECT_EQ(seen, (std::vector<TKZMThingy*>{&a, &b, &c, &d}));
    EXPECT_EQ(queue.GetStepCount(), 4);
}

TEST_F(KZMListOfThingies, FindThingyFromNameStopsAtTheFirstNameMatch)
{
    EXPECT_EQ(list.FindThingyFromName<Item>("bETA"), &b);
    EXPECT_EQ(list.FindThingyFromName<Special>("delta"), &d);
    EXPECT_EQ(list.FindThingyFromName<Item>("Nobody"), nullptr);
    EXPECT_EQ(list.FindThingyFromName<Item>("gamma"), nullptr);  // named so, but not an Item

    // The first "alpha" is not a Special: the later Special of the same name is not found.
    Special alphaToo("ALPHA");
    list.Append(&alphaToo);
    EXPECT_EQ(list.FindThingyFromName<Special>("alpha"), nullptr);
    EXPECT_EQ(list.FindThingyFromName<Item>("alpha"), &a);
}

TEST(KZMList, RemovalsResetTheCursor)
{
    KZMList<int> list;
    EXPECT_EQ(list.cursorIndex, -1);
    EXPECT_EQ(list.GetCursor(), nullptr);
    for (int value : {10, 20, 30, 40}) list.Append(value);
    list.cursorIndex = 2;
    ASSERT_NE(list.GetCursor(), nullptr);
    EXPECT_EQ(*list.GetCursor(), 30);

    list.Append(50);
    list.Insert(0, 5);
    EXPECT_EQ(list.cursorIndex, 2);  // additions leave it alone

    struct Step {
        const char* what;
        bool (*remove)(KZMList<int>&);
        bool removed;
    } steps[] = {
        {"RemoveAt", [](KZMList<int>& l) { return l.RemoveAt(1); }, true},
        {"Remove", [](KZMList<int>& l) { return l.Remove(40); }, true},
        {"Remove missing", [](KZMList<int>& l) { return l.Remove(99); }, false},
        {"RemoveAt out of range", [](KZMList<int>& l) { return l.RemoveAt(9); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        list.cursorIndex = 1;
        EXPECT_EQ(step.remove(list), step.removed);
        EXPECT_EQ(list.cursorIndex, step.removed ? -1 : 1);
    }
    EXPECT_EQ(list.items, (std::vector<int>{5, 20, 30, 50}));
    EXPECT_EQ(list.IndexOf(30), 2);
    EXPECT_EQ(list.IndexOf(31), -1);

    list.Resize(6, 7);
    EXPECT_EQ(list.items, (std::vector<int>{5, 20, 30, 50, 7, 7}));
    list.cursorIndex = 0;
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.cursorIndex, -1);
}

TEST(TVX_Queue, StepCountCountsEveryStep)
{
    KZMList<int> list;
    for (int value : {1, 2, 3}) list.Append(value);
    TVX_Queue<int> queue = list.GetParsingQueue();
    EXPECT_EQ(queue.GetStepCount(), 0);
    EXPECT_EQ(queue.Front(), 1);
    EXPECT_TRUE(queue++);
    EXPECT_EQ(*queue, 2);
    EXPECT_TRUE(queue++);
    EXPECT_FALSE(queue++);  // the last element went
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetStepCount(), 3);
    EXPECT_FALSE(queue++);  // stepping an empty queue is harmless and still counted
    EXPECT_EQ(queue.GetStepCount(), 4);
}

// A list never deletes its elements; an owner may delete them while walking a snapshot.
TEST(KZMList, DeletingElementsWhileWalkingASnapshot)
{
    KZMList<Item*> list;
    for (const char* name : {"one", "two", "three"}) list.Append(new Item(name));
    TVX_Queue<Item*> queue = list.GetParsingQueue<Item>();
    std::vector<std::string> names;
    while (!queue.IsEmpty()) {
        Item* item = queue.Front();
        names.push_back(item->GetName());
        list.Remove(item);
        delete item;
        queue++;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
