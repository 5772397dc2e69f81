#pragma once
// The polygon sides of a mesh as edges, and the lookup that finds an edge by
// its pair of vertices.
//
// TKZMPolygonEdge: one side, its two vertices (lower index first), the
// texture vertices at both ends on the side where it was first met and on a
// second side met later with other texture coordinates (a texture seam), and
// the first four polygons that use it.
//
// TKZMIntegerPairLookup<T>: records by a pair of integers (lower, higher):
// one row per lower value, each row a list of (higher, record) entries in
// insertion order. A row that is full when an entry is added grows to
// max(1, 2 x count) entries. Rows can also be laid out at once for a bulk
// build; Compact packs every row back to back, after which Records() holds
// all records in iteration order.
//
// Threads: a lookup belongs to one thread, except that different rows may be
// filled by different threads after LayOutRows.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <utility>
#include <vector>

#include "mesh/TKZMLargeAllocator.h"

// A plain record without initialisers, so that millions of them can be laid
// out without touching memory before they are filled: call Init first.
struct TKZMPolygonEdge {
    uint8_t flag;           // 0 when built; nothing reads it
    int32_t lower;          // the smaller vertex index of the side
    int32_t higher;         // the larger vertex index
    int32_t firstLowerVT;   // first side: texture vertex at the lower vertex
    int32_t firstHigherVT;  // first side: texture vertex at the higher vertex
    int32_t secondLowerVT;  // second side (equal to the first unless a seam was found)
    int32_t secondHigherVT;
    int32_t polygons[4];    // the first four polygons with this side; -1 empty

    // Flag 0; vertices, the first side's texture vertices and the polygons -1
    // (the second side is not touched).
    void Init();
    // Lower and higher vertex from a and b, the first side's texture vertices
    // accordingly, the second side equal to the first.
    void AssignVertices(int a, int b, int textureAtA, int textureAtB);
    // For a side a-b of a polygon with texture vertices (ta, tb): the texture
    // vertices of the edge's other side, at a and at b. When the first side's
    // texture vertices at a and b are (ta, tb) that is the second side,
    // otherwise the first. Which stored value belongs to a follows from
    // whether a is the lower vertex; b is not consulted.
    void GetOppositeVTs(int& oppositeA, int& oppositeB, int a, int b, int ta, int tb) const;
    // Adds a polygon to the first empty slot unless it is listed; a fifth is not recorded.
    void AddPolygon(int polygon);
};

// A record that carries its own key (a member `higher`, as the edge does)
// needs no separate key array.
template <class T>
concept TKZMKeyedRecord = requires(const T& record) {
    { record.higher } -> std::convertible_to<int32_t>;
};

template <class T>
class TKZMIntegerPairLookup {
    static constexpr bool kKeyed = TKZMKeyedRecord<T>;

public:
    // Frees everything, then n empty rows.
    void Setup(int n)
    {
        Clean();
        rowCount = std::max(n, 0);
        rowStart.assign(static_cast<size_t>(rowCount), 0);
        rowSize.assign(static_cast<size_t>(rowCount), 0);
        rowCapacity.assign(static_cast<size_t>(rowCount), 0);
    }

    // A record with its own key (the edge) must be added under that key.
    // With `onlyIfNew` an existing entry (lower, higher) is returned and
    // nothing is added; otherwise the record is appended to row `lower`.
    // Returns whether an entry was added and the entry (null for a row
    // outside the lookup).
    std::pair<bool, T*> AddItem(const T& record, int lower, int higher, bool onlyIfNew)
    {
        if (lower < 0 || lower >= rowCount) return {false, nullptr};
        if constexpr (kKeyed)
            if (record.higher != higher) return {false, nullptr};
        if (onlyIfNew)
            if (T* found = Find(lower, higher)) return {false, found};
        const size_t row = static_cast<size_t>(lower);
        if (rowSize[row] == rowCapacity[row]) MoveRowToEnd(row, std::max(1, 2 * rowSize[row]));
        const size_t at = static_cast<size_t>(rowStart[row]) + static_cast<size_t>(rowSize[row]++);
        if constexpr (!kKeyed) keys[at] = higher;
        records[at] = record;
        ++totalCount;
        return {true, &records[at]};
    }

    // The first entry of row `lower` with key `higher`; null when none.
    T* Find(int lower, int higher)
    {
        if (lower < 0 || lower >= rowCount) return nullptr;
        const size_t start = static_cast<size_t>(rowStart[static_cast<size_t>(lower)]);
        const size_t stop = start + static_cast<size_t>(rowSize[static_cast<size_t>(lower)]);
        for (size_t i = start; i < stop; ++i)
            if (KeyAt(i) == higher) return &records[i];
        return nullptr;
    }
    const T* Find(int lower, int higher) const { return const_cast<TKZMIntegerPairLookup*>(this)->Find(lower, higher); }

    // Iteration over every entry, row by row and in insertion order within a
    // row; false (and `record` null) after the last one.
    bool GetNextItemPtr(T*& record)
    {
        while (iterationRow < rowCount) {
            const size_t row = static_cast<size_t>(iterationRow);
            if (iterationPosition < rowSize[row]) {
                record = &records[static_cast<size_t>(rowStart[row]) + static_cast<size_t>(iterationPosition++)];
                return true;
            }
            ++iterationRow;
            iterationPosition = 0;
        }
        record = nullptr;
        return false;
    }
    void ResetIteration()
    {
        iterationRow = 0;
        iterationPosition = 0;
    }

