#pragma once
// The OBJ benchmark's anchors: each parses a file (with its material
// library) into its own arrays; no mesh is built. Shared by bench_obj_read's
// steady figures and the anchors' first-run programs (obj_anchor.cpp), so
// both time the same call. Each reader is there when its macro is defined.

#include <string>

#ifdef TARVIX_HAVE_RAPIDOBJ
#include <rapidobj.hpp>

// rapidobj: true when the file parsed. `kept` is handed one of the result's
// arrays, so the parse cannot be dropped as unused.
inline bool RapidobjRead(const std::string& path, const void*& kept)
{
    rapidobj::Result result = rapidobj::ParseFile(path);
    kept = result.shapes.data();
    return !result.error;
}
#endif

#ifdef TARVIX_HAVE_TINYOBJLOADER
#include <tiny_obj_loader.h>

// tinyobjloader, its polygons kept as they are (no triangulation): true when
// the file parsed; `kept` as for RapidobjRead.
inline bool TinyObjRead(const std::string& path, const void*& kept)
{
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    const bool read = reader.ParseFromFile(path, config);
    kept = reader.GetShapes().data();
    return read;
}
#endif
