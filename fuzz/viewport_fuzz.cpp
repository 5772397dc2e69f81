// A "viewport" block with its camera keys and its layer's keys. A viewport
// read from the file is set up for a scene box and written out, and what it
// writes reads back to the same values and is written as the same bytes.
#include "FuzzSupport.h"
#include "core/TVX_Text_IO.h"
#include "render/raster/TVX_Viewport.h"

namespace tarvix_fuzz::viewport {

namespace {

// What the viewport writes, without its "ID" lines: ids are handed out per
// object, so two viewports never write the same ones.
std::string Saved(TVX_Viewport& viewport)
{
    const std::string text = Captured([&](FILE* file) {
        TextFileIndent = 0;
        TARVIX_FUZZ_CHECK(viewport.SaveToStream_Text(file, true));
    });
    std::string kept;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(start, end - start);
        if (line.find_first_not_of('\t') == std::string::npos || line.compare(line.find_first_not_of('\t'), 3, "ID\t") != 0)
            kept += line;
        start = end;
    }
    return kept;
}

}  // namespace

// A viewport read from `text` and written again.
std::string Reread(const std::string& text)
{
    TVX_Viewport viewport;
    InputFile file(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    viewport.LoadFromStream_Text(file.get());
    return Saved(viewport);
}

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    TVX_Viewport viewport;
    {
        InputFile file(data, size);
        viewport.LoadFromStream_Text(file.get());
    }
    viewport.SetupMatrix({-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    // Every value written (the layer's keys after the viewport's own) reads
    // back into its owner and is written again unchanged.
    const std::string saved = Saved(viewport);
    TARVIX_FUZZ_CHECK(Reread(saved) == saved);
    return 0;
}

}  // namespace tarvix_fuzz::viewport

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::viewport::Run(data, size);
}
#endif
