#pragma once
// The paint tests' mirror-symmetric plane: its OBJ text and its symmetry
// maps as the symmetry calculator would fill them.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

// An n x n-quad plane over -1..1 (z = 0), n even, with two UV islands:
// x < 0 maps to u in [0.05, 0.45], x > 0 to [0.55, 0.95] (u = 1 - u of the
// mirror point), v in [0.05, 0.95]. The right half's quads are the left
// half's mirrored, with the same diagonal, listed counter-clockwise.
inline std::string SymmetricPlaneObj(int n)
{
    std::ostringstream obj;
    obj.precision(9);
    const auto position = [n](int i) { return -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n); };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            // Exact mirror pairs: the right half's x is the negated left half's.
            const float x = i <= n / 2 ? position(i) : -position(n - i);
            obj << "v " << x << " " << position(j) << " 0\n";
        }
    const int half = n / 2;
    // Island 0 for columns 0..half, island 1 for half..n, each column's u
    // the mirror column's 1 - u.
    const auto leftU = [half](int i) { return 0.05f + 0.4f * static_cast<float>(i) / static_cast<float>(half); };
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= half; ++i) obj << "vt " << leftU(i) << " " << (0.05f + 0.9f * j / n) << "\n";
    for (int j = 0; j <= n; ++j)
        for (int i = half; i <= n; ++i) obj << "vt " << 1.0f - leftU(n - i) << " " << (0.05f + 0.9f * j / n) << "\n";
    const auto v = [n](int i, int j) { return 1 + j * (n + 1) + i; };
    const auto vtLeft = [half](int i, int j) { return 1 + j * (half + 1) + i; };
    const auto vtRight = [n, half](int i, int j) { return 1 + (n + 1) * (half + 1) + j * (half + 1) + (i - half); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            obj << "f";
            if (i < half) {
                const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                for (auto [ci, cj] : corners) obj << " " << v(ci, cj) << "/" << vtLeft(ci, cj);
            } else {
                // The mirror of left quad m = n - 1 - i, corners a b c d, as a d c b mirrored.
                const int corners[4][2] = {{i + 1, j}, {i + 1, j + 1}, {i, j + 1}, {i, j}};
                for (auto [ci, cj] : corners) obj << " " << v(ci, cj) << "/" << vtRight(ci, cj);
            }
            obj << "\n";
        }
    return obj.str();
}

// The plane's symmetry maps with the negative side (x < 0) mirrored: each
// vertex of column i < n / 2 has its twin in column n - i, each quad of
// column i < n / 2 its twin in column n - 1 - i; the rest map to themselves.
struct SymmetricPlaneMaps {
    std::vector<std::int32_t> vertices, polygons;
    explicit SymmetricPlaneMaps(int n)
    {
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) vertices.push_back(j * (n + 1) + (i < n / 2 ? n - i : i));
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) polygons.push_back(j * n + (i < n / 2 ? n - 1 - i : i));
    }
};
