/*
 * Turns an index that counts only tools into a stored position: in a list {A, null, B} index 1
 * gives position 2, hence tool B.
 */
#include "tools/TVX_ToolList.h"

int TVX_ToolList::GetPositionOfIndex(int index) const
{
    if (index < 0) return -1;
    int count = 0;
    for (int position = 0; position < Count(); ++position) {
        if (!items[static_cast<size_t>(position)]) continue;
        if (count == index) return position;
        ++count;
    }
    return -1;
}

TVX_Tool* TVX_ToolList::GetToolByIndex(int index) const
{
    int position = GetPositionOfIndex(index);
    return position < 0 ? nullptr : items[static_cast<size_t>(position)];
}
