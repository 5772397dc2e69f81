/*
 * Sets up texture maps for painting on the objects of the queue, with an optional automatic UV
 * layout, and can draw the layout over the viewport. Execute handles a button press and Replay a
 * recorded description; both reset the run's state, set targetMesh and call PerformWizardry. That
 * step allocates the maps first, then lays out or marks materials, and only then fills the maps
 * and assigns them to the materials whose flagByte is set. BeginChange opens one undo step per
 * run, and the layouts kept in keptLayouts let OnUndo swap texture coordinates back and forth.
 */
#include "transfer/TVX_PaintWizard.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "transfer/TVX_AutoUVMap.h"

namespace paint_wizard {

// A polygon counts as selected for the material marks (without automatic mapping) above this weight.
constexpr float kSelectedWeight = 0.299f;

// The maps a run can make, in the order it makes them.
struct Channel {
    const char* name;    // the material channel
    const char* wanted;  // the wanted map name
    float colour[3];     // the starting colour
};
// PerformWizardry pairs its wanted flags with this table by index and singles out entries 0
// (colour) and 2 (transparency), so the order here and there must change together.
constexpr Channel kChannels[] = {
    {"Color", "Color.PNG", {1, 1, 1}},           {"Bump", "Bump.PNG", {0.5f, 0.5f, 0.5f}},
    {"Transparency", "Transparency.PNG", {1, 1, 1}}, {"Displacement", "Displacement.PNG", {0.5f, 0.5f, 0.5f}},
    {"Specular", "Specular.PNG", {0, 0, 0}},     {"Ambient", "Ambient.PNG", {0, 0, 0}},
};

const char* Text(int id) { return Lang.GetText(id); }

// True when the mesh has a visible polygon, and one that is neither hidden nor locked.
bool HasWorkablePolygon(const TVX_Mesh& mesh)
{
    // One polygon that is neither locked nor hidden is enough; a mesh without polygons gives
    // false.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (!mesh.IsPolyLockedOrHidden(p)) return true;
    return false;
}

// Without automatic mapping: a material gets maps when one of its polygons
// is selected and none is hidden, locked or unselected. Polygons without a
// material of the list mark nothing.
int MarkMaterialsBySelection(TVX_Mesh& mesh)
{
    const int count = mesh.GetMaterialCount();
    // The two marks are gathered separately because a single bad polygon rules a material out
    // wherever it comes in the list. With polygons of weights 1.0 and 0.0 on one material both
    // marks are set, and the material gets no maps.
    std::vector<uint8_t> selected(size_t(count), 0), excluded(size_t(count), 0);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int m = mesh.vGetPolyM(p);
        if (m < 0 || m >= count) continue;
        // The negated comparison also excludes a weight that is no number, and one of exactly
        // 0.299.
        if (mesh.IsPolyLockedOrHidden(p) || !(mesh.GetResolvedPSelect(p) > kSelectedWeight))
            excluded[size_t(m)] = 1;
        else
            selected[size_t(m)] = 1;
    }
    int marked = 0;
    for (int m = 0; m < count; ++m) {
        const bool on = selected[size_t(m)] && !excluded[size_t(m)];
        // The flag is written for unmarked materials as well, which clears marks left by an
        // earlier run.
        if (TKZMMaterial* material = mesh.GetMaterial(m)) material->flagByte = on;
        marked += on;
    }
    return marked;
}

int MarkedMaterials(const TVX_Mesh& mesh)
{
    int marked = 0;
    for (int m = 0; m < mesh.GetMaterialCount(); ++m)
        if (TKZMMaterial* material = mesh.GetMaterial(m)) marked += material->flagByte;
    return marked;
}

// The maps of one run, made before the object changes; the ones not kept
// are taken out of the map tree and deleted.
struct NewMaps {
    TVX_MapManager* manager = nullptr;
    std::vector<std::pair<const Channel*, TKZMMaterialMapSource*>> maps;

