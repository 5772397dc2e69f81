/*
 * Turns a mesh into OBJ text and an MTL library, either as one OBJ file or as one per group. The
 * text is appended to the buffer of an AtomicFile, which drains into a temporary file; Finish and
 * then Commit put that file in place of the target. ExportObjects asks for a path for each object
 * it exports and hands the mesh to ExportObject, which goes through ExportObjectFile, or to
 * ExportGroupsAsSeparateObjects. Faces refer to vertices and texture vertices by their position
 * among the lines written, so the order of the "v" and "vt" lines and the numbers in the "f" lines
 * must change together.
 */
#include "mesh/TKZMObjWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

// Buffered text goes to the file once it reaches this size, 1 MiB, so a large mesh is not held as
// text in memory.
constexpr size_t kFlushBytes = size_t{1} << 20;

// The mode a new file gets from the process's umask, read without changing it.
mode_t NewFileMode()
{
    // Stays in force when the status file cannot be opened or has no "Umask:" line. umask() itself
    // can only report the mask by setting a new one, which would affect files other threads create
    // at that moment.
    mode_t mask = 022;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status))
            if (std::strncmp(line, "Umask:", 6) == 0) mask = static_cast<mode_t>(std::strtol(line + 6, nullptr, 8));
        fclose(status);
    }
    // The mask's bits are taken out of read and write for everyone: 0666 with mask 022 gives 0644.
    return 0666 & ~mask;
}

// A file written beside its target under a temporary name and renamed over
// the target only by Commit. Discarded (removed) otherwise.
class AtomicFile {
public:
    // Touches no file yet; Open creates the temporary one.
    explicit AtomicFile(std::string targetPath) : target(std::move(targetPath)) {}
    // An export that returns early leaves no temporary file behind, and the old target stays as it
    // was. After a successful Commit there is nothing left to discard.
    ~AtomicFile() { Discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file in the target's own folder, because rename cannot move a file to
    // another file system. False when the path has no file name or the file cannot be created.
    bool Open()
    {
        std::string folder, name;
        SeperateFileName(target.c_str(), folder, name);
        if (name.empty()) return false;
        std::string pattern = folder + "." + name + ".XXXXXX";
        // mkstemp replaces the six X's in place, so `pattern` holds the real name afterwards.
        // `temporary` is set only once the file exists, so Discard never removes a file that was
        // not created here.
        fd = mkstemp(pattern.data());
        if (fd < 0) return false;
        temporary = pattern;
        struct stat existing {};
        // mkstemp creates a file only its owner can use. The replacement therefore takes over the
        // permission bits of the file it will replace, or those of an ordinary new file when there
        // is none.
        const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
        fchmod(fd, mode);
        // The extra 4096 bytes leave room for the line that crosses the flush limit, so the buffer
        // seldom has to grow.
        buffer.reserve(kFlushBytes + 4096);
        return true;
    }

    // The reference stays good across flushes, since Flush empties this same string; writers fetch
    // it once and keep appending. They must call MaybeFlush themselves, as appending alone writes
    // nothing.
    std::string& Buffer() { return buffer; }
    // Hands the buffer to the file once it is large.
    void MaybeFlush()
    {
        if (buffer.size() >= kFlushBytes) Flush();
    }

    // Writes what is left, makes it durable and checks the size; the file
    // keeps its temporary name.
    bool Finish()
    {
        // Must come before the size check, which compares the file with all the bytes handed over.
        // A write that failed earlier shows up here too, because `failed` is never reset.
        Flush();
        if (fd < 0 || failed) return false;
        struct stat info {};
        // The data is forced to disk before Commit can rename the file; otherwise a crash could
        // leave the target's name on incomplete contents.
        if (fsync(fd) != 0 || fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != written) failed = true;
        if (close(fd) != 0) failed = true;
        // Cleared even when close reported an error, so Discard does not close the same number
        // again after it may have been given to another file.
        fd = -1;
        return !failed;
    }

    // Renames the finished file over the target.
    bool Commit()
    {
        // An open descriptor means Finish has not completed, so the order Finish, then Commit is
        // enforced here. A second Commit is refused as well, because `temporary` is empty by then.
        if (failed || temporary.empty() || fd >= 0) return false;
        if (rename(temporary.c_str(), target.c_str()) != 0) return false;
        // Tells Discard that the temporary name no longer exists and nothing is to be removed.
        temporary.clear();
        return true;
    }

    // May be called repeatedly: each step resets what it released.
    void Discard()
    {
        if (fd >= 0) close(fd);
        fd = -1;
        if (!temporary.empty()) unlink(temporary.c_str());
        temporary.clear();
    }

private:
    // Write errors are not returned but kept in `failed`, so the appending code needs no checks
    // and Finish reports the outcome.
    void Flush()
    {
        size_t done = 0;
        // write may take only part of the bytes: with 100 bytes waiting and 60 taken, the next
        // round offers the remaining 40. An interrupted call is repeated, while a result of 0
        // counts as a failure so the loop cannot spin forever.
        while (!failed && done < buffer.size()) {
            const ssize_t count = write(fd, buffer.data() + done, buffer.size() - done);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0)
                failed = true;
            else
                done += static_cast<size_t>(count);
        }
        written += done;
        // Emptied after a failure as well, so the rest of the export does not pile up in memory.
        buffer.clear();
    }

