#pragma once
// Small matrix helpers of the brush-state code: 4 x 4 floats for row vectors
// (p' = p M, translation in elements 12..14).

#include <algorithm>

#include "core/KZMMath.h"

inline void TVX_ToolMath_Identity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Row vector (x, y, z, 1) times m, without division.
inline TVX_Vector3 TVX_ToolMath_Transform(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