    // Each early return of PerformWizardry relies on this destructor: unless Keep was called, the
    // maps made so far are removed again.
    ~NewMaps() { Discard(); }
    void Discard()
    {
        for (auto& [channel, source] : maps) {
            uint32_t group = 0;
            int32_t position = 0;
            // A map leaves the tree before it is deleted, so the tree holds no pointer to freed
            // memory. The group and position it reports are not needed here.
            if (manager) manager->TakeMapOutOfTree(source, group, position);
            delete source;
        }
        maps.clear();
    }
    // Forgets the pointers without deleting, which leaves the maps to the map tree; call it only
    // once the maps are assigned.
    void Keep() { maps.clear(); }
};

}  // namespace paint_wizard

TVX_PaintWizard::TVX_PaintWizard()
    : width(static_cast<float>(KZMDefaultTextureSize)),
      height(static_cast<float>(KZMDefaultTextureSize)),
      mapWidth(KZMDefaultTextureSize),
      mapHeight(KZMDefaultTextureSize)
{
    iconImage = TVX_GL_GetTextureFromList("PaintWizard");
    // Replay finds the tool by this same text, so the name here and the lookup there must stay
    // alike.
    SetName("%s", paint_wizard::Text(910));
    SetHint("%s", paint_wizard::Text(911));
}

TVX_PaintWizard::~TVX_PaintWizard() = default;

void TVX_PaintWizard::UpdateParameters()
{
    using paint_wizard::Text;
    auto label = [](const char* channel) { return TVX_Application::GetTruncatedDisplayNameForChannel(channel); };
    // The strings are held in locals so that their c_str() pointers stay valid through both
    // triplet calls.
    const std::string color = label("Color"), bump = label("Bump"), transparency = label("Transparency");
    const std::string displacement = label("Displacement"), ambient = label("Ambient"), specular = label("Specular");
    AddParameterSeparator(Text(1044));
    AddBoolParameterTriplet(nullptr, nullptr, color.c_str(), Text(919), &colorMap, bump.c_str(), Text(921), &bumpMap,
                            transparency.c_str(), Text(923), &transparencyMap);
    AddBoolParameterTriplet(nullptr, nullptr, displacement.c_str(), Text(925), &displacementMap, ambient.c_str(),
                            Text(929), &ambientMap, specular.c_str(), Text(927), &specularMap);
    const float largest = static_cast<float>(TVX_MAX_TEXTURE_SIZE);
    AddFloatParameter(Text(913), Text(914), &width, 2.0f, largest);
    AddFloatParameter(Text(915), Text(916), &height, 2.0f, largest);
    AddParameterSeparator(Text(1227));
    AddBoolParameter(Text(1228), Text(1229), &autoUV);
    AddPercentParameter(Text(803), Text(804), &QualityForUVMap, 0.0f, 1.0f);
    AddPercentParameter(Text(805), Text(806), &SelectionMagnifierForUVMap, 0.1f, 10.0f);
    AddParameterSeparator(Text(1230));
    AddBoolParameter(Text(1231), Text(1232), &clearMaps);
    AddBoolParameter(Text(1233), Text(1234), &makeGrid);
    AddBoolParameter(Text(1235), Text(1236), &displayUV);
    AddParameterSeparator();
    AddButtonParameter(Text(908), Text(909), CommandCB, 1);
}

TVX_PaintWizardParameterDescription::TVX_PaintWizardParameterDescription() { SetName("%s", paint_wizard::Text(910)); }

bool TVX_PaintWizard::CommandCB(KZMEvent* event)
{
    // Command 2 carries the ID of a recorded description, command 1 that of the pressed button.
    // Other commands are accepted without doing anything, and command 2 leaves through the next
    // line once it has been replayed.
    if (event && event->GetCommand() == 2) Replay(event->GetOwnerID());
    if (!event || event->GetCommand() != 1) return true;
    auto* button = GetThingyFromID<TVX_Parameter>(event->GetOwnerID());
    // The button's owner need not be this kind of tool; the cast then gives null and the command
    // is refused.
    auto* tool = button ? dynamic_cast<TVX_PaintWizard*>(button->owner) : nullptr;
    if (!tool) return false;
    return tool->Execute();
}