    std::string target;
    std::string temporary;  // the file while it is written; empty once renamed or removed
    int fd = -1;
    bool failed = false;
    // Bytes the system accepted, compared with the file's real size in Finish.
    uint64_t written = 0;
    std::string buffer;
};

// "v x y z" / "vn x y z" / "vt u v" with 8 decimals.
void AppendVector(std::string& out, std::string_view key, const float* values, int count)
{
    // `key` comes without a blank or line end; both are added here, and `values` must hold at
    // least `count` floats.
    out += key;
    for (int i = 0; i < count; ++i) {
        out += ' ';
        KZMAppendFixed(out, values[i], 8);
    }
    out += '\n';
}

// A name up to its first ':'.
std::string BeforeColon(const char* name)
{
    // "Arm:2" gives "Arm", a name without a colon is returned whole, and ":2" gives an empty text.
    const char* colon = std::strchr(name, ':');
    return colon ? std::string(name, colon) : std::string(name);
}

// The library's path is the OBJ path with its extension exchanged: "x.obj" gives "x.mtl", while
// "x.mtl" gives "x.mtl.mtl".
std::string MtlPathFor(const char* path)
{
    std::string base, extension;
    GetExtensionFromFileName(path, &base, extension);
    // An OBJ file named "x.mtl" must not be replaced by its own materials.
    if (base + ".mtl" == path) return std::string(path) + ".mtl";
    return base + ".mtl";
}

// The name written after "mtllib" has no folder, so the library is looked for beside the OBJ file.
// The full path serves when no short name comes out.
std::string ShortName(const std::string& path)
{
    std::string name;
    GetShortNameFromFileName(name, path.c_str(), false);
    return name.empty() ? path : name;
}

