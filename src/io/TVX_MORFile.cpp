/*
 * Turns an array of per-vertex deltas into the text of a MOR pose file and saves it. The BODY dial
 * is written first, then each polygon group is searched for vertices that move, and only groups
 * with at least one get an actor block. The same channel and morph names go into the dial and into
 * each block. Deltas are looked up by mesh vertex but written under the vertex's place in its
 * group.
 */
#include "io/TVX_MORFile.h"

#include <cmath>

#include "core/KZMString.h"
#include "core/TOS.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

// Shorter deltas are taken for no movement at all.
constexpr double kSmallestMORDelta = 1e-30;

// The components are widened to double before squaring: a delta of 1e-25 squares to 1e-50, which a
// float would round to zero. A NaN component makes the comparison false and counts as no movement.
bool MORDeltaMoves(const float* delta)
{
    const double x = delta[0], y = delta[1], z = delta[2];
    return std::sqrt(x * x + y * y + z * z) > kSmallestMORDelta;
}

// One body part's channel: its actor block with the deltas of the vertices
// it holds that move (local numbers), or nothing when none moves.
void AppendActor(std::string& out, const TKZMPolyMesh& mesh, const TKZMGroup2& group, const float* deltas,
                 const std::string& channelName, const std::string& morphName, bool hidden)
{
    const int vertexCount = mesh.GetVertexCount();
    const int localCount = group.GetVertexMapSize();
    // The delta lines are collected apart from the output because their count has to be written
    // ahead of them, and because a group without movement must leave no trace.
    std::string lines;
    int moved = 0;
    for (int local = 0; local < localCount; ++local) {
        const int v = group.GetVertexMap(local);
        // A vertex number outside the mesh is passed over, but its local index stays used up, so
        // the numbers of the later vertices do not shift.
        if (v < 0 || v >= vertexCount) continue;
        // Three floats per vertex: vertex 7 starts at element 21.
        const float* delta = deltas + static_cast<size_t>(v) * 3;
        if (!MORDeltaMoves(delta)) continue;
        ++moved;
        TVX_AppendTabs(lines, 4);
        lines += "d ";
        KZMAppendInt(lines, local);
        for (int axis = 0; axis < 3; ++axis) {
            lines += ' ';
            KZMAppendFixed(lines, delta[axis], 8);
        }
        lines += '\n';
    }
    if (moved == 0) return;

    std::string name = group.GetName();
    // Without a colon, find gives npos and the whole name is kept. A group "part:2" becomes "part"
    // and is written as "part:1".
    name = name.substr(0, name.find(':'));
    TVX_AppendLine(out, 2, "actor " + name + ":1");
    TVX_AppendLine(out, 2, "{");
    TVX_AppendLine(out, 3, "channels");
    TVX_AppendLine(out, 3, "{");
    // Two tabs, one fewer than its level: the layout the host's own files have.
    TVX_AppendLine(out, 2, "targetGeom " + channelName);
    TVX_AppendLine(out, 3, "{");
    TVX_AppendLine(out, 3, "name " + morphName);
    TVX_AppendLine(out, 3, hidden ? "hidden 1" : "hidden 0");
    TVX_AppendLine(out, 3, "interpStyleLocked 0");
    TVX_AppendLine(out, 3, "valueOpDeltaAdd");
    TVX_AppendLine(out, 7, "Figure");
    TVX_AppendLine(out, 7, "BODY:1");
    TVX_AppendLine(out, 7, morphName);
    // The two counts differ: indexes is the number of delta lines, numbDeltas the size of the
    // whole vertex map. A part of 500 vertices of which 12 move gets 12 and 500.
    std::string count = "indexes ";
    KZMAppendInt(count, moved);
    TVX_AppendLine(out, 3, count);
    TVX_AppendLine(out, 3, "deltaAddDelta 1.000000");
    count = "numbDeltas ";
    KZMAppendInt(count, localCount);
    TVX_AppendLine(out, 3, count);
    TVX_AppendLine(out, 3, "deltas");
    TVX_AppendLine(out, 4, "{");
    out += lines;
    TVX_AppendLine(out, 4, "}");
    TVX_AppendLine(out, 3, "}");
    TVX_AppendLine(out, 3, "}");
    TVX_AppendLine(out, 2, "}");
}

}  // namespace

std::string TVX_MORFileText(const TKZMPolyMesh& mesh, const float* deltas, const std::string& channelName,
                            const std::string& morphName, bool hidden)
{
    std::string out;
    TVX_AppendLine(out, 0, "{");
    TVX_AppendLine(out, 1, "version");
    TVX_AppendLine(out, 1, "{");
    TVX_AppendLine(out, 2, "number 4.01");
    TVX_AppendLine(out, 1, "}");
    TVX_AppendLine(out, 1, "actor BODY:1");
    TVX_AppendLine(out, 1, "{");
    TVX_AppendLine(out, 2, "channels");
    TVX_AppendLine(out, 2, "{");
    TVX_AppendLine(out, 3, "valueParm " + channelName);
    TVX_AppendLine(out, 3, "{");
    TVX_AppendLine(out, 3, "name " + morphName);
    TVX_AppendLine(out, 3, hidden ? "hidden 1" : "hidden 0");
    TVX_AppendLine(out, 3, "keys");
    TVX_AppendLine(out, 3, "{");
    TVX_AppendLine(out, 4, "static 0");
    TVX_AppendLine(out, 4, "k 0  1");
    TVX_AppendLine(out, 3, "}");
    TVX_AppendLine(out, 3, "}");
    TVX_AppendLine(out, 2, "}");
    TVX_AppendLine(out, 1, "}");
    // Null deltas or a mesh without groups leave a file that holds only the BODY dial.
    if (deltas && mesh.groups)
        for (int g = 0; g < mesh.groups->Count(); ++g)
            if (const TKZMGroup2* group = mesh.groups->GetGroup(g))
                AppendActor(out, mesh, *group, deltas, channelName, morphName, hidden);
    TVX_AppendLine(out, 0, "}");
    return out;
}

bool TVX_WriteMORFile(const std::string& path, const TKZMPolyMesh& mesh, const float* deltas,
                      const std::string& channelName, const std::string& morphName, bool hidden)
{
    // The save does not depend on whether anything moved.
    if (!TVX_SaveExportFile(path, TVX_MORFileText(mesh, deltas, channelName, morphName, hidden))) {
        OS.WarningMessage("%s", TVX_TextWith(1021, path).c_str());
        return false;
    }
    TVX_SayExported("MOR", path);
    TVX_CopyProductIconBeside(path);
    return true;
}
