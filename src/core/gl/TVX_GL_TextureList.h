#pragma once
// The process-wide list of named textures (the interface graphics): filled
// at start-up from the graphics archive, fetched by name for the whole run,
// destroyed at shutdown. The list owns its textures.
//
// GUI thread only.

#include <string>

class TVX_GL_Texture;

// Creates the empty list (a list that exists already is cleaned up first)
// and clears the first 256 entries of the older texture cache.
void TVX_GL_InitTextures();
// Adds a texture owning `pixels` (a KZMalloc block of width x height x 3 or
// 4 bytes, rows bottom-up) under `name` (taken as literal text). Ownership
// of `pixels` passes in every case: without a list, or for a size of 0 or
// less, they are freed and null is returned. The new texture otherwise.
TVX_GL_Texture* TVX_GL_AddTextureToList(const char* name, unsigned char* pixels, int width, int height,
                                        bool hasAlpha);
// The first texture whose name is not empty and equals `name` ignoring
// case; null when none matches or there is no list.
TVX_GL_Texture* TVX_GL_GetTextureFromList(const char* name);
// The texture at a list position; null outside 0..count-1 or without a list.
TVX_GL_Texture* KZMglut_Textures_GetTexture(int index);
// Textures in the list; 0 without a list.
int TVX_GetTextureCount();
// Deletes every texture (and its texture object) and the list itself.
void TVX_GL_CleanupTextures();
// Deletes every listed texture's object (unless external), so each uploads
// again at its next Set.
void TVX_GL_UnbindAllTextures();
// Writes "Unused textures....", then the name of every listed texture that
// was never set, one per line. False when the file cannot be written or
// there is no list.
bool TVX_GL_ReportUnusedTextures(const char* path);

// --- Start-up loading of the interface graphics ---
// The archive is "Graphics.dat" in the installation's "Data" folder, the
// folder whose "anchor.dat" start-up found.
//   The path to open under `installFolder` (with a trailing '/').
std::string Tarvix_GetGraphicsArchivePath(const std::string& installFolder);
// Registers every picture of the archive under its entry name without
// extension (creating the list when there is none). Pictures are decoded in
// memory, BMP and JPEG ones by the program's own decoders (core/formats),
// the others in any format the toolkit reads; a picture with transparency
// keeps its alpha. An entry that is no picture, or a damaged one, adds
// nothing (a texture of its name stays as it was) and gets a warning line:
// "<entry> in <archive> is not a picture", or "<entry> in <archive> is
// damaged: <cause>" for a BMP or JPEG file its decoder refuses (a JPEG cut
// short, for one). False, after the error box "Cannot open the file %s",
// when the archive cannot be opened, and false, after language text 953
// with the installation folder, when the archive holds no "BrushTileTool";
// the caller then ends the program. Main thread.
bool Tarvix_LoadTextures(const std::string& installFolder);
// The same for the installation folder found at start-up (OS.GetMainPath()).
bool Tarvix_LoadTextures();
