#include "transfer/TransferFixtures.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <numeric>

#include "core/KZMTempFiles.h"
#include "core/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "mesh/TKZMObjReader.h"
#include "support/TempFolder.h"

void TransferTest::SetUp()
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
    OS.AssignOnPrintMessage([this](const char* text) { messages.push_back(text); });
}

void TransferTest::TearDown()
{
    KZMVirtualMemory_Cleanup();
    KZMRemovePrivateTempFolder();
}

bool TransferTest::Warned(const std::string& text) const
{
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const std::string& w) { return w.find(text) != std::string::npos; });
}

void LoadObjText(TVX_Mesh& mesh, const std::string& objText)
{
    TempFolder folder;
    ASSERT_TRUE(LoadObjData(folder.Write("mesh.obj", objText).c_str(), &mesh, false, false, false, false));
}

void SelectAll(TVX_Mesh& mesh)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 1.0f);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.SetVSelect(v, 1.0f);
    mesh.OnSelectionChanged();
}

std::string CubeObj()
{
    return "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
           "f 1 4 3 2\n"   // z = 0, normal -z
           "f 5 6 7 8\n"   // z = 1, +z
           "f 1 2 6 5\n"   // y = 0, -y
           "f 4 8 7 3\n"   // y = 1, +y
           "f 1 5 8 4\n"   // x = 0, -x
           "f 2 3 7 6\n";  // x = 1, +x
}

std::string CylinderObj()
{
    std::string text;
    const int sides = 8;
    for (int ring = 0; ring < 2; ++ring)
        for (int i = 0; i < sides; ++i) {
            const double a = 2.0 * M_PI * i / sides;
            text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " " +
                    std::to_string(ring * 2.0) + "\n";
        }
    for (int i = 0; i < sides; ++i) {
        const int a = i + 1, b = (i + 1) % sides + 1;
        text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + sides) + " " +
                std::to_string(a + sides) + "\n";
    }
    text += "f";
    for (int i = sides; i >= 1; --i) text += " " + std::to_string(i);
    text += "\nf";
    for (int i = 1; i <= sides; ++i) text += " " + std::to_string(i + sides);
    return text + "\n";
}

std::string PlaneWithHoleObj()
{
    std::string text;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) text += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            if ((x == 1 || x == 2) && (y == 1 || y == 2)) continue;
            const int a = y * 5 + x + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 6) + " " +
                    std::to_string(a + 5) + "\n";
        }
    return text;
}

namespace {

int Find(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
    return i;
}

}  // namespace

UVLayoutReport CheckUVLayout(const TVX_Mesh& mesh, int size)
{
    UVLayoutReport report;
    const int polygons = mesh.GetPolygonCount();
    std::vector<int> parent(static_cast<size_t>(polygons));
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<int> owner(size_t(mesh.GetTVertexCount()), -1);
    for (int p = 0; p < polygons; ++p)
        for (int c = 0; c < mesh.vGetPolyN(p); ++c) {
            const int t = mesh.vGetPolyVT(p, c);
            if (t < 0) continue;
            const float* uv = mesh.textureVertices.Element(t);
            for (int a = 0; a < 2; ++a) {
                report.minimum[a] = std::min(report.minimum[a], uv[a]);
                report.maximum[a] = std::max(report.maximum[a], uv[a]);
            }
            if (owner[size_t(t)] < 0)
                owner[size_t(t)] = p;
            else
                parent[size_t(Find(parent, p))] = Find(parent, owner[size_t(t)]);
        }
    for (int p = 0; p < polygons; ++p)
        if (Find(parent, p) == p) ++report.charts;

    std::vector<int> texel(size_t(size) * size, -1);
    auto uvOf = [&](int p, int c) {
        const float* uv = mesh.textureVertices.Element(mesh.vGetPolyVT(p, c));
        return std::array<double, 2>{uv[0] * double(size), uv[1] * double(size)};
    };
    for (int p = 0; p < polygons; ++p) {
        const int chart = Find(parent, p);
        for (int i = 2; i < mesh.vGetPolyN(p); ++i) {
            const auto a = uvOf(p, 0), b = uvOf(p, i - 1), c = uvOf(p, i);
            const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            if (area == 0.0) continue;
            const int x0 = std::max(0, int(std::floor(std::min({a[0], b[0], c[0]}))));
            const int x1 = std::min(size - 1, int(std::ceil(std::max({a[0], b[0], c[0]}))));
            const int y0 = std::max(0, int(std::floor(std::min({a[1], b[1], c[1]}))));
            const int y1 = std::min(size - 1, int(std::ceil(std::max({a[1], b[1], c[1]}))));
            auto edge = [](const std::array<double, 2>& p0, const std::array<double, 2>& p1, double x, double y) {
                return (p1[0] - p0[0]) * (y - p0[1]) - (p1[1] - p0[1]) * (x - p0[0]);
            };
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const double cx = x + 0.5, cy = y + 0.5;
                    const double e0 = edge(a, b, cx, cy), e1 = edge(b, c, cx, cy), e2 = edge(c, a, cx, cy);
                    const bool inside = area > 0 ? (e0 >= 0 && e1 >= 0 && e2 >= 0) : (e0 <= 0 && e1 <= 0 && e2 <= 0);
                    if (!inside) continue;
                    int& o = texel[size_t(y) * size + x];
                    if (o >= 0 && o != chart) ++report.overlaps;
                    if (o < 0) o = chart;
                }
        }
    }
    report.coverage = double(std::count_if(texel.begin(), texel.end(), [](int o) { return o >= 0; })) /
                      (double(size) * size);
    return report;
}
