/*
 * Resets a set of display options to fixed defaults and copies chosen options between sets.
 */
#include "render/TVX_Layer.h"

void TVX_Layer::Init()
{
    flags = TVX_Layer_DefaultFlags;
    Locked = 0;
    Color[0] = 0.7f;
    Color[1] = 0.7f;
    Color[2] = 0.8f;
    IsMainViewportLayer = 0;
    IsSystemGroup = 0;
    DisplayGroupNumber = 0;
}

void TVX_Layer::Copy(const TVX_Layer* source)
{
    if (!source || source == this) return;
    flags = source->flags;
    Locked = source->Locked;
    for (int i = 0; i < 3; ++i) Color[i] = source->Color[i];
    // Passed as an argument, so a percent sign in the name is not read as a format.
    SetName("%s", source->GetName());
    SetEnabled(source->IsEnabled());
}