bool TVX_PaintWizard::Execute()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr;
    if (!objects) return false;
    TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0);
    // An empty queue skips the question and ends in the warning for nothing processed.
    if (!queue.IsEmpty() && !OS.MessageOkCancel("%s", paint_wizard::Text(1708))) return false;
    // These three describe one run and must be reset before the first mesh; a changeBegun left
    // true would keep BeginChange from opening an undo step.
    setUpCount = 0;
    changeBegun = false;
    packingFailed = false;
    int processed = 0;
    bool stopped = false;
    for (; !queue.IsEmpty() && !stopped; queue++) {
        TVX_Object* object = queue.Front();
        OS.DoProgress();
        if (object->IsReadOnly()) {
            OS.WarningMessage(paint_wizard::Text(1040), object->GetName());
            continue;
        }
        TVX_Mesh* mesh = object->GetMesh();
        // Objects passed over here do not count as processed, so a queue of nothing but these
        // gives the warning after the loop, not the completion message.
        if (!mesh || !paint_wizard::HasWorkablePolygon(*mesh)) continue;
        targetMesh = mesh;
        // PerformWizardry returns false only when the map size or the memory is refused, and has
        // then shown its own warning. A mesh without marked materials returns true, and the loop
        // goes on to the next object.
        stopped = !PerformWizardry();
        ++processed;
    }
    targetMesh = nullptr;
    OS.NotInProgress();
    if (stopped) return true;
    if (processed == 0) {
        OS.WarningMessageNoRepeat("%s", paint_wizard::Text(1260));
        return true;
    }
    // Objects were processed but no material was marked in any of them. A failed packing
    // suppresses this warning as well as the completion message.
    if (setUpCount == 0) {
        if (!packingFailed) OS.WarningMessage("%s", paint_wizard::Text(1261));
        return true;
    }
    // "Complete" only when every layout was made without overlap.
    if (!packingFailed) OS.PrintMessage("%s", paint_wizard::Text(930));
    objects->OnShapeChanged(true, true, true);
    if (TVX_MapManager* maps = hub->MapManager()) maps->OnMapTopologyChanged();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12017);
    return true;
}

void TVX_PaintWizard::Replay(uint32_t descriptionID)
{
    auto* description = GetThingyFromID<TVX_PaintWizardParameterDescription>(descriptionID);
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ToolManager* tools = hub ? hub->ToolManager() : nullptr;
    auto* tool = tools ? dynamic_cast<TVX_PaintWizard*>(tools->GetToolByName(paint_wizard::Text(910))) : nullptr;
    if (!description || !tool) return;
    // The description's values overwrite the tool's own settings and stay there after the replay,
    // even when the mesh is no longer found.
    tool->autoUV = description->autoUV;
    tool->clearMaps = description->clearMaps;
    tool->colorMap = description->colorMap;
    tool->bumpMap = description->bumpMap;
    tool->transparencyMap = description->transparencyMap;
    tool->displacementMap = description->displacementMap;
    tool->specularMap = description->specularMap;
    tool->ambientMap = description->ambientMap;
    tool->makeGrid = description->makeGrid;
    tool->width = static_cast<float>(description->mapWidth);
    tool->height = static_cast<float>(description->mapHeight);
    auto* mesh = GetThingyFromID<TVX_Mesh>(description->meshID);
    if (!mesh) return;
    const auto selection = static_cast<eSelectionType>(description->applicationValue);
    // The selection type is restored before the work, and set only when it differs from the
    // current one.
    if (App && App->GetSelectionType() != selection) App->SetSelectionType(selection);
    tool->setUpCount = 0;
    tool->changeBegun = false;
    tool->packingFailed = false;
    tool->targetMesh = mesh;
    tool->PerformWizardry();
    tool->targetMesh = nullptr;
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12017);
}

void TVX_PaintWizard::BeginChange()
{
    if (changeBegun) return;
    // Set before the manager is looked up, so later calls in the run return at once. Without this
    // guard a second mesh would empty the stacks again and lose the undo records of the first.
    changeBegun = true;
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    if (!undo) return;
    undo->EmptyUndoStack();
    undo->EmptyRedoStack();
    undo->SetupCurrentUndo(this, TVX_Undo_Header, 0, paint_wizard::Text(910), true);
}