// A numbered text with its "%s" replaced by `value` (texts of the language
// table are never used as formats).
std::string WithValue(int textNumber, const char* value)
{
    // Only the first "%s" is replaced, and a text without one is returned unchanged.
    std::string text = Lang.GetText(textNumber);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The finished text is passed as an argument to "%s", so a '%' in a path is printed and not read
// as a format.
void WarnCannotCreate(const std::string& path) { OS.WarningMessage("%s", WithValue(1020, path.c_str()).c_str()); }

// The file that failed, then the OBJ file the export was for: the failure is
// often its material library's, which alone would not say the OBJ file was
// not written either.
bool ObjFileNotExported(const std::string& failed, const char* objPath)
{
    WarnCannotCreate(failed);
    OS.WarningMessage("The OBJ file %s was not exported", objPath);
    return false;
}

// Treats the point as a row vector: m[0..2], m[4..6] and m[8..10] are the images of the axes and
// m[12..14] is the shift. `out` must not be `p`, because each component is stored while the others
// still need all of `p`.
void MapPoint(const float* m, const float* p, float* out)
{
    for (int i = 0; i < 3; ++i) out[i] = p[0] * m[i] + p[1] * m[4 + i] + p[2] * m[8 + i] + m[12 + i];
}

// The matrix that carries normals along with points mapped by the 3 x 3
// part of `m`: its cofactors (the inverse transpose times the determinant,
// so the normals keep facing the way the mapped polygons wind).
void NormalMatrix(const float* m, double out[3][3])
{
    // Worked in double, as the products of float entries are subtracted from each other below.
    const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Taking the next two rows and columns cyclically gives each cofactor its sign without
            // a separate factor. A stretch by 2 along x, diagonal (2, 1, 1), gives diagonal (1, 2,
            // 2): normals lean away from x, as they must on a stretched surface.
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            out[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
}

// Multiplies by the cofactors and scales back to length 1, since they carry the determinant and
// any scaling. A normal that comes out with length zero is written as zeros instead of being
// divided by it.
void MapNormal(const double c[3][3], const float* n, float* out)
{
    double v[3];
    for (int j = 0; j < 3; ++j) v[j] = n[0] * c[0][j] + n[1] * c[1][j] + n[2] * c[2][j];
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int j = 0; j < 3; ++j) out[j] = static_cast<float>(length > 0.0 ? v[j] / length : 0.0);
}

// Writes the MTL text of `mesh` into `file`: per material its colours, its
// transparency and the names of the map sources its channels are bound to;
// an item that is not a material gets its name alone.
void WriteMaterials(TKZMPolyMesh& mesh, AtomicFile& file)
{
    // Materials are written in list order under the same item names that the "usemtl" lines use,
    // which is what ties the faces to them.
    std::string& out = file.Buffer();
    for (int i = 0; i < mesh.materials->Count(); ++i) {
        const TKZMMaterial* material = mesh.materials->Get(i);
        out += "newmtl ";
        out += mesh.materials->Item(i)->GetName();
        out += '\n';
        // Gives null both for an item that is not a material and for a missing channel, so the
        // code below tests one pointer for either case.
        auto channel = [&](const char* name) { return material ? material->GetChannelFromName(name) : nullptr; };
        const struct {
            const char* key;
            const char* channel;
        } colours[] = {{"Ka", "Ambient"}, {"Kd", "Color"}, {"Ks", "Specular"}};
        for (const auto& colour : colours) {
            const TKZMMaterialChannel* found = channel(colour.channel);
            if (!found) continue;
            out += colour.key;
            for (float component : found->color) {
                out += ' ';
                KZMAppendFixed(out, component, 6);
            }
            out += '\n';
        }
        if (const TKZMMaterialChannel* transparency = channel("Transparency")) {
            out += "d ";
            // The file stores opacity, the opposite of the channel's strength: a strength of 0.25
            // is written as 0.7500.
            KZMAppendFixed(out, 1.0 - transparency->strength, 4);
            out += '\n';
        }
        const struct {
            const char* key;
            const char* channel;
        } maps[] = {{"map_kd", "Color"},    {"map_Bump", "Bump"},   {"map_d", "Transparency"},
                    {"map_ks", "Specular"}, {"map_ka", "Ambient"}, {"disp", "Displacement"}};
        for (const auto& map : maps) {
            const TKZMMaterialChannel* found = channel(map.channel);
            const TKZMMaterialMapSource* source = found ? found->GetMapSource() : nullptr;
            // A channel without a source, or whose source has no name, gets no line, as a key
            // without a file name would be meaningless.
            if (!source || !*source->GetName()) continue;
            out += map.key;
            out += ' ';
            out += source->GetName();
            out += '\n';
        }
        file.MaybeFlush();
    }
}

void WholeMeshText(TKZMPolyMesh& mesh, AtomicFile& file, const std::string& mtlName, bool verticesOnly,
                   bool writeGroups, bool useInternalNames)
{
    // Everything goes out in one pass: vertices, one normal per vertex, texture vertices, then
    // faces. With `verticesOnly` just the "vt" lines and the faces' references to them are left
    // out; the faces are still written.
    std::string& out = file.Buffer();
    out += "# This OBJ file was exported from Tarvix\nmtllib ";
    out += mtlName;
    out += "\n# Vertex Count ";
    KZMAppendInt(out, mesh.GetVertexCount());
    out += '\n';

    const bool moved = !mesh.totalMatrixIsIdentity;
    double normalMatrix[3][3];
    // Built from the same matrix that MapPoint applies to the positions, so normals and surface
    // stay in agreement. The result is used only when `moved` is set.
    NormalMatrix(mesh.inverseTotalMatrix, normalMatrix);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        float p[3];
        if (moved)
            MapPoint(mesh.inverseTotalMatrix, mesh.resolvedVertices.Element(v), p);
        else
            std::memcpy(p, mesh.resolvedVertices.Element(v), sizeof p);
        AppendVector(out, "v", p, 3);
        file.MaybeFlush();
    }
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        float n[3];
        if (moved && v < mesh.vertexNormals.count)
            MapNormal(normalMatrix, mesh.vertexNormals.Element(v), n);
        else if (v < mesh.vertexNormals.count)
            std::memcpy(n, mesh.vertexNormals.Element(v), sizeof n);
        else
            n[0] = n[1] = n[2] = 0.0f;
        AppendVector(out, "vn", n, 3);
        file.MaybeFlush();
    }
    if (!verticesOnly)
        for (int t = 0; t < mesh.GetTVertexCount(); ++t) {
            AppendVector(out, "vt", mesh.textureVertices.Element(t), 2);
            file.MaybeFlush();
        }

    // The last material and group seen; a naming line is written only where the value changes
    // between neighbouring polygons. Polygons with -1 at the start write none.
    int material = -1;
    int group = -1;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const TKZMPolygon& polygon = mesh.GetPolygon(p);
        if (polygon.material != material) {
            if (polygon.material >= 0 && polygon.material < mesh.materials->Count()) {
                out += "usemtl ";
                out += mesh.materials->Item(polygon.material)->GetName();
                out += '\n';
            }
            // Remembered even when the number is outside the list and wrote no line. With two
            // materials, the run 0, 9, 0 names material 0 twice.
            material = polygon.material;
        }
        if ((writeGroups || useInternalNames) && polygon.group != group) {
            if (polygon.group >= 0 && polygon.group < mesh.groups->Count()) {
                const std::string name = BeforeColon(mesh.groups->Item(polygon.group)->GetName());
                // The comment form comes before the "g" line when both are asked for; with
                // internal names alone no "g" line is written.
                if (useInternalNames) out += "#  InternalName: " + name + "\n";
                if (writeGroups) out += "g " + name + "\n";
            }
            group = polygon.group;
        }
        out += 'f';
        for (int c = 0; c < polygon.count; ++c) {
            const int v = mesh.vGetPolyV(p, c);
            // A corner reported as -1 is left out of the line, so a face can have fewer corners in
            // the file than in the mesh.
            if (v == -1) continue;
            out += ' ';
            // Indices in the file count from 1. Vertex 4 with texture vertex 6 becomes "5/7/5",
            // and without a texture vertex "5//5", where the empty middle field keeps the normal
            // in third place.
            KZMAppendInt(out, v + 1);
            const int t = polygon.points[c].vt;
            // A vertices-only file has no texture vertices to refer to.
            if (t < 0 || verticesOnly) {
                out += '/';
            } else {
                out += '/';
                KZMAppendInt(out, t + 1);
            }
            out += '/';
            KZMAppendInt(out, v + 1);
        }
        out += '\n';
        file.MaybeFlush();
    }
}

}  // namespace