    // Frees all rows; no rows.
    void Clean()
    {
        rowCount = 0;
        totalCount = 0;
        rowStart = {};
        rowSize = {};
        rowCapacity = {};
        keys = {};
        records = {};
        ResetIteration();
    }

    // Bulk build after Setup: row r gets room for capacities[r] entries, the
    // rows back to back in row order.
    void LayOutRows(const int32_t* capacities)
    {
        int64_t total = 0;
        for (int r = 0; r < rowCount; ++r) {
            rowStart[static_cast<size_t>(r)] = total;
            rowCapacity[static_cast<size_t>(r)] = capacities[r];
            total += capacities[r];
        }
        if constexpr (!kKeyed) keys.resize(static_cast<size_t>(total));
        records.resize(static_cast<size_t>(total));
    }
    // Row access for bulk builders (RowKeys only for records without their own key).
    int RowSize(int row) const { return rowSize[static_cast<size_t>(row)]; }
    int RowCapacity(int row) const { return rowCapacity[static_cast<size_t>(row)]; }
    T* RowRecords(int row) { return records.data() + rowStart[static_cast<size_t>(row)]; }
    int32_t* RowKeys(int row)
        requires(!kKeyed)
    {
        return keys.data() + rowStart[static_cast<size_t>(row)];
    }
    // Declares how many entries a bulk builder put in a row.
    void SetRowSize(int row, int size) { rowSize[static_cast<size_t>(row)] = size; }
    // Recounts the entries after rows were filled directly.
    void CountEntries()
    {
        totalCount = 0;
        for (int32_t size : rowSize) totalCount += size;
    }

    // Packs the rows back to back in row order without spare room.
    void Compact()
    {
        // In place only while the rows lie in row order; a row that grew was
        // moved behind the others and needs fresh arrays.
        for (int r = 1; r < rowCount; ++r)
            if (rowStart[static_cast<size_t>(r)] < rowStart[static_cast<size_t>(r - 1)]) return Repack();
        int64_t target = 0;
        for (int r = 0; r < rowCount; ++r) {
            const size_t row = static_cast<size_t>(r);
            const int64_t source = rowStart[row];
            if (source != target)
                for (int i = 0; i < rowSize[row]; ++i) {
                    if constexpr (!kKeyed) keys[static_cast<size_t>(target + i)] = keys[static_cast<size_t>(source + i)];
                    records[static_cast<size_t>(target + i)] = records[static_cast<size_t>(source + i)];
                }
            rowStart[row] = target;
            rowCapacity[row] = rowSize[row];
            target += rowSize[row];
        }
        if constexpr (!kKeyed) keys.resize(static_cast<size_t>(target));
        records.resize(static_cast<size_t>(target));
    }
    // After Compact: every record in iteration order (GetTotalCount() of them).
    T* Records() { return records.data(); }
    const T* Records() const { return records.data(); }

    int GetRowCount() const { return rowCount; }
    int64_t GetTotalCount() const { return totalCount; }

private:
    int32_t KeyAt(size_t i) const
    {
        if constexpr (kKeyed)
            return records[i].higher;
        else
            return keys[i];
    }

    void MoveRowToEnd(size_t row, int capacity)
    {
        const size_t start = records.size();
        if constexpr (!kKeyed) keys.resize(start + static_cast<size_t>(capacity));
        records.resize(start + static_cast<size_t>(capacity));
        const size_t old = static_cast<size_t>(rowStart[row]);
        for (int i = 0; i < rowSize[row]; ++i) {
            if constexpr (!kKeyed) keys[start + static_cast<size_t>(i)] = keys[old + static_cast<size_t>(i)];
            records[start + static_cast<size_t>(i)] = records[old + static_cast<size_t>(i)];
        }
        rowStart[row] = static_cast<int64_t>(start);
        rowCapacity[row] = capacity;
    }
    // Compaction through fresh arrays, for rows that were moved out of order.
    void Repack()
    {
        TKZMLargeVector<int32_t> packedKeys(kKeyed ? 0 : static_cast<size_t>(totalCount));
        TKZMLargeVector<T> packedRecords(static_cast<size_t>(totalCount));
        int64_t target = 0;
        for (int r = 0; r < rowCount; ++r) {
            const size_t row = static_cast<size_t>(r);
            for (int i = 0; i < rowSize[row]; ++i) {
                if constexpr (!kKeyed)
                    packedKeys[static_cast<size_t>(target + i)] = keys[static_cast<size_t>(rowStart[row] + i)];
                packedRecords[static_cast<size_t>(target + i)] = records[static_cast<size_t>(rowStart[row] + i)];
            }
            rowStart[row] = target;
            rowCapacity[row] = rowSize[row];
            target += rowSize[row];
        }
        keys = std::move(packedKeys);
        records = std::move(packedRecords);
    }

    int32_t rowCount = 0;              // one row per lower value
    int64_t totalCount = 0;            // entries in all rows
    std::vector<int64_t> rowStart;     // first entry of each row in keys / records
    std::vector<int32_t> rowSize;      // entries in each row
    std::vector<int32_t> rowCapacity;  // room of each row
    TKZMLargeVector<int32_t> keys;     // the higher value of each entry (records without their own key)
    TKZMLargeVector<T> records;
    int32_t iterationRow = 0;
    int32_t iterationPosition = 0;
};