bool TVX_PaintWizard::PerformWizardry()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_Mesh* mesh = targetMesh;
    if (!hub || !mesh) return true;
    TVX_Object* object = mesh->GetOwnerObject();
    // The sizes come from the parameters or from a replayed description: a
    // side that does not round to a texel count a map can have makes no map,
    // and would leave the automatic layout no margin around its charts.
    const float largest = static_cast<float>(TVX_MAX_TEXTURE_SIZE);
    // The test is written as a negated acceptance so that a side that is no number fails it too.
    // The limits match the rounding below: 0.5 gives floor(1.0) = 1, while 0.49 would give 0, and
    // a side just under largest + 0.5 still rounds to largest.
    if (!(width >= 0.5f && width < largest + 0.5f && height >= 0.5f && height < largest + 0.5f)) {
        OS.WarningMessage("Maps of %g x %g texels cannot be made: each side must be from 1 to %d texels. \"%s\" was "
                          "left as it was.",
                          static_cast<double>(width), static_cast<double>(height), TVX_MAX_TEXTURE_SIZE,
                          object ? object->GetName() : "");
        return false;
    }
    if (TVX_ViewportManager* viewports = hub->ViewportManager()) viewports->SetSpecialDisplayMode(0);
    mapWidth = static_cast<int>(std::floor(width + 0.5f));
    mapHeight = static_cast<int>(std::floor(height + 0.5f));
    TVX_MapManager* mapManager = hub->MapManager();
    TVX_UndoManager* undo = hub->UndoManager();

    // The maps first, each allocation checked: none may fail once the object has changed.
    paint_wizard::NewMaps made;
    made.manager = mapManager;
    // Same order as kChannels, since index i selects both the flag and the table entry.
    const bool wanted[6] = {colorMap, bumpMap, transparencyMap, displacementMap, specularMap, ambientMap};
    for (int i = 0; i < 6 && mapManager; ++i) {
        if (!wanted[i]) continue;
        TKZMMaterialMapSource* source = mapManager->CreateMapSource();
        if (!source) continue;
        // Recorded before the allocation is checked, so a map that fails below is also taken out
        // and deleted by the destructor of made.
        made.maps.push_back({&paint_wizard::kChannels[i], source});
        TKZMMaterialMapSource* layer = nullptr;
        // Three bytes per texel, the layout DrawColorGrid writes.
        bool ok = source->SetDimensions(mapWidth, mapHeight, 3) && source->GetPixels();
        if (ok) {
            layer = source->GetFirstLayerMap(true);
            // A layer that is absent or is the source itself needs no check of its own; a separate
            // layer has its own pixels, which must exist before the fills further down.
            ok = !layer || layer == source || (layer->GetPixels() != nullptr);
        }
        if (!ok) {
            OS.WarningMessage("A %d x %d map for the channel \"%s\" could not be made (not enough memory). "
                              "\"%s\" was left as it was.",
                              mapWidth, mapHeight, paint_wizard::kChannels[i].name, object ? object->GetName() : "");
            return false;
        }
    }

    if (autoUV) {
        const int savedWidth = MinimumWidthForAutoUVMap, savedHeight = MinimumHeightForAutoUVMap;
        // The automatic layout works with the size of the maps being made; the previous minimums
        // are put back right after the call, whatever its result.
        MinimumWidthForAutoUVMap = mapWidth;
        MinimumHeightForAutoUVMap = mapHeight;
        // Taken before the mapping, because afterwards the old coordinates are gone; it is kept
        // for undo only when the mapping succeeded.
        TVX_TextureLayout before = TVX_TextureLayout::Take(*mesh);
        // BeginChange is handed over as a callback so that the undo step can be opened from within
        // the mapping. The direct call further down then does nothing.
        const TVX_AutoUVResult result = TestAutoUVMap(mesh, [&] { BeginChange(); });
        MinimumWidthForAutoUVMap = savedWidth;
        MinimumHeightForAutoUVMap = savedHeight;
        if (result == TVX_AutoUVResult::Mapped) keptLayouts[mesh->GetID()] = std::move(before);
        if (result == TVX_AutoUVResult::PackingFailed) packingFailed = true;
        if (mesh->GetSubD_MaxLevel()) {
            mesh->DestroyAllSubDs();
            OS.PrintMessage("%s", paint_wizard::Text(1656));
        }
    } else {
        paint_wizard::MarkMaterialsBySelection(*mesh);
    }
    OS.DoProgress();
    // With automatic mapping the flags are counted as TestAutoUVMap left them, otherwise as the
    // selection set them. Without a marked material the new maps would have no user, and returning
    // here discards them.
    if (paint_wizard::MarkedMaterials(*mesh) == 0) return true;
    ++setUpCount;
    OS.DoProgress();
    BeginChange();

    for (auto& [channel, source] : made.maps) {
        AssignUniqueNameToMap(source, channel->wanted);
        std::copy(channel->colour, channel->colour + 3, source->defaultColor);
        // The entries point into kChannels, so comparing addresses identifies the channel without
        // comparing names.
        if (channel == &paint_wizard::kChannels[0]) {
            source->ClearToColor(channel->colour);
            if (makeGrid) {
                TKZMMaterialMapSource* layer = source->GetFirstLayerMap(true);
                if (!layer) layer = source;
                layer->GetAlphaMask().ClearToValue(255);
                if (unsigned char* pixels = layer->GetPixels()) DrawColorGrid(pixels, mapWidth, mapHeight);
                // DrawColorGrid writes raw bytes past the map's own methods, so the map has to be
                // told of the change.
                layer->OnWholeMapChanged();
            }
        } else {
            OS.DoProgress();
            TKZMMaterialMapSource* layer = source->GetFirstLayerMap(true);
            if (!layer) layer = source;
            layer->GetAlphaMask().ClearToValue(255);
            layer->ClearToColor(channel->colour);
        }
        if (undo) undo->SetupUndoForMapCreation(source, true);
    }
    // The assignments are recorded before the loop below alters any map ID.
    if (undo && object) undo->SetupUndoForMapAssignments(object, paint_wizard::Text(910), true);
    for (int m = 0; m < mesh->GetMaterialCount(); ++m) {
        TKZMMaterial* material = mesh->GetMaterial(m);
        if (!material || !material->flagByte) continue;
        if (clearMaps)
            for (TKZMMaterialChannel* channel : material->Channels().items)
                if (channel) channel->SetMapID(0);
        for (auto& [channel, source] : made.maps) {
            TKZMMaterialChannel* target = material->GetChannelFromName(channel->name);
            // The manager is not tested here: without one no map was made, so this loop has no
            // entries.
            TKZMMaterialMap* map = mapManager->GetMapFromSource(mesh, source, true);
            if (!target || !map) continue;
            target->SetMapID(map->GetID());
            if (channel == &paint_wizard::kChannels[2]) target->strength = 1.0f;
        }
    }
    // From here on the maps are in use by the materials and must outlive this function.
    made.Keep();
    if (mapManager) mapManager->OnMapTopologyChanged();
    return true;
}

