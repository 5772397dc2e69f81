#pragma once
// The generated figure of the import benchmarks and the memory run: a
// 1000 x 1000 grid of quads with texture vertices and normals, 60 groups
// and 20 materials, about 170 MB of OBJ text.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int kQuadFigureSide = 1000;  // quads per side of the generated figure

namespace quad_figure {

inline void Append(std::string& out, double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
    out.append(text, end);
}

inline void Append(std::string& out, int value)
{
    char text[16];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

}  // namespace quad_figure

// Writes the figure into `folder` (ending in '/'): figure.obj, a gently
// rippled grid with texture vertices and normals whose rows of quads lie in
// 60 groups (revisited out of order) and 20 materials, and its material library figure.mtl. The OBJ's path, or
// empty when a file could not be made.
inline std::string WriteQuadFigure(const std::string& folder)
{
    const std::string path = folder + "figure.obj";
    FILE* file = fopen(path.c_str(), "wb");
    FILE* library = fopen((folder + "figure.mtl").c_str(), "wb");
    if (!file || !library) {
        if (file) fclose(file);
        if (library) fclose(library);
        return {};
    }
    for (int m = 0; m < 20; ++m) fprintf(library, "newmtl material%d\nKd 0.%d 0.5 0.5\nd 1\n", m, m % 10);
    fclose(library);
    std::string out = "# generated figure\nmtllib figure.mtl\n";
    // Smooth like a figure's skin: a low ripple plus noise far below the
    // grid spacing, so the split normals see creases only where the ripple
    // folds (as they would on a body), not at every vertex.
    uint32_t state = 12345;
    for (int j = 0; j <= kQuadFigureSide; ++j)
        for (int i = 0; i <= kQuadFigureSide; ++i) {
            state = state * 1664525u + 1013904223u;
            const double x = i * 0.01 - 5.0, y = j * 0.01 - 5.0;
            const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.0005;
            out += "v ";
            quad_figure::Append(out, x);
            out += ' ';
            quad_figure::Append(out, y);
            out += ' ';
            quad_figure::Append(out, 0.3 * std::sin(x * 2.0) * std::cos(y * 1.5) + noise);
            out += '\n';
            if (out.size() > (1u << 22)) fwrite(out.data(), 1, out.size(), file), out.clear();
        }
    for (int j = 0; j <= kQuadFigureSide; ++j)
        for (int i = 0; i <= kQuadFigureSide; ++i) {
            out += "vt ";
            quad_figure::Append(out, static_cast<double>(i) / kQuadFigureSide);
            out += ' ';
            quad_figure::Append(out, static_cast<double>(j) / kQuadFigureSide);
            out += '\n';
            if (out.size() > (1u << 22)) fwrite(out.data(), 1, out.size(), file), out.clear();
        }
    // The ripple's own normals, as a modelling program writes them.
    for (int j = 0; j <= kQuadFigureSide; ++j)
        for (int i = 0; i <= kQuadFigureSide; ++i) {
            const double x = i * 0.01 - 5.0, y = j * 0.01 - 5.0;
            const double dx = 0.6 * std::cos(x * 2.0) * std::cos(y * 1.5);
            const double dy = -0.45 * std::sin(x * 2.0) * std::sin(y * 1.5);
            const double length = std::sqrt(dx * dx + dy * dy + 1.0);
            out += "vn ";
            quad_figure::Append(out, -dx / length);
            out += ' ';
            quad_figure::Append(out, -dy / length);
            out += ' ';
            quad_figure::Append(out, 1.0 / length);
            out += '\n';
            if (out.size() > (1u << 22)) fwrite(out.data(), 1, out.size(), file), out.clear();
        }
    for (int j = 0; j < kQuadFigureSide; ++j) {
        out += "g group";
        quad_figure::Append(out, (j * 7) % 60);
        out += "\nusemtl material";
        quad_figure::Append(out, (j / 3) % 20);
        out += '\n';
        for (int i = 0; i < kQuadFigureSide; ++i) {
            const int a = j * (kQuadFigureSide + 1) + i + 1;
            const int corners[4] = {a, a + 1, a + kQuadFigureSide + 2, a + kQuadFigureSide + 1};
            out += 'f';
            for (int c : corners) {
                out += ' ';
                quad_figure::Append(out, c);
                out += '/';
                quad_figure::Append(out, c);
                out += '/';
                quad_figure::Append(out, c);
            }
            out += '\n';
        }
        if (out.size() > (1u << 22)) fwrite(out.data(), 1, out.size(), file), out.clear();
    }
    fwrite(out.data(), 1, out.size(), file);
    fclose(file);
    return path;
}
