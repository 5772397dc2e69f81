#pragma once
// Writing meshes as Wavefront OBJ files with an MTL file beside them: the
// whole mesh in one file, or one file per polygon group with its own vertex
// numbering. Numbers are written whatever the user's locale: positions,
// normals and texture coordinates with 8 decimals, MTL colours with 6 and the
// MTL transparency with 4; indices count from 1.
//
// Every file is saved atomically: it is written to a new file in the same
// folder and renamed over the old one only once it is complete and checked
// (every write succeeded, the data reached the disk, the size is right). A
// failed save leaves the old files exactly as they were and no new file
// behind; the OBJ and its MTL file are both written before either replaces
// its old file.
//
// The functions named after the import/export manager's operations
// (ExportObject, ExportGroupsAsSeparateObjects, ExportObjects) take its
// options as a record; the manager calls them with its own.
//
// Threads: GUI thread. Messages go through OS (warning lines, and an error
// box for a group naming a vertex that does not exist).

#include <string>
#include <vector>

class TKZMPolyMesh;

// The export options of the import/export manager.
struct TKZMObjExportOptions {
    bool verticesOnly = false;           // no "vt" lines and no texture indices; per-group files: no faces
    bool groups = false;                 // "g" lines in the whole-mesh file
    bool groupsAsSeparateFiles = false;  // the export command writes one file per polygon group
    bool changedGroups = false;          // per-group export: only groups whose shape differs from the base
    bool useInternalNames = false;       // "#  InternalName:" lines in the whole-mesh file
};

// Writes every material of the mesh (list order) to the MTL file `path`:
// newmtl, Ka, Kd, Ks (Ambient, Color, Specular colours), d (1 - Transparency
// strength), and map_kd, map_Bump, map_d, map_ks, map_ka, disp for the
// channels bound to a map, with the map's name. False (old file unchanged)
// when it cannot be written; no message.
bool SaveMTLFile(TKZMPolyMesh* mesh, const char* path);

// Writes the whole mesh to `path` and its materials to the same path with
// the extension ".mtl": positions (resolved, brought back through the inverse
// of the mesh's placement), vertex normals (through the same transform),
// texture vertices (unless `verticesOnly`), and the faces with usemtl lines
// on every change of material and, on every change of group, "#
// InternalName:" lines (with `useInternalNames`) and "g" lines (with
// `writeGroups`). Corners read v/vt/v, or v//v without a texture vertex (and
// always with `verticesOnly`). False, with the warning "Cannot create the
// file %s" naming the file that failed and then "The OBJ file %s was not
// exported", when either file cannot be written; nothing is replaced then
// (unless only the OBJ file's last step, its rename, failed: the MTL file
// is in place by then) and no temporary file is left. Each file in place
// prints "Exported the MTL file %s" or "Exported the OBJ file %s", the MTL
// file's first.
// The fifth argument is not used.
bool ExportObjectFile(TKZMPolyMesh* mesh, const char* path, bool verticesOnly, bool writeGroups, bool,
                      bool useInternalNames = false);

// The manager's object export: brings the welded vertices up to date, then
// ExportObjectFile with the options. False for no mesh or a failed save.
bool ExportObject(TKZMPolyMesh* mesh, const char* path, const TKZMObjExportOptions& options);

// One OBJ file per polygon group, "<path without extension>_<group>.OBJ",
// with the group's vertex map numbered from 1 and, unless verticesOnly, the
// texture vertices its faces use and every face all of whose corners are in
// the map. With changedGroups only groups whose resolved positions differ
// from the base ones (by more than 1e-6 of the box diagonal). Raw vertices
// are used (welding suspended meanwhile). False when there is no mesh or any
// file (a group's, or the MTL file: "Error saving the file MTL file '%s'")
// could not be written; the other groups are still written. The MTL file
// written prints "Exported the MTL file %s", then each group's file written
// "Exported the OBJ file %s".
bool ExportGroupsAsSeparateObjects(TKZMPolyMesh* mesh, const char* path, const TKZMObjExportOptions& options);

// An object offered to the export command.
struct TKZMObjExportItem {
    std::string name;             // proposed file name
    TKZMPolyMesh* mesh = nullptr; // not owned
    bool multiSelected = false;   // highlighted in the object list
};

// The export command: without objects the warning "There are no objects in
// the project to export." and false. Exports the multi-selected objects, or
// the first one when none is; each through the save dialog ("Object Files",
// "OBJ", starting in and updating `exportFolder`), a cancelled dialog
// skipping it. True when at least one object was exported and none failed.
bool ExportObjects(const std::vector<TKZMObjExportItem>& objects, const TKZMObjExportOptions& options,
                   std::string& exportFolder);