void TVX_PaintWizard::AssignUniqueNameToMap(TKZMMaterialMapSource* source, const char* wanted)
{
    std::string name;
    GetUniqueMapName(wanted, name);
    // The name goes through "%s" so that a percent sign in it is not read as a format.
    source->SetName("%s", name.c_str());
}

// Expects w * h texels of 3 bytes, row after row without padding. Red falls and green rises from
// left to right, blue rises with the row, so a texel's colour tells its place; darker lines, cells
// and single texels give a scale.
void TVX_PaintWizard::DrawColorGrid(unsigned char* pixels, int w, int h)
{
    for (int j = 0; j < h; ++j)
        for (int k = 0; k < w; ++k) {
            // Each value stays below 1, so the product with 255 always fits a byte.
            float c[3] = {float(w - 1 - k) / float(w), float(k) / float(w), float(j) / float(h)};
            // Lines every 64 texels halve the colour, on top of the shading by 8-texel cells and
            // by alternate texels.
            const bool line = k % 64 == 0 || j % 64 == 0;
            const bool oddCell = ((k / 8 + j / 8) & 1) != 0, oddParity = ((j + k) & 1) != 0;
            unsigned char* out = pixels + (size_t(j) * w + k) * 3;
            for (int a = 0; a < 3; ++a) {
                if (line) c[a] *= 0.5f;
                // An odd cell gives 0.8 or 0.64, an even one 1 or 0.8. At k = 8, j = 1 with w =
                // 1024 both cell and parity are odd: red is 1015 / 1024 * 0.64 = 0.634, stored as
                // 161.
                if (oddCell) {
                    c[a] *= 0.8f;
                    if (oddParity) c[a] *= 0.8f;
                } else if (!oddParity) {
                    c[a] *= 0.8f;
                }
                out[a] = static_cast<unsigned char>(c[a] * 255.0f);
            }
        }
}

