/*
 * Manages the storage of a polygon group's vertex map and its parallel ignore bits, copies the
 * ranges of a file group, and makes the two owning lists delete their items when emptied or
 * destroyed.
 */
#include "mesh/TKZMGroup2.h"

TKZMGroup2::~TKZMGroup2() { Clean(); }

void TKZMGroup2::Clean()
{
    vertexMap.clear();
    vertexMap.shrink_to_fit();
    ignoreBits.clear();
    ignoreBits.shrink_to_fit();
}

void TKZMGroup2::CreateVertexMap(int n)
{
    Clean();
    // A negative count would turn into a huge size_t below; it makes an empty map instead.
    if (n < 0) n = 0;
    vertexMapCount = n;
    vertexMap.assign(static_cast<size_t>(n), 0);
    ignoreBits.assign(static_cast<size_t>(n), 0);
}

void TKZMGroup::Copy(const TKZMGroup& other)
{
    SetName("%s", other.GetName());
    firstVertex = other.firstVertex;
    lastVertex = other.lastVertex;
    firstTextureVertex = other.firstTextureVertex;
    lastTextureVertex = other.lastTextureVertex;
    firstNormal = other.firstNormal;
    lastNormal = other.lastNormal;
    firstPolygon = other.firstPolygon;
    lastPolygon = other.lastPolygon;
}

TKZMGroupList::TKZMGroupList() { RegisterForLookup(); }

TKZMGroupList::~TKZMGroupList() { DeleteAll(); }

void TKZMGroupList::DeleteAll()
{
    // The list holds plain pointers, so the items go first and Clear then drops the dangling
    // entries.
    for (TKZMGroup* group : items) delete group;
    Clear();
}

TKZMMaterialMapList::TKZMMaterialMapList() { RegisterForLookup(); }

TKZMMaterialMapList::~TKZMMaterialMapList() { DeleteAll(); }

void TKZMMaterialMapList::DeleteAll()
{
    for (TVX_Thingy* map : items) delete map;
    Clear();
}
