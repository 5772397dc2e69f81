/*
 * Maps a class name to a newly allocated tool by exact, case-sensitive comparison.
 */
#include "transfer/TVX_TransferTools.h"

#include <cstring>

#include "transfer/TVX_PaintWizard.h"
#include "transfer/TVX_TextureTransferBrush.h"
#include "transfer/TVX_WeldVertices.h"

TVX_Tool* TVX_CreateTransferTool(const char* className)
{
    // Tested first because strcmp must not be given a null pointer.
    if (!className) return nullptr;
    if (std::strcmp(className, "TVX_WeldVertices") == 0) return new TVX_WeldVertices;
    if (std::strcmp(className, "TVX_PaintWizard") == 0) return new TVX_PaintWizard;
    if (std::strcmp(className, "TVX_TextureTransferBrush") == 0) return new TVX_TextureTransferBrush;
    // Null tells the caller that the name belongs elsewhere.
    return nullptr;
}
