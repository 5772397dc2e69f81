#include "core/gl/TVX_GL_TextureList.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/formats/KZMBmpDecoder.h"
#include "core/formats/KZMJpegDecoder.h"
#include "core/formats/TKZMWadFile.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"

namespace {

// The named textures; null until TVX_GL_InitTextures. Owns its textures.
std::unique_ptr<KZMList<TVX_GL_Texture*>> KZMglut_Texture_List;

// Start-up's check that the archive is the right one.
constexpr const char* kRequiredTexture = "BrushTileTool";
constexpr int kObsoleteArchiveText = 953;

// Pixels of a decoded picture, in the texture layout.
struct DecodedPicture {
    unsigned char* pixels = nullptr;  // KZMalloc block, rows bottom-up
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
};

// The most pixels an interface graphic may have: the toolkit sizes its
// buffers in int arithmetic, 4 bytes a pixel.
constexpr uint64_t kMostPixels = INT32_MAX / 4;

// Top-down rows of colour (and alpha) into the texture layout; false when
// the memory cannot hold them (nothing is allocated then).
bool ToTexture(int width, int height, const unsigned char* rgb, const unsigned char* alpha, DecodedPicture& picture)
{
    if (width <= 0 || height <= 0 || !rgb) return false;
    const int depth = alpha ? 4 : 3;
    auto* pixels = static_cast<unsigned char*>(KZMalloc(size_t(width) * size_t(height) * size_t(depth)));
    if (!pixels) return false;
    // The decoders' rows run top-down; textures keep the bottom row first.
    for (int row = 0; row < height; ++row) {
        const size_t sourceRow = size_t(height - 1 - row) * size_t(width);
        unsigned char* target = pixels + size_t(row) * size_t(width) * depth;
        for (int x = 0; x < width; ++x) {
            memcpy(target + size_t(x) * depth, rgb + (sourceRow + x) * 3, 3);
            if (alpha) target[size_t(x) * 4 + 3] = alpha[sourceRow + x];
        }
    }
    picture = {pixels, width, height, alpha != nullptr};
    return true;
}

// Decodes a picture file held in memory: BMP and JPEG files with the
// program's own decoders, which refuse a damaged file (`damage` says why),
// other formats with the toolkit's. False when the bytes are no picture
// that reads (nothing is allocated then).
bool DecodePicture(const std::vector<unsigned char>& bytes, DecodedPicture& picture, std::string& damage)
{
    damage.clear();
    if (bytes.empty()) return false;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        KZMBmpPicture bmp;
        return KZMDecodeBmp(bytes.data(), bytes.size(), kMostPixels, bmp, damage) &&
               ToTexture(bmp.width, bmp.height, bmp.rgb.data(), bmp.alpha.empty() ? nullptr : bmp.alpha.data(),
                         picture);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        KZMJpegPicture jpeg;
        return KZMDecodeJpeg(bytes.data(), bytes.size(), kMostPixels, jpeg, damage) &&
               ToTexture(jpeg.width, jpeg.height, jpeg.rgb.data(), nullptr, picture);
    }
    // The toolkit registers its handlers at start-up; a program that never
    // started it (a tool, a test) still gets every format.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::InitStandardHandlers();
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
    wxImage image;
    {
        wxLogNull quiet;  // a broken picture is reported by the caller, not in a toolkit log window
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        if (!image.LoadFile(stream, wxBITMAP_TYPE_ANY) || !image.IsOk()) return false;
    }
    if (image.HasMask() && !image.HasAlpha()) image.InitAlpha();
    return ToTexture(image.GetWidth(), image.GetHeight(), image.GetData(),
                     image.HasAlpha() ? image.GetAlpha() : nullptr, picture);
}

// Language text 953 with the installation folder, or the built-in text when a
// loaded translation changed its placeholders.
void ShowObsoleteArchive(const std::string& installFolder)
{
    const char* text = Lang.GetText(kObsoleteArchiveText);
    const char* builtIn = TVX_Language_Data[kObsoleteArchiveText];
    if (!VerifyPrintfString(text, builtIn)) text = builtIn;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    OS.ErrorMessage(text, installFolder.c_str(), '/');
#pragma GCC diagnostic pop
}

}  // namespace

