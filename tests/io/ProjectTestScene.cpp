/*
 * Builds a small scene through the application's managers, reduces the running application's scene
 * to text, and checks that saving and loading keeps both the scene and the file bytes. SceneDigest
 * takes everything from the global App, so the fixture being examined must be alive when it is
 * called, and the text reflects whatever that application holds then. Bulk data goes in as hashes,
 * while names and settings stay readable, so a failed comparison shows which item differs. The
 * round trip ties these together: build, refresh, digest, save, then load in a second application,
 * digest and save again.
 */
#include "io/ProjectTestScene.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "app/TVX_Hub.h"
#include "app/TVX_ManagerTreeRefresh.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "mesh/TKZMGroup2.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"
#include "support/TempFolder.h"
#include "support/TestHash.h"

namespace {

// Lower-case hexadecimal without leading zeros or a prefix.
std::string Hex(uint64_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Hashes the raw bytes of `count` elements, so floats compare bit by bit: 0.0f and -0.0f give
// different text. A null pointer gives "null", which keeps a missing array apart from an empty
// one.
template <class T>
std::string HashOf(const T* data, size_t count)
{
    return data ? Hex(Fnv1a(data, count * sizeof(T))) : "null";
}

// Follows the channel's map ID to its binding and from there to the map source; "-" stands for a
// break at either step. The name is printed instead of the ID, so the digest does not depend on ID
// values.
std::string MapName(TKZMMaterialChannel* channel)
{
    TKZMMaterialMap* binding = GetThingyFromID<TKZMMaterialMap>(channel->GetMapID());
    TKZMMaterialMapSource* source = binding ? binding->GetMapSource() : nullptr;
    return source ? source->GetName() : "-";
}

// The mask is hashed as one element per pixel, and only while the map reports it valid; otherwise
// "none" is printed.
void DigestMap(std::ostringstream& out, TKZMMaterialMapSource* map, const char* indent)
{
    // A map with paint layers shows their composite, made afresh.
    map->InvalidateResolvedMap();
    const unsigned char* pixels = map->GetResolvedPixels();
    out << indent << "map " << map->GetName() << " " << map->GetWidth() << "x" << map->GetHeight() << " "
        << map->GetBytesPerPixel() << " pixels " << HashOf(pixels, map->GetByteCount()) << " mask "
        << (map->IsAlphaMaskValid() ? HashOf(map->GetAlphaMaskPixels(), size_t(map->GetWidth()) * map->GetHeight())
                                    : "none")
        << "\n";
}

}  // namespace

// Viewport 0 becomes "Main", the others "Aux 1" to "Aux 3".
ProjectFixture::ProjectFixture()
{
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = Viewports()->GetViewport(i);
        viewport->ViewportIndex = i;
        if (i == 0)
            viewport->SetName("%s", "Main");
        else
            viewport->SetName("Aux %d", i);
    }
}