// Says nothing on failure and leaves an existing file untouched; the caller reports it.
bool SaveMTLFile(TKZMPolyMesh* mesh, const char* path)
{
    if (!mesh || !path) return false;
    AtomicFile file(path);
    if (!file.Open()) return false;
    WriteMaterials(*mesh, file);
    return file.Finish() && file.Commit();
}

// Writes library and OBJ file completely under temporary names before either target is replaced,
// so running out of disk space while writing costs neither old file. The unnamed argument has no
// effect.
bool ExportObjectFile(TKZMPolyMesh* mesh, const char* path, bool verticesOnly, bool writeGroups, bool,
                      bool useInternalNames)
{
    if (!mesh || !path || !*path) return false;
    const std::string mtlPath = MtlPathFor(path);
    AtomicFile mtl(mtlPath);
    if (!mtl.Open()) return ObjFileNotExported(mtlPath, path);
    WriteMaterials(*mesh, mtl);
    if (!mtl.Finish()) return ObjFileNotExported(mtlPath, path);
    AtomicFile obj(path);
    if (!obj.Open()) return ObjFileNotExported(path, path);
    WholeMeshText(*mesh, obj, ShortName(mtlPath), verticesOnly, writeGroups, useInternalNames);
    if (!obj.Finish()) return ObjFileNotExported(path, path);
    // Both are complete; only now are the old files replaced.
    if (!mtl.Commit()) return ObjFileNotExported(mtlPath, path);
    OS.PrintMessage("Exported the MTL file %s", mtlPath.c_str());
    // The library is renamed first, so a new OBJ file is never put in place ahead of the library
    // it names.
    if (!obj.Commit()) return ObjFileNotExported(path, path);
    OS.PrintMessage("Exported the OBJ file %s", path);
    return true;
}

