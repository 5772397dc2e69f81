// Small services of the application object: the low-peak reallocation, the
// release of paint scratch memory, the standard view matrices, the selection
// and checker colours, channel display names and the common warnings.

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "core/KZMColorConversion.h"
#include "core/KZMEvent.h"
#include "core/KZMFile.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/AffectedList.h"
#include "render/raster/TVX_DepthBuffer.h"

namespace {

// Blocks from this size up are resized through a temporary file.
constexpr uint64_t kSpillThreshold = uint64_t(100) << 20;

// These matrices are stored row by row, as Multiply reads them. With an identity orientation,
// Multiply returns the view matrix itself, so front changes nothing and back negates x and z, a
// half turn about y.
const float kFrontMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float kBackMatrix[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
// Left and right are quarter turns about y in opposite directions. Each is the transpose of the
// other, so a sign changed in one must be changed in the other too.
const float kLeftMatrix[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
const float kRightMatrix[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
// Top and bottom are the matching pair of quarter turns about x, again transposes of each other.
const float kTopMatrix[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
const float kBottomMatrix[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

// out = orientation x view, row k of the orientation times column j of the view.
void Multiply(float* out, const float* orientation, const float* view)
{
    // out must not overlap either input, because its elements are written while later ones still
    // read both. For k = 1 and j = 2, out[6] sums orientation[4..7] times view[2], view[6],
    // view[10] and view[14].
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            out[4 * k + j] = orientation[4 * k] * view[j] + orientation[4 * k + 1] * view[4 + j] +
                             orientation[4 * k + 2] * view[8 + j] + orientation[4 * k + 3] * view[12 + j];
}


}  // namespace

// Resizes a block and returns its new address, which replaces the old one. Only newSize decides
// whether the contents go through the file: at 104857600 bytes (100 MiB) or more they do, while a
// huge block shrunk below that goes to KZMrealloc. The unnamed last argument has no effect.
void* TVX_Application::SmartRealloc(void* block, uint64_t oldSize, uint64_t newSize, bool)
{
    if (newSize == 0) {
        KZMfree(block);
        return nullptr;
    }
    // Without old contents there is nothing to save in a file, so a null block or an old size of
    // zero takes the direct way whatever the new size.
    if (newSize < kSpillThreshold || oldSize == 0 || !block) {
        void* result = KZMrealloc(block, oldSize, newSize);
        if (!result) {
            // The second attempt passes the same block again, so it relies on a failed KZMrealloc
            // having left that block valid.
            CleanAllLargeTempMemory();
            result = KZMrealloc(block, oldSize, newSize);
        }
        return result;
    }
    // The old and the new block never exist at once: the contents wait in a
    // temporary file while the old block is freed and the new one allocated.
    std::string name;
    KZMFile file(KZMCreatePrivateTempFile("DAT", name));
    if (!file) {
        OS.ErrorMessage("Critical error... cannot create the temporary file %s", name.c_str());
        OS.Exit(0);
    }
    // The file goes whatever happens below (the critical errors end the process).
    struct Remove {
        const std::string& name;
        // Locals are destroyed in reverse order, so the file name is deleted while the file is
        // still open, and the name it refers to is still alive because it was declared first.
        ~Remove() { OS.OS_DeleteFile(name.c_str()); }
    } removeFile{name};
    const size_t written = fwrite(block, 1, oldSize, file.get());
    // The flush brings write errors out of the stream's buffer now, while the old block still
    // exists. After the free below, the file holds the only copy.
    if (written != oldSize || fflush(file.get()) != 0) {
        OS.ErrorMessage("Critical error... cannot create the temporary file %s of size %llu", name.c_str(),
                        static_cast<unsigned long long>(written));
        OS.Exit(0);
    }
    KZMfree(block);
    void* result = KZMalloc(newSize);
    if (!result) {
        CleanAllLargeTempMemory();
        result = KZMalloc(newSize);
    }
    if (!result) return nullptr;  // memory stays exhausted: the old contents are lost
    // Growing from 150 to 200 MiB reads back 150 MiB and leaves the rest of the new block unset by
    // this code; shrinking from 300 to 120 MiB reads back only the first 120.
    const uint64_t keep = oldSize < newSize ? oldSize : newSize;
    // The write left the position at the end of the data, so reading has to start again from the
    // beginning.
    rewind(file.get());
    if (KZM_fread(result, 1, keep, file.get()) != keep) {
        // A short read may have filled part of the block. The retry starts over from the first
        // byte and overwrites it.
        rewind(file.get());
        if (KZM_fread(result, 1, keep, file.get()) != keep) {
            OS.ErrorMessage("Critical error... retrieve data from temporary file %s", name.c_str());
            OS.Exit(0);
        }
    }
    return result;
}

void TVX_Application::CleanTemporaryMemory()
{
    // The buffers shrink to zero by zero but the objects stay, so pointers to them remain valid;
    // either may be null.
    if (byteDepthBuffer) byteDepthBuffer->Resize(0, 0);
    if (floatDepthBuffer) floatDepthBuffer->Resize(0, 0);
    TVX_CallPaintGridClean();
    TVX_CallToolScratchClean();
    AffectedList::Clean();
    CleanAllLargeTempMemory();
}

void CleanAllLargeTempMemory() {}
void DestroyTemporaryMemory() {}

void TVX_Application::GetFrontMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kFrontMatrix); }
void TVX_Application::GetBackMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kBackMatrix); }
void TVX_Application::GetLeftMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kLeftMatrix); }
void TVX_Application::GetRightMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kRightMatrix); }
void TVX_Application::GetTopMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kTopMatrix); }
void TVX_Application::GetBottomMatrix(float* out) const { Multiply(out, GlobalOrientationMatrix, kBottomMatrix); }

