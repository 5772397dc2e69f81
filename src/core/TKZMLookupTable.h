#pragma once
// TKZMLookupTable: rows of integers built in two passes, behind the
// vertex-to-polygon and edge tables of meshes. First count how many items
// every row will get, then fill:
//
//     table.PrepareFirstPass(vertexCount);
//     for each corner: table.CountItem(vertex);
//     table.PrepareSecondPass();
//     for each corner: table.AddItem(vertex, polygon);
//     table.Finalize();
//
// Row i is read through rows[i]: rows[i][0] is its item count n, rows[i][1]
// to rows[i][n] are the items. All rows sit back to back in `storage`.
//
// Rebuilding a table of the same shape allocates nothing. A row outside
// 0..rowCount-1, or an item more than the row was counted for, raises an
// error through KZMThrowException (shown, then thrown as KZMException) and
// stores nothing. Not thread-safe: one table belongs to one thread at a time.

#include <cstdint>
#include <vector>

class TKZMLookupTable {
public:
    TKZMLookupTable() = default;
    ~TKZMLookupTable() { Clean(); }
    TKZMLookupTable(const TKZMLookupTable&) = delete;
    TKZMLookupTable& operator=(const TKZMLookupTable&) = delete;

    // Starts a table of `rows` rows (negative counts as 0) with every count at 0.
    void PrepareFirstPass(int rows);
    // Counts one more item for `row`.
    void CountItem(int row);
    // Lays the rows out in `storage` by their counts; every row starts empty.
    void PrepareSecondPass();
    // Appends `value` to `row`.
    void AddItem(int row, int32_t value);
    // Frees the counts; the rows stay readable.
    void Finalize();
    // Empties the table, keeping all memory for the next build.
    void ResetWithoutDeallocation();
    // Frees everything and zeroes every field.
    void Clean();

    // Items of a row; 0 outside 0..rowCount-1 or before the second pass.
    int GetRowCount(int row) const;

    std::vector<int32_t> histogram;  // per row, the items counted in the first pass; empty once finalized
    int32_t rowCount = 0;            // number of rows
    bool finalized = false;          // filled, and `histogram` freed
    std::vector<int32_t> storage;    // all rows back to back: count, then items
    int32_t totalSize = 0;           // integers in use in `storage`
    int32_t histogramCapacity = 0;   // rows `histogram` is sized for
    int32_t rowCapacity = 0;         // rows `rows` is sized for
    int32_t storageCapacity = 0;     // integers `storage` is sized for
    std::vector<int32_t*> rows;      // start of each row inside `storage`

private:
    // Between PrepareSecondPass and the next Finalize, reset or first pass:
    // only then do `rows` and `histogram` describe the same layout.
    bool filling = false;
};