void TVX_GL_InitTextures()
{
    TVX_GL_CleanupTextures();
    KZMglut_Texture_List = std::make_unique<KZMList<TVX_GL_Texture*>>();
    for (int i = 0; i < 256; ++i) BindID[size_t(i)] = TVX_GL_BindIDEntry{};
}

TVX_GL_Texture* TVX_GL_AddTextureToList(const char* name, unsigned char* pixels, int width, int height, bool hasAlpha)
{
    if (!KZMglut_Texture_List || width <= 0 || height <= 0) {
        KZMfree(pixels);
        return nullptr;
    }
    auto* texture = new TVX_GL_Texture(pixels, width, height, hasAlpha);
    texture->SetName("%s", name ? name : "");
    KZMglut_Texture_List->Append(texture);
    return texture;
}

TVX_GL_Texture* TVX_GL_GetTextureFromList(const char* name)
{
    if (!KZMglut_Texture_List || !name) return nullptr;
    for (TVX_GL_Texture* texture : KZMglut_Texture_List->items) {
        const char* own = texture->GetName();
        if (own[0] != '\0' && KZMstrcmpi(own, name) == 0) return texture;
    }
    return nullptr;
}

TVX_GL_Texture* KZMglut_Textures_GetTexture(int index)
{
    if (!KZMglut_Texture_List || index < 0 || index >= KZMglut_Texture_List->Count()) return nullptr;
    return (*KZMglut_Texture_List)[index];
}

int TVX_GetTextureCount()
{
    return KZMglut_Texture_List ? KZMglut_Texture_List->Count() : 0;
}

void TVX_GL_CleanupTextures()
{
    if (!KZMglut_Texture_List) return;
    for (TVX_GL_Texture* texture : KZMglut_Texture_List->items) delete texture;  // each deletes its object
    KZMglut_Texture_List.reset();
}

void TVX_GL_UnbindAllTextures()
{
    if (!KZMglut_Texture_List) return;
    for (TVX_GL_Texture* texture : KZMglut_Texture_List->items) texture->Unbind();
}

bool TVX_GL_ReportUnusedTextures(const char* path)
{
    if (!KZMglut_Texture_List || !path) return false;
    FILE* file = fopen(path, "w");
    if (!file) return false;
    bool written = fprintf(file, "Unused textures....") >= 0;
    for (const TVX_GL_Texture* texture : KZMglut_Texture_List->items)
        if (!texture->used) written = fprintf(file, "%s\n", texture->GetName()) >= 0 && written;
    return fclose(file) == 0 && written;
}

std::string Tarvix_GetGraphicsArchivePath(const std::string& installFolder)
{
    std::string folder = installFolder;
    AddLastSlashIfNecessary(folder);
    // "Data", the folder whose "anchor.dat" start-up found: names are
    // case-sensitive here.
    return folder + "Data/Graphics.dat";
}

bool Tarvix_LoadTextures(const std::string& installFolder)
{
    const std::string path = Tarvix_GetGraphicsArchivePath(installFolder);
    TKZMWadFile archive;
    if (!archive.Open(path.c_str())) {
        OS.ErrorMessage("Cannot open the file %s", path.c_str());
        return false;
    }
    if (!KZMglut_Texture_List) TVX_GL_InitTextures();
    std::string entryName;
    std::vector<unsigned char> bytes;
    while (!archive.AtEnd()) {
        if (!archive.PopFileToMemory(entryName, bytes)) continue;  // a refused entry; the archive says why
        DecodedPicture picture;
        std::string damage;
        if (!DecodePicture(bytes, picture, damage)) {
            // Nothing is added: a texture of the same name stays as it was.
            if (damage.empty())
                OS.WarningMessage("%s in %s is not a picture", entryName.c_str(), path.c_str());
            else
                OS.WarningMessage("%s in %s is damaged: %s", entryName.c_str(), path.c_str(), damage.c_str());
            continue;
        }
        std::string name;
        GetShortNameFromFileName(name, entryName.c_str(), true);
        TVX_GL_AddTextureToList(name.c_str(), picture.pixels, picture.width, picture.height, picture.hasAlpha);
    }
    if (!TVX_GL_GetTextureFromList(kRequiredTexture)) {
        std::string folder = installFolder;
        AddLastSlashIfNecessary(folder);
        ShowObsoleteArchive(folder);
        return false;
    }
    return true;
}

bool Tarvix_LoadTextures()
{
    return Tarvix_LoadTextures(OS.GetMainPath());
}
