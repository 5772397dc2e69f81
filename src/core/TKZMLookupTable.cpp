/*
 * Builds rows of differing lengths inside one block of integers, in two passes over the same
 * items. The calls run PrepareFirstPass, CountItem for each item, PrepareSecondPass, AddItem for
 * each item, then Finalize. Slot 0 of a row holds the number of values stored so far and the
 * values follow it. Buffers are kept between builds and replaced when the wanted size differs.
 */
#include "core/TKZMLookupTable.h"

#include <algorithm>
#include <limits>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"

void TKZMLookupTable::PrepareFirstPass(int rowsWanted)
{
    rowsWanted = std::max(rowsWanted, 0);
    totalSize = 0;
    // Zero until the histogram is ready, so a failed allocation leaves an empty table.
    rowCount = 0;
    finalized = false;
    filling = false;
    if (rowsWanted != histogramCapacity) {
        histogram.assign(static_cast<size_t>(rowsWanted), 0);
        histogramCapacity = rowsWanted;
    }
    rowCount = rowsWanted;
    std::fill(histogram.begin(), histogram.end(), 0);
}

void TKZMLookupTable::CountItem(int row)
{
    // The histogram size is checked as well because Finalize releases the histogram but keeps
    // rowCount.
    if (row < 0 || row >= rowCount || static_cast<size_t>(row) >= histogram.size())
        KZMThrowException("Lookup table: row %d is outside 0..%d", row, rowCount - 1);
    // A count added after the layout would let the row spill into the next one.
    if (filling) KZMThrowException("Lookup table: row %d counted after the second pass began", row);
    ++histogram[static_cast<size_t>(row)];
}

void TKZMLookupTable::PrepareSecondPass()
{
    if (histogram.size() < static_cast<size_t>(rowCount))
        KZMThrowException("Lookup table: the second pass needs a first pass");
    if (rowCount != rowCapacity) {
        rows.assign(static_cast<size_t>(rowCount), nullptr);
        rowCapacity = rowCount;
    }
    // Summed in 64 bits: a table whose integers do not fit the 32-bit size
    // is refused instead of being laid out over too small a block.
    int64_t total = 0;
    // The extra integer per row is its count slot. Counts of 2, 0 and 3 need 3 + 1 + 4 = 8
    // integers, with rows starting at 0, 3 and 4.
    for (int32_t i = 0; i < rowCount; ++i) total += int64_t(histogram[static_cast<size_t>(i)]) + 1;
    if (total > std::numeric_limits<int32_t>::max())
        KZMThrowException("Lookup table: %lld integers are too many", static_cast<long long>(total));
    totalSize = static_cast<int32_t>(total);
    if (totalSize != storageCapacity) {
        storage.assign(static_cast<size_t>(totalSize), 0);
        storageCapacity = totalSize;
    }
    int32_t* place = storage.data();
    for (int32_t i = 0; i < rowCount; ++i) {
        rows[static_cast<size_t>(i)] = place;
        // Needed when the block is reused at the same size, since it still holds the previous
        // build's numbers.
        place[0] = 0;
        place += histogram[static_cast<size_t>(i)] + 1;
    }
    filling = true;
}

void TKZMLookupTable::AddItem(int row, int32_t value)
{
    if (row < 0 || row >= rowCount)
        KZMThrowException("Lookup table: row %d is outside 0..%d", row, rowCount - 1);
    if (!filling)
        KZMThrowException("Lookup table: value %d added to row %d outside the second pass", value, row);
    int32_t* entry = rows[static_cast<size_t>(row)];
    const int32_t counted = histogram[static_cast<size_t>(row)];
    // A row counted for two values refuses a third, which would overwrite the next row's count
    // slot.
    if (entry[0] >= counted)
        KZMThrowException("(Table[i][0] > Histogram[i]) %d, %d, i = %d of %d, value = %d", entry[0] + 1, counted, row,
                          rowCount, value);
    // The count goes up first, so the first value lands in slot 1.
    entry[++entry[0]] = value;
}

void TKZMLookupTable::Finalize()
{
    // Swapping with an empty vector releases the memory, which clear() would not do. Rows and
    // values stay readable.
    std::vector<int32_t>().swap(histogram);
    histogramCapacity = 0;
    finalized = true;
    filling = false;
}

void TKZMLookupTable::ResetWithoutDeallocation()
{
    // The buffers and their recorded sizes stay, so a next build of equal size allocates nothing.
    totalSize = 0;
    rowCount = 0;
    finalized = false;
    filling = false;
}

void TKZMLookupTable::Clean()
{
    std::vector<int32_t>().swap(histogram);
    std::vector<int32_t>().swap(storage);
    std::vector<int32_t*>().swap(rows);
    // The recorded sizes must drop to 0 with the buffers, or a next build of the same size would
    // skip allocating.
    rowCount = totalSize = histogramCapacity = rowCapacity = storageCapacity = 0;
    finalized = false;
    filling = false;
}

int TKZMLookupTable::GetRowCount(int row) const
{
    // A row that is out of range or not laid out yet counts as empty instead of raising an error.
    if (row < 0 || row >= rowCount || static_cast<size_t>(row) >= rows.size() || !rows[static_cast<size_t>(row)])
        return 0;
    return rows[static_cast<size_t>(row)][0];
}