// Maps a selection weight to a colour. Weight 0 gives hue 240, lightness 0.4 and saturation 0.5;
// weight 0.5 gives 120, 0.45 and 1; weight 1 gives 0, 0.5 and 1. Hue and lightness are not
// limited, so the weight is expected to lie in 0..1.
void TVX_Application::GetSelectionColor(float* rgb, float weight)
{
    const float hue = 240.0f * (1.0f - weight);
    const float lightness = 0.5f * weight + 0.4f * (1.0f - weight);
    float saturation = 10.0f * weight + 0.5f;
    // The unclamped value reaches 1 at a weight of 0.05, so all but the faintest selections are
    // fully saturated.
    saturation = saturation < 0.0f ? 0.0f : (saturation > 1.0f ? 1.0f : saturation);
    HlsToRgb(hue, lightness, saturation, rgb[0], rgb[1], rgb[2]);
}

void TVX_Application::GetBackgroundGridColorsForTextures(unsigned char* first, unsigned char* second) const
{
    // Brightness 1 gives a factor of 0.9 and brightness 0 gives 0.675, so the checker never goes
    // black through the brightness alone. A colour component of 1 then becomes 229 or 172, the
    // fraction being cut off. The scaled components must fit in 0..255.
    const float k = (0.25f * InterfaceBrightness + 0.75f) * 0.9f;
    for (int i = 0; i < 3; ++i) {
        first[i] = static_cast<unsigned char>(BackgroundColor1b[i] * 255.0f * k);
        second[i] = static_cast<unsigned char>(BackgroundColor2b[i] * 255.0f * k);
    }
}

namespace {

// Links a channel's internal name to the numbers of its full and its shortened language text.
struct ChannelTexts {
    const char* name;
    int full;
    int truncated;
};
constexpr ChannelTexts kChannelTexts[] = {
    {"Color", 587, 1129},        {"Bump", 589, 1130},     {"Transparency", 593, 1127},
    {"Displacement", 603, 1128}, {"Specular", 595, 1131}, {"Ambient", 601, 1132},
};

// The comparison is exact, including case. "Bump" gives text 589, or 1130 when truncated; a name
// outside the table is returned unchanged, and null gives an empty string.
std::string ChannelText(const char* name, bool truncated)
{
    if (!name) return {};
    for (const ChannelTexts& entry : kChannelTexts)
        if (std::strcmp(entry.name, name) == 0) return Lang.GetText(truncated ? entry.truncated : entry.full);
    return name;
}

}  // namespace

std::string TVX_Application::GetDisplayNameForChannel(const char* channelName) { return ChannelText(channelName, false); }
std::string TVX_Application::GetTruncatedDisplayNameForChannel(const char* channelName)
{
    return ChannelText(channelName, true);
}

void TVX_Application::WarningNoCurrentObject(bool postCommand)
{
    OS.WarningMessageNoRepeat("%s", Lang.GetText(259));
    if (postCommand) KZMEvents_PushEvent(1007);
}

// Posts the same event number as WarningNoCurrentObject, but with a first parameter of 1. That is
// why it builds an event object, whose ownership passes to the queue.
void TVX_Application::WarningNoCurrentMorph(bool postCommand)
{
    OS.WarningMessageNoRepeat("%s", Lang.GetText(1019));
    if (!postCommand) return;
    auto event = std::make_unique<KZMEvent>(1007);
    event->intParams[0] = 1;
    KZMEvents_PushEvent(std::move(event));
}

void TVX_Application::PrintMessageForBoolChange(bool value, const char* format)
{
    // The caller's format is a language text: it is used only when it takes
    // exactly one text argument.
    const char* state = Lang.GetText(value ? 1463 : 1464);
    // A null or unsuitable format still reports the change, by printing the state text alone.
    if (!format || !VerifyPrintfString(format, "%s")) {
        OS.PrintMessageNoRepeat("%s", state);
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // The format is not a literal here, so the compiler cannot check it. The VerifyPrintfString
    // test above stands in for that check and must stay ahead of this call.
    OS.PrintMessageNoRepeat(format, state);
#pragma GCC diagnostic pop
}

// Clearing restores language text 227 rather than an empty string.
void TVX_Application::ClearCustomProgressMessage() { CustomProgressMessage = Lang.GetText(227); }