void TVX_PaintWizard::OnUndo(TVX_Undo_Node*)
{
    // Undo and redo alternate, so swapping the kept layout with the mesh's
    // own serves both.
    for (auto& [id, layout] : keptLayouts) {
        auto* mesh = GetThingyFromID<TVX_Mesh>(id);
        if (!mesh) continue;
        // The current layout is taken before Put overwrites it. With A kept and B on the mesh,
        // undo puts A on the mesh and keeps B; redo then does the reverse. Meshes that no longer
        // exist are skipped.
        TVX_TextureLayout current = TVX_TextureLayout::Take(*mesh);
        layout.Put(*mesh);
        mesh->OnVTsChanged();
        layout = std::move(current);
    }
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_MapManager* maps = hub->MapManager()) maps->OnMapTopologyChanged();
}

bool TVX_PaintWizard::DoCallOnDraw(TVX_Viewport* viewport)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_ViewportManager* viewports = hub ? hub->ViewportManager() : nullptr;
    // The layout is drawn only in the current viewport and only while displayUV is on.
    return displayUV && viewports && viewport && viewports->CurrentViewport() == viewport;
}

void TVX_PaintWizard::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    if (!displayUV || !mesh) return;
    glClear(GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With both matrices at identity, vertices pass straight to clip space. The shift acts first,
    // then the scale: texture coordinate 0 lands at (0 - 0.5) * 1.7 = -0.85 and 1 at 0.85, which
    // leaves a border around the unit square.
    glScalef(1.7f, 1.7f, 0.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor4f(1, 1, 1, 0.8f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(1, 0), glVertex2f(1, 0);
    glTexCoord2f(1, 1), glVertex2f(1, 1);
    glTexCoord2f(0, 1), glVertex2f(0, 1);
    glEnd();
    glDisable(GL_BLEND);
    glColor3f(0, 0, 0);
    glBegin(GL_LINE_LOOP);
    glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(1, 1), glVertex2f(0, 1);
    glEnd();

    int selected = 0, visible = 0;
    std::vector<std::pair<TVX_Object*, TVX_Mesh*>> meshes = TVX_ObjectMeshes(0);
    for (auto& [object, each] : meshes) {
        selected += each->GetSelectedPolygonCount();
        for (int p = 0; p < each->GetPolygonCount(); ++p) visible += !each->IsPolyHidden(p);
    }
    // The counts span all the meshes together. With 20 of 500 visible polygons selected only
    // selected ones are drawn, so a mesh without any shows nothing; with 0 or 500 selected every
    // polygon that is not hidden is drawn.
    const bool partial = selected > 0 && selected < visible;
    glLineWidth(1.0f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    auto outline = [](TVX_Mesh& each, int p) {
        glBegin(GL_LINE_LOOP);
        for (int c = 0; c < each.vGetPolyN(p); ++c) {
            const int t = each.vGetPolyVT(p, c);
            // A corner without a valid texture vertex is dropped, and the outline closes over the
            // remaining ones.
            if (t < 0 || t >= each.GetTVertexCount()) continue;
            glVertex2fv(each.textureVertices.Element(t));
        }
        glEnd();
    };
    for (auto& [object, each] : meshes) {
        if (partial) {
            for (int p : each->GetSelectedPolygons())
                if (each->PolygonFlags(p) & TVX_Polygon_SelectedForDisplay) outline(*each, p);
        } else {
            for (int p = 0; p < each->GetPolygonCount(); ++p)
                if (!each->IsPolyHidden(p)) outline(*each, p);
        }
    }
    // The polygon mode persists in the GL context, so filled drawing is restored for whatever is
    // drawn next.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
