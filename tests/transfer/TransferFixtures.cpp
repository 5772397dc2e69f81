/*
 * Sets up the surroundings of a transfer test and writes its small meshes as OBJ text. SetUp
 * starts the pager and routes the OS texts into two vectors, and Warned searches the first of
 * them. The three text builders touch no mesh: a test hands their result to LoadObjText, which
 * goes through a real file, and may then call SelectAll.
 */
#include "transfer/TransferFixtures.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <numeric>

#include "core/memory/KZMTempFiles.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "mesh/TKZMObjReader.h"
#include "support/TempFolder.h"

void TransferTest::SetUp()
{
    // A failure here leaves SetUp at once; the test body is then skipped, but TearDown still runs.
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
    // The folder object lives until the function returns, so the file is there while the reader
    // works. A failed assertion leaves only this helper, and the calling test goes on.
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
        // OBJ counts vertices from 1, and b wraps round: for i = 7 the side is 8 1 9 16.
        const int a = i + 1, b = (i + 1) % sides + 1;
        text += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(b + sides) + " " +
                std::to_string(a + sides) + "\n";
    }
    text += "f";
    // The lower cap runs backwards so that its normal points to -z, away from the body.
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
            // Leaves 12 of 16 quads; vertex 13, at (2, 2), is still written but belongs to no
            // face.
            if ((x == 1 || x == 2) && (y == 1 || y == 2)) continue;
            // Rows hold 5 vertices: x = 3, y = 0 gives 4 5 10 9.
            const int a = y * 5 + x + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + 6) + " " +
                    std::to_string(a + 5) + "\n";
        }
    return text;
}

