#pragma once
// Which elements selection weights belong to: the kind of a stored selection
// set, and the kind the interface works on (the application's selection type).

#include <cstdint>

enum eSelectionType : int32_t {
    eSelectionType_Vertices = 0,
    eSelectionType_Polygons = 1,
};