std::string SceneDigest()
{
    std::ostringstream out;
    TVX_WorkerManager* hub = App->GetWorkerManager();
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        out << "object " << object->GetName() << " current " << (hub->ObjectManager()->GetCurrentObject() == object)
            << " v " << mesh->GetVertexCount() << " " << HashOf(mesh->baseVertices.data, mesh->GetVertexCount() * 3)
            << " vt " << HashOf(mesh->textureVertices.data, mesh->GetTVertexCount() * 2) << " p "
            << mesh->GetPolygonCount();
        // Each call is seeded with the previous result, so the order of polygons and of their
        // corners counts. Members are hashed one by one, which limits the hash to the values named
        // here.
        uint64_t polygons = kFnv1aStart;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            polygons = Fnv1a(&polygon.count, sizeof polygon.count, polygons);
            polygons = Fnv1a(&polygon.displayGroupFlags, sizeof polygon.displayGroupFlags, polygons);
            polygons = Fnv1a(&polygon.material, sizeof polygon.material, polygons);
            for (int k = 0; k < polygon.count; ++k) {
                polygons = Fnv1a(&polygon.points[k].v, sizeof(int32_t), polygons);
                polygons = Fnv1a(&polygon.points[k].vt, sizeof(int32_t), polygons);
            }
        }
        out << " " << Hex(polygons) << "\n";
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh)) {
            out << "  material " << material->GetName();
            for (TKZMMaterialChannel* channel : material->Channels().items)
                out << " " << channel->GetName() << "=" << MapName(channel);
            out << "\n";
        }
        for (TVX_Queue<TVX_Morph*> queue = mesh->GetMorphTree()->GetItemQueue<TVX_Morph*>(0); !queue.IsEmpty();
             queue++) {
            // The expanded array is read between BeginUsingMorph and EndUsingMorph, and each begin
            // needs its end before the queue moves on. Selections below follow the same pattern
            // with one value per vertex instead of three.
            TVX_Morph* morph = queue.Front();
            mesh->BeginUsingMorph(morph);
            out << "  morph " << morph->GetName() << " " << HashOf(morph->GetPointerToExpandedArray(), morph->GetVCount() * 3)
                << "\n";
            mesh->EndUsingMorph(morph);
        }
        for (TVX_Queue<TVX_Selection*> queue = mesh->GetSelectionTree()->GetItemQueue<TVX_Selection*>(0);
             !queue.IsEmpty(); queue++) {
            TVX_Selection* selection = queue.Front();
            mesh->BeginUsingSelection(selection);
            out << "  selection " << selection->GetName() << " "
                << HashOf(selection->GetPointerToExpandedArray(), selection->GetVCount()) << "\n";
            mesh->EndUsingSelection(selection);
        }
    }
    for (int g = 0; g < 32; ++g) {
        TVX_Layer* group = hub->LayerManager()->GetDisplayGroup(g);
        // Disabled groups give no line. The slot number is printed, so a group that moves to
        // another slot changes the digest.
        if (!group->IsEnabled()) continue;
        out << "group " << g << " " << group->GetName() << " flags " << group->flags << " locked "
            << int(group->Locked) << " colour " << group->Color[0] << "," << group->Color[1] << "," << group->Color[2]
            << "\n";
    }
    TVX_MapManager* maps = hub->MapManager();
    for (TKZMMaterialMapSource* map : maps->GetMapList().items) {
        TVX_TreeGroup* holder = TVX_UtilityManager::FindGroupWhichContainsID(maps->GetMapTree(), map->GetID());
        out << "in " << (holder ? holder->GetName() : "?") << "\n";
        DigestMap(out, map, "");
        // The layer group is walked for each map, and a layer for which the map returns no image
        // is skipped. The layers' own settings are printed once, in the loop after this one.
        for (TVX_Thingy* item : maps->GetMapLayerGroup()->Items().items)
            if (auto* layer = dynamic_cast<TVX_MapLayer*>(item))
                if (TKZMMaterialMapSource* image = map->GetMapLayer(layer, false)) DigestMap(out, image, "  layer ");
    }
    for (TVX_Thingy* item : maps->GetMapLayerGroup()->Items().items)
        if (auto* layer = dynamic_cast<TVX_MapLayer*>(item))
            out << "paint layer " << layer->GetName() << " blend " << layer->GetCurrentBlendType() << " strength "
                << layer->GetStrength() << " locked " << layer->IsLocked() << " hidden " << layer->IsHidden() << "\n";
    for (TVX_Queue<TVX_MorphUnion*> queue = hub->MorphManager()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
         !queue.IsEmpty(); queue++)
        out << "morph union " << queue.Front()->GetName() << "\n";
    for (TVX_Queue<TVX_SelectionUnion*> queue =
             hub->SelectionManager()->GetSelectionPresets()->GetItemQueue<TVX_SelectionUnion*>(0);
         !queue.IsEmpty(); queue++)
        out << "selection union " << queue.Front()->GetName() << "\n";
    return out.str();
}

