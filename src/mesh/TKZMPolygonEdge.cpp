/*
 * Stores a polygon side with its vertices in ascending order, so both directions of travel give
 * the same record, and swaps texture vertices to match.
 */
#include "mesh/TKZMPolygonEdge.h"

void TKZMPolygonEdge::Init()
{
    flag = 0;
    lower = higher = -1;
    firstLowerVT = firstHigherVT = -1;
    for (int32_t& polygon : polygons) polygon = -1;
}

void TKZMPolygonEdge::AssignVertices(int a, int b, int textureAtA, int textureAtB)
{
    // For (7, 3, 20, 21) this gives lower 3, higher 7, firstLowerVT 21 and firstHigherVT 20.
    const bool aIsLower = a <= b;
    lower = aIsLower ? a : b;
    higher = aIsLower ? b : a;
    firstLowerVT = aIsLower ? textureAtA : textureAtB;
    firstHigherVT = aIsLower ? textureAtB : textureAtA;
    secondLowerVT = firstLowerVT;
    secondHigherVT = firstHigherVT;
}

void TKZMPolygonEdge::GetOppositeVTs(int& oppositeA, int& oppositeB, int a, int, int ta, int tb) const
{
    const bool aIsLower = a == lower;
    const int firstA = aIsLower ? firstLowerVT : firstHigherVT;
    const int firstB = aIsLower ? firstHigherVT : firstLowerVT;
    if (firstA == ta && firstB == tb) {
        oppositeA = aIsLower ? secondLowerVT : secondHigherVT;
        oppositeB = aIsLower ? secondHigherVT : secondLowerVT;
    } else {
        oppositeA = firstA;
        oppositeB = firstB;
    }
}

void TKZMPolygonEdge::AddPolygon(int polygon)
{
    for (int32_t& slot : polygons) {
        if (slot == polygon) return;
        // Slots fill from the front, so the first -1 proves the polygon is not listed further on.
        if (slot == -1) {
            slot = polygon;
            return;
        }
    }
}
