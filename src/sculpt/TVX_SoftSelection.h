#pragma once
// Softening of the selection, one element at a time: the selection tools'
// functions that the mesh's soften-selection step calls for every element
// (TVX_Mesh::SoftenSelection reaches them through the scene hooks that
// TVX_InstallSculptingServices installs). They read the mesh's live weights
// and write nothing (except the stored-set form, see below), so a step that
// stores all results afterwards computes every result from the weights
// before the step.
//
// Modes: 0 the neighbour average, 1 outward (the weight may only rise),
// 2 inward (it may only fall). `amount`: how far the weight moves toward
// the average, 0 not at all, 1 all the way (every caller passes 1).
//
// Neighbours are reached through each polygon point's effective vertex (its
// weld target while welding is in force); hidden or locked elements (flags
// 0x5) never count.
//
// Threads: GUI thread.

class TVX_Mesh;
class TVX_Selection;

// The softened weight of vertex v: the average over every point of every
// polygon around v (v itself at most once per polygon). A vertex with no
// countable neighbour (no polygons, or every point hidden or locked) keeps
// its weight in every mode.
float SoftenVertexSelect(TVX_Mesh* mesh, int v, float amount, int mode);
// The softened weight of polygon p: the average over every polygon around
// every effective vertex of p's points (p itself once per point); p keeps
// its weight when none of them counts.
float SoftenPolygonSelect(TVX_Mesh* mesh, int p, float amount, int mode);
// The same vertex average on the weights of the set `selection` (expanded
// first): mode 0 writes the average into the set at v; modes 1 and 2 write
// the larger or smaller of the set's weight and the average into the mesh's
// live weight of v.
void SoftenVertexSelect(TVX_Mesh* mesh, TVX_Selection* selection, int v, int mode, float amount);
