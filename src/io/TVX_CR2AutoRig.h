#pragma once
// Automatic rigging: when a character is written back, the joint data of
// every actor (joint points, channel offsets, twist ranges, joint sphere
// matrices) follows the edited geometry. Each actor is treated alone: its
// polygon group's bounding box at the base positions (old) and at the
// current, morphed positions (new) give a per-axis scale S (new extent / old
// extent, 1 where the old extent is 1e-30 or less) and the two centres O and
// N, and every joint value p becomes (p - O) x S + N, the twist ranges and
// sphere matrices through the actor's orientation.
//
// Arithmetic in 32-bit floats. Vectors are rows; a 4 x 4 matrix is stored by
// rows with its translation in the fourth row, and a point p transformed by
// A is p'j = p0 A0j + p1 A1j + p2 A2j + A3j.
//
// The sphere matrices are the eight lines of the block below "sphereMatsRaw"
// (or, without a block, the eight lines after it).
//
// An actor whose box neither moved nor changed size keeps every value as the
// file has it. A rewritten value that reads as the same number is kept too.
//
// Threads: GUI thread (warnings through OS).

class TKZMCR2TreeNode;
class TKZMPolyMesh;

// Adjusts every top-level actor from the channel section on (see
// TVX_CR2WriteBack.h); nothing without a channel section. An actor without a
// matching group gets the warning "Cannot find a group to match the actor
// "%s" in this CR2 file", unless it is the BODY; actors without an "origin"
// line are left alone.
void AutoRigCR2File(const TKZMPolyMesh& mesh, TKZMCR2TreeNode& root);

// The orientation matrix of the angles x, y, z (radians, no conversion):
// Rx(x) Ry(y) Rz(z), or with `inverse` Rz(-z) Ry(-y) Rx(-x), where
//   Rx = [1 0 0; 0 c -s; 0 s c], Ry = [c 0 -s; 0 1 0; s 0 c], Rz = [c -s 0; s c 0; 0 0 1]
// (upper-left 3 x 3; the rest identity). The two are inverse to each other.
void GetRotationMatrix(float* matrix, float x, float y, float z, bool inverse);
