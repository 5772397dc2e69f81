// OBJ text: the two-pass parser over the worker pool. Every accepted face
// must name vertices, texture vertices, groups and materials of the file,
// whatever the text.
#include "FuzzSupport.h"
#include "mesh/TKZMObjReader.h"

namespace tarvix_fuzz::obj {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    TKZMObjReadOptions options;
    // The options change how names are taken; the input's length picks them
    // so the text itself stays whole.
    options.oneGroup = size % 3 == 1;
    options.useInternalNames = size % 3 == 2;
    TKZMObjData out;
    std::string error;
    if (!TKZMParseObjText(reinterpret_cast<const char*>(data), size, options, out, error)) {
        TARVIX_FUZZ_CHECK(out.faces.empty() && out.positions.empty());
        return 0;
    }
    TARVIX_FUZZ_CHECK(out.positions.size() % 3 == 0 && out.textureVertices.size() % 2 == 0);
    const int vertices = out.VertexCount();
    const int textures = out.TextureVertexCount();
    for (const TKZMPolygon& face : out.faces) {
        TARVIX_FUZZ_CHECK(face.count >= 3 && face.count <= 999);
        TARVIX_FUZZ_CHECK(face.group >= -1 && face.group < static_cast<int>(out.groupNames.size()));
        TARVIX_FUZZ_CHECK(face.material >= -1 && face.material < static_cast<int>(out.materialNames.size()));
        for (int i = 0; i < face.count; ++i) {
            const TKZMPolygonPoint& point = face.points[i];
            TARVIX_FUZZ_CHECK(point.v >= 0 && point.v < vertices);
            TARVIX_FUZZ_CHECK(point.vt == -1 || (point.vt >= 0 && point.vt < textures));
        }
    }
    TARVIX_FUZZ_CHECK(out.report.faceStatements >= static_cast<int64_t>(out.faces.size()) + out.report.DroppedCount());
    return 0;
}

}  // namespace tarvix_fuzz::obj

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::obj::Run(data, size); }
#endif
