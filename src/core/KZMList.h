#pragma once
// KZMList<T>: an ordered, growable list (usually of pointers) that never owns
// its elements unless the class holding it says so. TVX_Queue<T>: a snapshot
// of a list that code walks front to back while the list itself may change.
//
// The walking pattern:
//     TVX_Queue<TVX_Object*> queue = objects.GetParsingQueue<TVX_Object>();
//     while (!queue.IsEmpty()) {
//         TVX_Object* object = queue.Front();
//         ...                  // may add to, remove from or reorder `objects`
//         queue++;
//     }
//
// Not thread-safe: a list and its queues belong to one thread at a time.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <type_traits>
#include <vector>

#include "core/KZMAssert.h"
#include "core/KZMString.h"

template <class T>
class TVX_Queue {
public:
    TVX_Queue() = default;

    bool IsEmpty() const { return elements.empty(); }
    int Count() const { return static_cast<int>(elements.size()); }
    // The front element; only while the queue is not empty.
    T& Front() { return elements.front(); }
    const T& Front() const { return elements.front(); }
    T& operator*() { return elements.front(); }
    // Drops the front element; true while elements remain.
    bool operator++(int)
    {
        if (!elements.empty()) elements.pop_front();
        ++stepCount;
        return !elements.empty();
    }
    // Number of operator++ calls so far.
    int GetStepCount() const { return stepCount; }

    void Push(const T& element) { elements.push_back(element); }

    std::deque<T> elements;

private:
    int stepCount = 0;
};

template <class T>
class KZMList {
public:
    KZMList() = default;
    KZMList(const KZMList&) = default;
    KZMList& operator=(const KZMList&) = default;
    virtual ~KZMList() = default;

    // --- Element operations. Every removal resets cursorIndex to -1. ---
    int Count() const { return static_cast<int>(items.size()); }
    bool IsEmpty() const { return items.empty(); }
    T& operator[](int index)
    {
        KZM_ASSERT(index >= 0 && index < Count());
        return items[static_cast<size_t>(index)];
    }
    const T& operator[](int index) const
    {
        KZM_ASSERT(index >= 0 && index < Count());
        return items[static_cast<size_t>(index)];
    }
    void Append(const T& element) { items.push_back(element); }
    // Inserts before `index`; an index past the end appends.
    void Insert(int index, const T& element)
    {
        size_t at = index < 0 ? 0 : std::min(static_cast<size_t>(index), items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), element);
    }
    // Removes the element at `index`; false when there is none.
    bool RemoveAt(int index)
    {
        if (index < 0 || index >= Count()) return false;
        items.erase(items.begin() + index);
        cursorIndex = -1;
        return true;
    }
    // Removes the first occurrence; false when the element is not in the list.
    bool Remove(const T& element) { return RemoveAt(IndexOf(element)); }
    // Position of the first occurrence, or -1.
    int IndexOf(const T& element) const
    {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == element) return static_cast<int>(i);
        return -1;
    }
    bool Contains(const T& element) const { return IndexOf(element) >= 0; }
    void Clear()
    {
        items.clear();
        cursorIndex = -1;
    }
    // Keeps the first `count` elements and fills new ones with `fill`.
    void Resize(int count, const T& fill = T())
    {
        if (count < Count()) cursorIndex = -1;
        items.resize(count < 0 ? 0 : static_cast<size_t>(count), fill);
    }

    // The element at cursorIndex, or null when the cursor stands nowhere.
    T* GetCursor() { return cursorIndex >= 0 && cursorIndex < Count() ? &items[cursorIndex] : nullptr; }

    // --- Snapshots ---
    // Every element in list order, null ones included.
    TVX_Queue<T> GetParsingQueue() const
    {
        TVX_Queue<T> queue;
        for (const T& element : items) queue.Push(element);
        return queue;
    }
    // Pointer lists: the non-null elements that are objects of class U, in list
    // order. U may be given as the class or as the pointer type.
    template <class U>
    TVX_Queue<std::remove_pointer_t<U>*> GetParsingQueue() const
    {
        return Filtered<std::remove_pointer_t<U>>(false);
    }
    // As GetParsingQueue<U>() but keeps null elements (tool list separators).
    template <class U>
    TVX_Queue<std::remove_pointer_t<U>*> GetParsingQueue_AllowNull() const
    {
        return Filtered<std::remove_pointer_t<U>>(true);
    }

    // Lists of named items: the first element whose name equals `name` ignoring
    // case, as an R; null when no name matches or that element is not an R
    // (the search stops at the first name match).
    template <class R>
    R* FindThingyFromName(const char* name) const
    {
        if (!name) return nullptr;
        for (const T& element : items) {
            if (element && KZMstrcmpi(element->GetName(), name) == 0)
                return dynamic_cast<R*>(element);
        }
        return nullptr;
    }

    std::vector<T> items;  // the elements in list order; nulls allowed in pointer lists
    int cursorIndex = -1;  // where tree walking code stands; -1 for nowhere

private:
    template <class U>
    TVX_Queue<U*> Filtered(bool keepNull) const
    {
        static_assert(std::is_pointer_v<T>, "a typed snapshot needs a list of pointers");
        TVX_Queue<U*> queue;
        for (const T& element : items) {
            if (!element) {
                if (keepNull) queue.Push(nullptr);
            } else if (U* object = dynamic_cast<U*>(element)) {
                queue.Push(object);
            }
        }
        return queue;
    }
};