bool ExportObject(TKZMPolyMesh* mesh, const char* path, const TKZMObjExportOptions& options)
{
    if (!mesh) return false;
    // ExportObjectFile does not do this itself; whoever calls it directly gets the mesh as it
    // stands.
    mesh->UpdateWeldedVertices();
    return ExportObjectFile(mesh, path, options.verticesOnly, options.groups, false, options.useInternalNames);
}

// Writes one library for the whole mesh and one OBJ file per group, each with its own numbering
// from 1. A file that fails makes the result false, but the remaining groups are still written and
// finished ones are kept.
bool ExportGroupsAsSeparateObjects(TKZMPolyMesh* mesh, const char* path, const TKZMObjExportOptions& options)
{
    if (!mesh || !path || !*path) return false;
    bool ok = true;
    // The former value is put back at the end, so a caller that had already suspended welding
    // finds it still suspended. A return added in between would have to restore it as well.
    const bool suspended = mesh->weldingSuspended;
    mesh->weldingSuspended = true;

    const std::string mtlPath = MtlPathFor(path);
    if (!SaveMTLFile(mesh, mtlPath.c_str())) {
        OS.WarningMessage("Error saving the file MTL file '%s'", mtlPath.c_str());
        ok = false;
    } else {
        OS.PrintMessage("Exported the MTL file %s", mtlPath.c_str());
    }
    std::string base, extension;
    GetExtensionFromFileName(path, &base, extension);

    const int vertexCount = mesh->GetVertexCount();
    const int textureCount = mesh->GetTVertexCount();
    // Mesh index to zero-based position in the current group's file, -1 while not in it. Allocated
    // once and refilled for each group.
    std::vector<int32_t> vertexRemap(static_cast<size_t>(vertexCount));
    std::vector<int32_t> textureRemap(static_cast<size_t>(textureCount));
    for (int g = 0; g < mesh->groups->Count(); ++g) {
        TKZMGroup2* group = mesh->groups->GetGroup(g);
        if (!group) continue;
        std::fill(vertexRemap.begin(), vertexRemap.end(), -1);
        std::fill(textureRemap.begin(), textureRemap.end(), -1);
        // Movement is judged relative to the mesh's size: with a bounds diagonal of 2000, a vertex
        // counts as changed when it lies more than 0.002 from its base position.
        const float threshold = 1e-6f * mesh->boundsDiagonal;
        bool changed = false;
        bool reported = false;
        // Only the valid entries are numbered, so the faces' numbers match the v lines.
        std::vector<int32_t> vertices;
        for (int l = 0; l < group->GetVertexMapSize(); ++l) {
            const int v = group->GetVertexMap(l);
            if (v < 0 || v >= vertexCount) {
                if (!reported) OS.ErrorMessage("The group \"%s\" contains an invalid vertex index", group->GetName());
                // One message per group, however many bad entries its map has.
                reported = true;
                continue;
            }
            // With 10 vertices and the map 7, 99, 3, entry 99 is skipped: vertex 7 gets position 0
            // and vertex 3 position 1, and faces call them 1 and 2.
            vertexRemap[static_cast<size_t>(v)] = static_cast<int32_t>(vertices.size());
            vertices.push_back(v);
            const float* a = mesh->baseVertices.Element(v);
            const float* b = mesh->resolvedVertices.Element(v);
            const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > threshold) changed = true;
        }
        // The test has to wait for the whole map, as the last vertex may be the only one that
        // moved.
        if (options.changedGroups && !changed) continue;

        const std::string groupPath = base + "_" + BeforeColon(group->GetName()) + ".OBJ";
        AtomicFile file(groupPath);
        if (!file.Open()) {
            OS.WarningMessage("Error creating the file %s", groupPath.c_str());
            ok = false;
            continue;
        }
        std::string& out = file.Buffer();
        out += "mtllib " + ShortName(mtlPath) + "\n# Vertex Count ";
        KZMAppendInt(out, group->GetVertexMapSize());
        out += '\n';
        for (int v : vertices) {
            // Positions go out as resolved, without the matrix WholeMeshText applies, and no
            // normals are written.
            AppendVector(out, "v", mesh->resolvedVertices.Element(v), 3);
            file.MaybeFlush();
        }
        // Here the option leaves out the faces too, unlike in WholeMeshText.
        if (!options.verticesOnly) {
            // The faces written: every polygon whose corners all lie in the group's map.
            std::vector<int32_t> written;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                const TKZMPolygon& polygon = mesh->GetPolygon(p);
                // A polygon without corners would otherwise pass the test below, having no corner
                // outside the group. The polygon's own group number is not consulted, so one
                // polygon can appear in the files of several groups that share its vertices.
                bool inside = polygon.count > 0;
                for (int c = 0; c < polygon.count && inside; ++c) {
                    const int v = polygon.points[c].v;
                    inside = v >= 0 && v < vertexCount && vertexRemap[static_cast<size_t>(v)] >= 0;
                }
                if (inside) written.push_back(p);
            }
            // Texture vertices are numbered in order of first use, and each is written at the
            // moment it gets its number. Corners using 12, 5, 12 write two "vt" lines and refer to
            // them as 1, 2, 1.
            int next = 0;
            for (int p : written) {
                const TKZMPolygon& polygon = mesh->GetPolygon(p);
                for (int c = 0; c < polygon.count; ++c) {
                    const int t = polygon.points[c].vt;
                    if (t < 0 || t >= textureCount || textureRemap[static_cast<size_t>(t)] >= 0) continue;
                    textureRemap[static_cast<size_t>(t)] = next++;
                    AppendVector(out, "vt", mesh->textureVertices.Element(t), 2);
                    file.MaybeFlush();
                }
            }
            // Starts afresh for each file, since a "usemtl" line in one file has no effect in
            // another.
            int material = -1;
            for (int p : written) {
                const TKZMPolygon& polygon = mesh->GetPolygon(p);
                if (polygon.material != material) {
                    if (polygon.material >= 0 && polygon.material < mesh->materials->Count())
                        out += std::string("usemtl ") + mesh->materials->Item(polygon.material)->GetName() + "\n";
                    material = polygon.material;
                }
                out += "f ";
                for (int c = 0; c < polygon.count; ++c) {
                    out += ' ';
                    // Cannot be -1 before the addition: `written` holds only polygons whose
                    // corners all have a position in this file.
                    KZMAppendInt(out, vertexRemap[static_cast<size_t>(polygon.points[c].v)] + 1);
                    const int t = polygon.points[c].vt;
                    // A corner without a usable texture vertex is written as the vertex number
                    // alone, with no slash.
                    if (t >= 0 && t < textureCount && textureRemap[static_cast<size_t>(t)] >= 0) {
                        out += '/';
                        KZMAppendInt(out, textureRemap[static_cast<size_t>(t)] + 1);
                    }
                }
                out += '\n';
                file.MaybeFlush();
            }
        }
        // Each group's file replaces its target on its own, so a failure here does not undo the
        // groups before it.
        if (!file.Finish() || !file.Commit()) {
            OS.WarningMessage("Error creating the file %s", groupPath.c_str());
            ok = false;
        } else {
            OS.PrintMessage("Exported the OBJ file %s", groupPath.c_str());
        }
    }
    mesh->weldingSuspended = suspended;
    return ok;
}