// A grid of 4 x 3 quads has 5 x 4 = 20 vertices and 12 polygons, so the vertex and polygon numbers
// used below are all in range.
void BuildSmallScene(ProjectFixture& fixture)
{
    TVX_Object* object = fixture.AddObject("Grid");
    TVX_Mesh* mesh = object->GetMesh();
    BuildGridMesh(*mesh, 4, 3);
    fixture.Objects()->SetCurrentObject(object);

    TVX_Morph* lift = mesh->CreateMorph(mesh->GetMorphTree());
    lift->SetName("%s", "Lift");
    lift->GetVertex(3)[2] = 0.25f;
    lift->GetVertex(7)[0] = -0.5f;
    TVX_Morph* twist = mesh->CreateMorph(mesh->GetMorphTree());
    twist->SetName("%s", "Twist");
    // One third has no exact binary value, so a save that rounded it would change the morph's
    // hash.
    twist->GetVertex(0)[1] = 1.0f / 3.0f;

    TVX_Selection* selection = mesh->CreateSelection(0);
    selection->SetName("%s", "Front");
    selection->SetVSelect(1, 1.0f);
    // A partial weight, so reducing selections to on or off would show.
    selection->SetVSelect(2, 0.5f);

    for (int p = 0; p < 3; ++p) mesh->GetPolygon(p).displayGroupFlags |= 1u;  // group 1
    TVX_Layer* group = fixture.Layers()->GetDisplayGroup(1);
    group->Enable();
    group->SetName("%s", "Chin");
    group->Color[0] = 0.25f;

    mesh->materials = std::make_unique<TKZMMaterialList>();
    auto* material = new TKZMMaterial;
    material->SetName("%s", "Skin");
    mesh->materials->AddItem(material);
    TVX_MapManager* maps = fixture.Hub()->MapManager();
    TKZMMaterialMapSource* colour = maps->CreateMapSource();
    colour->SetName("%s", "Skin.png");
    // The dimensions come before the pixels are fetched, since the loop below fills 16 * 8 * 3 =
    // 384 bytes. Its values wrap at 256: i = 37 gives 259, stored as 3.
    colour->SetDimensions(16, 8, 3);
    unsigned char* pixels = colour->GetPixels();
    for (int i = 0; i < 16 * 8 * 3; ++i) pixels[i] = static_cast<unsigned char>(i * 7);
    maps->AssignMapToMaterialChannel(mesh, colour, material, "Color");

    TVX_TreeGroup* folder = new TVX_TreeGroup;
    folder->SetName("%s", "Details");
    maps->GetMapTree()->LinkChild(folder);
    TKZMMaterialMapSource* bump = maps->CreateMapSource();
    // Cleared from the map tree itself before the folder takes it, so one group holds the map and
    // its "in" line in the digest reads "Details".
    maps->GetMapTree()->ClearItem(bump);
    folder->AddItem(bump);
    bump->SetName("%s", "Pores.png");
    bump->SetDimensions(4, 4, 3);
    // Runs from 200 down to 153 without wrapping, a pattern unlike the colour map's.
    for (int i = 0; i < 4 * 4 * 3; ++i) bump->GetPixels()[i] = static_cast<unsigned char>(200 - i);
    maps->AssignMapToMaterialChannel(mesh, bump, material, "Bump");

    TVX_LayerDefinition* base = maps->GetMapLayerGroup()->CreateNewLayer();
    base->SetName("%s", "Base");
    TVX_LayerDefinition* paint = maps->GetMapLayerGroup()->CreateNewLayer();
    paint->SetName("%s", "Freckles");
    paint->SetCurrentBlendType(3);
    maps->GetMapLayerGroup()->SetCurrentLayer(paint);
    TKZMMaterialMapSource* image = colour->GetMapLayer(paint, true);
    image->GetPixels()[5] = 99;
    // Called after the layer's pixel is written, so the managers hear of the finished change.
    maps->OnMapLayerChanged();
    // As an import leaves it; the second pass takes the current morph union
    // the first one chose, as loading does.
    fixture.IO()->SetupAfterLoad();
    fixture.IO()->AfterLoadOrNewProject();
    fixture.IO()->SetupAfterLoad();
}

// Binary mode keeps line ends untranslated. An empty file and an unreadable one both give "", so
// callers must check for emptiness themselves.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each application lives in its own block and is gone before the next is built, so the second can
// get the scene only from the file.
void ExpectProjectRoundTrip(const std::function<void(ProjectFixture&, TempFolder&)>& build)
{
    TempFolder files;
    const std::string first = files.Root() + "first.tarvix", second = files.Root() + "second.tarvix";
    std::string digest;
    {
        ProjectFixture app;
        build(app, files);
        // A fatal assertion inside `build` leaves only `build`, so the failure has to be checked
        // here to stop the test.
        if (::testing::Test::HasFatalFailure()) return;
        // What the import's click ends with: the interface refresh, which
        // makes the unions of new morphs and selections.
        TVX_PrepareManagerTreeRefresh();
        // Taken before the save, so the expected text describes the scene as built.
        digest = SceneDigest();
        ASSERT_TRUE(app.IO()->SaveProject_v2(first.c_str(), true));
    }
    {
        ProjectFixture app;
        ASSERT_TRUE(app.IO()->LoadProjectFromFile(first.c_str()));
        EXPECT_EQ(SceneDigest(), digest);
        ASSERT_TRUE(app.IO()->SaveProject_v2(second.c_str(), true));
    }
    const std::string bytes = ReadBytes(first);
    // Two unreadable files would compare equal as "", hence this check first.
    EXPECT_FALSE(bytes.empty());
    // Comparing inside EXPECT_TRUE keeps the files' binary contents out of the failure message.
    EXPECT_TRUE(bytes == ReadBytes(second));
}
