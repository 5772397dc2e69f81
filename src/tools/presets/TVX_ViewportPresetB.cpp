/*
 * Moves the state of the viewport manager into a preset and back, and the preset to and from text.
 * Get and Set work on the live viewports, while saving and loading touch just the fields and
 * records held here. A record's place in the array ties it to its viewport; its name "Viewport i"
 * ties it to its block in the file, which is why the names are renewed around these steps.
 */
#include "tools/presets/TVX_ViewportPresetB.h"

#include <cstdio>
#include <string>

#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "render/TVX_ViewportManager.h"

void TVX_ViewportPresetB::NameRecords()
{
    for (int i = 0; i < 4; ++i) records[i].SetName("Viewport %d", i);
}

void TVX_ViewportPresetB::Get()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    specialDisplayMode = viewports->GetSpecialDisplayMode();
    viewportConfiguration = viewports->Configuration();
    for (int i = 0; i < 4; ++i) records[i].GetFromViewport(viewports->Viewport(i));
    NameRecords();
}

void TVX_ViewportPresetB::Set()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    viewports->SetSpecialDisplayMode(specialDisplayMode);
    viewports->SetConfiguration(static_cast<eViewportConfig>(viewportConfiguration));
    for (int i = 0; i < 4; ++i) records[i].PutToViewport(viewports->Viewport(i), true);
    NameRecords();
    viewports->OnFinishedNavigating(true);
}

bool TVX_ViewportPresetB::SaveToStream_Text(FILE* file, bool withBlock)
{
    TStartTextFileBlock block("ViewportPreset", GetName(), file, withBlock);
    // The reader finds each record by its header "Viewport i", which is the record's name.
    NameRecords();
    bool written = SaveBasicStuff_Text(file);
    TVX_WriteKeyInt(file, "specialDisplayMode", specialDisplayMode);
    TVX_WriteKeyInt(file, "viewportConfiguration", viewportConfiguration);
    // The call stands before the &&, so the remaining records are still written after one has
    // failed.
    for (TVX_ViewportPresetData& record : records) written = record.SaveToStream_Text(file, true) && written;
    return written && !ferror(file);
}

bool TVX_ViewportPresetB::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    // A null key becomes an empty text, which matches no key below and ends in false.
    const std::string k = key ? key : "";
    if (k == "specialDisplayMode") {
        specialDisplayMode = TVX_TextToInt(value);
        return true;
    }
    if (k == "viewportConfiguration") {
        viewportConfiguration = TVX_TextToInt(value);
        return true;
    }
    if (KZMstrcmpi(k.c_str(), "ViewportPresetData") != 0) return false;
    int index = -1;
    // The bounds keep the index inside records: "Viewport 3" is taken, "Viewport 4" is refused.
    if (!value || sscanf(value, "Viewport %d", &index) != 1 || index < 0 || index > 3) return false;
    if (!MayReadNestedBlock(file)) return true;
    records[index].LoadFromStream_Text(file);
    // A "Name" line in the block must not rename the record away from its place.
    records[index].SetName("Viewport %d", index);
    return true;
}