bool ExportObjects(const std::vector<TKZMObjExportItem>& objects, const TKZMObjExportOptions& options,
                   std::string& exportFolder)
{
    if (objects.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1753));
        return false;
    }
    // With a multiple selection, exactly the selected objects are exported; without one, only the
    // first in the list.
    bool anySelected = false;
    for (const TKZMObjExportItem& item : objects) anySelected = anySelected || item.multiSelected;
    int exported = 0;
    bool failed = false;
    for (size_t i = 0; i < objects.size(); ++i) {
        const TKZMObjExportItem& item = objects[i];
        if (anySelected ? !item.multiSelected : i > 0) continue;
        std::string path;
        // A cancelled dialog skips the object and counts as neither exported nor failed.
        if (!OS.ExecuteSaveFileDialog(path, exportFolder, "Object Files", "OBJ", item.name.c_str(), true)) continue;
        bool ok;
        if (options.groupsAsSeparateFiles) {
            OS.PrintMessage("%s", Lang.GetText(1053));
            ok = ExportGroupsAsSeparateObjects(item.mesh, path.c_str(), options);
        } else {
            OS.PrintMessage("%s", WithValue(1054, path.c_str()).c_str());
            ok = ExportObject(item.mesh, path.c_str(), options);
        }
        // A failure does not stop the loop; the objects after it still get their turn.
        ok ? ++exported : (failed = true, 0);
    }
    // True needs at least one exported object and no failure, so cancelling every dialog gives
    // false.
    return exported > 0 && !failed;
}
