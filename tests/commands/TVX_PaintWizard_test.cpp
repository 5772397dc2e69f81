#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "commands/CommandTestScene.h"
#include "core/memory/KZMMemory.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolRegistry.h"
#include "transfer/TVX_AutoUVMap.h"
#include "transfer/TVX_PaintWizard.h"
#include "transfer/TVX_TransferTools.h"

namespace {

class PaintWizard : public CommandTest {
protected:
    void SetUp() override
    {
        TVX_AssignToolFactory(TVX_CreateTransferTool);
        CommandTest::SetUp();
        wizard = FindWizard();
        ASSERT_NE(wizard, nullptr);
        wizard->width = wizard->height = 64.0f;
    }
    TVX_PaintWizard* FindWizard() const
    {
        TVX_ToolList* list = Tools()->utilityTools;
        for (TVX_Tool* tool : list->items)
            if (auto* found = dynamic_cast<TVX_PaintWizard*>(tool)) return found;
        return nullptr;
    }
    // A grid object with every polygon selected.
    TVX_Mesh* AddSelectedGrid(const char* name)
    {
        TVX_Mesh* mesh = AddGridObject(name, 3, 2)->GetMesh();
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->SetPSelect(p, 1.0f);
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 1.0f);
        mesh->OnSelectionChanged();
        return mesh;
    }
    // Presses "Execute" and runs its queued event as the drain would.
    bool PressExecute()
    {
        wizard->RebuildParameters();
        TVX_Parameter* button = wizard->FindParameter("Execute");
        EXPECT_NE(button, nullptr);
        if (!button) return false;
        // As the drain runs the event that pressing the button queues.
        KZMEvent event(TVX_PaintWizard::CommandCB, button->GetID(), button->commandId);
        return TVX_PaintWizard::CommandCB(&event);
    }
    std::vector<std::string> MapNames() const
    {
        std::vector<std::string> names;
        for (TVX_Thingy* item : Hub()->MapManager()->GetMapTree()->Items().items)
            if (dynamic_cast<TKZMMaterialMapSource*>(item)) names.push_back(item->GetName());
        return names;
    }
    std::string BoundMapName(TVX_Mesh* mesh, const char* channelName) const
    {
        TKZMMaterialChannel* channel = mesh->GetMaterial(0)->GetChannelFromName(channelName);
        if (!channel || !channel->GetMapID()) return "";
        auto* map = GetThingyFromID<TKZMMaterialMap>(channel->GetMapID());
        return map && map->GetMapSource() ? map->GetMapSource()->GetName() : "?";
    }
    std::vector<float> UVs(const TVX_Mesh* mesh) const
    {
        return std::vector<float>(mesh->textureVertices.data, mesh->textureVertices.data + 2 * mesh->GetTVertexCount());
    }
    // An older undo step, to see whether a run empties the lists.
    void RecordOlderStep() { Hub()->UndoManager()->SetupUndoForTiling("Older", false); }
    int UndoCount() const
    {
        int n = 0;
        for (TVX_Undo_Node* r = Hub()->UndoManager()->GetUndoList(); r; r = r->next) ++n;
        return n;
    }
    bool HasUndoMessage(const char* text) const
    {
        for (TVX_Undo_Node* r = Hub()->UndoManager()->GetUndoList(); r; r = r->next)
            if (std::string(r->message) == text) return true;
        return false;
    }

    TVX_PaintWizard* wizard = nullptr;
};

// The parameter list as the tool panel builds it.
TEST_F(PaintWizard, ParameterListRows)
{
    wizard->RebuildParameters();
    const struct {
        int type;
        const char* name;
    } rows[] = {{TVX_Parameter_Separator, "Create and assign these maps...."},
                {TVX_Parameter_BoolTriplet, ""},
                {TVX_Parameter_BoolTriplet, ""},
                {TVX_Parameter_Float, "Width"},
                {TVX_Parameter_Float, "Height"},
                {TVX_Parameter_Separator, "UV Mapping"},
                {TVX_Parameter_Bool, "Auto-UV map"},
                {TVX_Parameter_Float, "Quality"},
                {TVX_Parameter_Float, "Selection Magnifier"},
                {TVX_Parameter_Separator, "Additional Options"},
                {TVX_Parameter_Bool, "Clear Existing Maps"},
                {TVX_Parameter_Bool, "Make Grid in Color Map"},
                {TVX_Parameter_Bool, "Display UV Mapping"},
                {TVX_Parameter_Separator, ""},
                {TVX_Parameter_Button, "Execute"}};
    const int header = wizard->headerParameterCount;
    ASSERT_GE(wizard->parameters.Count(), header + 15);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(i);
        TVX_Parameter* p = wizard->parameters[header + i];
        EXPECT_EQ(p->GetType(), rows[i].type);
        EXPECT_EQ(std::string(p->GetName() ? p->GetName() : ""), rows[i].name);
    }
    TVX_Parameter* colours = wizard->parameters[header + 1];
    EXPECT_EQ(colours->children[0]->GetData(), &wizard->colorMap);
    EXPECT_EQ(colours->children[2]->GetData(), &wizard->transparencyMap);
    EXPECT_EQ(wizard->parameters[header + 7]->GetData(), &QualityForUVMap);
    EXPECT_TRUE(wizard->parameters[header + 7]->percent);
}

// A cube-less grid, all selected, auto-UV with colour and bump maps: one
// confirmation, the completion message, two new maps bound to the
// material, a new layout inside the margin; older undo steps are gone and
// one undo takes the maps, their bindings and the old layout back.
TEST_F(PaintWizard, ExecuteMapsCreatesAndBindsAndUndoesAsOneStep)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    wizard->bumpMap = true;
    RecordOlderStep();
    const std::vector<float> before = UVs(mesh);
    scripted.QueueAnswer(TOSAnswer::Ok);
    ASSERT_TRUE(PressExecute());
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "This action cannot be undone. Are you sure that you want to proceed?");
    EXPECT_NE(std::find(messages.begin(), messages.end(), "> \"Paint Setup Wizard\" complete"), messages.end());
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Color.PNG", "Bump.PNG"}));
    EXPECT_EQ(BoundMapName(mesh, "Color"), "Color.PNG");
    EXPECT_EQ(BoundMapName(mesh, "Bump"), "Bump.PNG");
    const float m = 3.0f / 64.0f;
    for (float x : UVs(mesh)) {
        EXPECT_GE(x, m);
        EXPECT_LE(x, 1.0f - m);
    }
    EXPECT_EQ(Queued(7033), 1);
    EXPECT_EQ(Queued(12017), 1);
    EXPECT_FALSE(HasUndoMessage("Older"));
    EXPECT_TRUE(HasUndoMessage("Paint Setup Wizard"));

    Hub()->UndoManager()->Undo();
    EXPECT_EQ(BoundMapName(mesh, "Color"), "");
    EXPECT_EQ(BoundMapName(mesh, "Bump"), "");
    EXPECT_EQ(UVs(mesh), before);
    Hub()->UndoManager()->Redo();
    EXPECT_EQ(BoundMapName(mesh, "Color"), "Color.PNG");
    EXPECT_NE(UVs(mesh), before);
}

// Nothing to set up: the undo lists keep their steps. An empty scene asks
// nothing and warns 1260; a scene whose selection covers no material warns
// 1261. The one step left is the user's own, not one the run recorded.
TEST_F(PaintWizard, RunsThatChangeNothingKeepTheUndoSteps)
{
    RecordOlderStep();
    ASSERT_TRUE(PressExecute());
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        std::string("! ") + "Cannot setup any of the objects. Materials have to be fully selected, "
                                            "unlocked and unhidden to be processed. Press CTRL-A to select everything."),
              messages.end());
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(HasUndoMessage("Older"));

    AddGridObject("Unselected", 2, 2);
    messages.clear();
    scripted.QueueAnswer(TOSAnswer::Ok);
    ASSERT_TRUE(PressExecute());
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_NE(messages.back().find("No objects were successfully setup"), std::string::npos);
    EXPECT_TRUE(MapNames().empty());
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(HasUndoMessage("Older"));
    EXPECT_FALSE(HasUndoMessage("Paint Setup Wizard"));
}

// Cancelling the confirmation changes nothing.
TEST_F(PaintWizard, CancelChangesNothing)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    const std::vector<float> before = UVs(mesh);
    scripted.QueueAnswer(TOSAnswer::Cancel);
    EXPECT_FALSE(PressExecute());
    EXPECT_EQ(UVs(mesh), before);
    EXPECT_TRUE(MapNames().empty());
}

// Sizes round half up; without auto-UV a material is marked only when all
// its polygons are selected above 0.299.
TEST_F(PaintWizard, SizesRoundAndManualMarkingNeedsTheWholeMaterial)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    wizard->autoUV = false;
    wizard->width = 10.5f;
    wizard->height = 10.4f;
    const std::vector<float> before = UVs(mesh);
    scripted.QueueAnswer(TOSAnswer::Ok);
    ASSERT_TRUE(PressExecute());
    EXPECT_EQ(wizard->mapWidth, 11);
    EXPECT_EQ(wizard->mapHeight, 10);
    auto* source = dynamic_cast<TKZMMaterialMapSource*>(Hub()->MapManager()->GetMapTree()->Items()[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetWidth(), 11);
    EXPECT_EQ(source->GetHeight(), 10);
    EXPECT_EQ(UVs(mesh), before);

    mesh->SetPSelect(0, 0.299f);
    mesh->OnSelectionChanged();
    scripted.QueueAnswer(TOSAnswer::Ok);
    ASSERT_TRUE(PressExecute());
    EXPECT_FALSE(mesh->GetMaterial(0)->flagByte);
}

// A map that cannot be made stops the run with a message; the object keeps
// its layout and no map is left behind, and the undo steps stay.
TEST_F(PaintWizard, MapThatCannotBeMadeLeavesTheObjectAsItWas)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    wizard->bumpMap = true;
    RecordOlderStep();
    const std::vector<float> before = UVs(mesh);
    static int allocations = 0;
    allocations = 0;
    // The second map of 256 x 256 x 3 bytes finds no memory.
    wizard->width = wizard->height = 256.0f;
    KZMSetAllocator([](size_t bytes) -> void* {
        if (bytes == 256 * 256 * 3 && ++allocations >= 2) return nullptr;
        return std::malloc(bytes);
    });
    scripted.QueueAnswer(TOSAnswer::Ok);
    const bool result = PressExecute();
    KZMSetAllocator(nullptr);
    EXPECT_TRUE(result);
    EXPECT_EQ(UVs(mesh), before);
    EXPECT_TRUE(MapNames().empty());
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(HasUndoMessage("Older"));
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.find("could not be made") != std::string::npos; }),
              messages.end());
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "> \"Paint Setup Wizard\" complete"), messages.end());
}

// A layout that cannot be packed inside its margins (margins of 1.5 on a
// 2 x 2 map leave no room) keeps the old coordinates, warns, makes no
// maps, and the run never says "complete". Nothing changed, so the user's
// undo steps stay.
TEST_F(PaintWizard, OverlappingLayoutIsNeverCalledComplete)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    wizard->width = wizard->height = 2.0f;
    RecordOlderStep();
    const std::vector<float> before = UVs(mesh);
    scripted.QueueAnswer(TOSAnswer::Ok);
    ASSERT_TRUE(PressExecute());
    EXPECT_EQ(UVs(mesh), before);
    EXPECT_TRUE(MapNames().empty());
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_TRUE(HasUndoMessage("Older"));
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.find("do not fit") != std::string::npos; }),
              messages.end());
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "> \"Paint Setup Wizard\" complete"), messages.end());
}

// Map sizes that round to no size a map can have - set by hand, or replayed
// from a description - are refused before anything changes: no layout
// without a margin (a width of -5 with no map chosen laid the charts out
// from -0.6 to 1.6 and said "complete"), no map, the user's undo steps
// kept, never "complete".
TEST_F(PaintWizard, SizesNoMapCanHaveAreRefusedBeforeAnythingChanges)
{
    TVX_Mesh* mesh = AddSelectedGrid("Grid");
    RecordOlderStep();
    const std::vector<float> before = UVs(mesh);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float width, height;
        const char* size;
    } cases[] = {{-5.0f, 64.0f, "-5 x 64"}, {64.0f, 0.4f, "64 x 0.4"}, {nan, 64.0f, "nan x 64"},
                 {20000.5f, 64.0f, "20000.5 x 64"}};
    const auto refused = [&](const std::string& size) {
        EXPECT_EQ(UVs(mesh), before);
        EXPECT_TRUE(MapNames().empty());
        EXPECT_FALSE(mesh->GetMaterial(0)->flagByte);
        EXPECT_EQ(UndoCount(), 1);
        EXPECT_TRUE(HasUndoMessage("Older"));
        EXPECT_EQ(messages, std::vector<std::string>{"! Maps of " + size + " texels cannot be made: each side must be "
                                                     "from 1 to 20000 texels. \"Grid\" was left as it was."});
    };
    for (const bool colour : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size << (colour ? " with a colour map" : " without maps"));
            wizard->colorMap = colour;
            wizard->width = c.width;
            wizard->height = c.height;
            messages.clear();
            scripted.QueueAnswer(TOSAnswer::Ok);
            ASSERT_TRUE(PressExecute());
            refused(c.size);
        }
    SCOPED_TRACE("replayed");
    TVX_PaintWizardParameterDescription described;
    described.meshID = mesh->GetID();
    described.autoUV = true;
    described.mapWidth = -5;
    described.mapHeight = 12;
    messages.clear();
    KZMEvent event(TVX_PaintWizard::CommandCB, 0, 2);
    event.SetOwner(&described);
    EXPECT_TRUE(TVX_PaintWizard::CommandCB(&event));
    refused("-5 x 12");
}

// The colour grid: lines every 64 pixels halve the colour; checks of 8 darken by 0.8 or 0.64.
TEST(PaintWizardGrid, PixelsFollowTheGridFormula)
{
    const int w = 130, h = 70;
    std::vector<unsigned char> pixels(size_t(w) * h * 3);
    TVX_PaintWizard::DrawColorGrid(pixels.data(), w, h);
    for (auto [k, j] : {std::array<int, 2>{0, 0}, {1, 0}, {9, 1}, {64, 3}, {65, 9}, {100, 66}, {129, 69}}) {
        SCOPED_TRACE(std::to_string(k) + "," + std::to_string(j));
        double c[3] = {double(w - 1 - k) / w, double(k) / w, double(j) / h};
        double f = (k % 64 == 0 || j % 64 == 0) ? 0.5 : 1.0;
        const bool oddCell = (k / 8 + j / 8) % 2 == 1, oddParity = (j + k) % 2 == 1;
        f *= oddCell ? (oddParity ? 0.64 : 0.8) : (oddParity ? 1.0 : 0.8);
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(pixels[(size_t(j) * w + k) * 3 + a], int(c[a] * f * 255.0), 1) << a;
    }
}

}  // namespace

// Command 2 runs the wizard again from a description: its switches and map
// size become the tool's, its selection type the application's, and only its
// mesh is set up, without a question. Without the description nothing
// changes; without the mesh only the settings are taken.
TEST_F(PaintWizard, ReplayRunsTheDescribedSetupOnItsMesh)
{
    TVX_Mesh* mesh = AddSelectedGrid("Described");
    TVX_Mesh* other = AddSelectedGrid("Other");
    const std::vector<float> before = UVs(mesh);
    wizard->bumpMap = false;
    wizard->transparencyMap = true;
    App->SetSelectionType(eSelectionType(0));
    RecordOlderStep();

    auto replay = [](TVX_PaintWizardParameterDescription* description, uint32_t id) {
        KZMEvent event(TVX_PaintWizard::CommandCB, 0, 2);
        if (description)
            event.SetOwner(description);
        else
            event.ownerID = id;
        return TVX_PaintWizard::CommandCB(&event);
    };
    // An id that names no description: nothing at all.
    EXPECT_TRUE(replay(nullptr, 0x7ffffff0u));
    EXPECT_TRUE(wizard->transparencyMap);
    EXPECT_TRUE(MapNames().empty());
    EXPECT_EQ(UndoCount(), 1);

    TVX_PaintWizardParameterDescription described;
    EXPECT_STREQ(described.GetName(), "Paint Setup Wizard");
    described.meshID = mesh->GetID();
    described.applicationValue = 1;
    described.autoUV = false;
    described.colorMap = described.bumpMap = true;
    described.mapWidth = 20;
    described.mapHeight = 12;
    EXPECT_TRUE(replay(&described, 0));
    EXPECT_TRUE(scripted.boxes.empty()) << "a replay asks nothing";
    EXPECT_TRUE(wizard->bumpMap);
    EXPECT_FALSE(wizard->transparencyMap);
    EXPECT_FALSE(wizard->autoUV);
    EXPECT_EQ(wizard->width, 20.0f);
    EXPECT_EQ(wizard->height, 12.0f);
    EXPECT_EQ(App->GetSelectionType(), eSelectionType(1));
    EXPECT_EQ(MapNames(), (std::vector<std::string>{"Color.PNG", "Bump.PNG"}));
    auto* source = dynamic_cast<TKZMMaterialMapSource*>(Hub()->MapManager()->GetMapTree()->Items()[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetWidth(), 20);
    EXPECT_EQ(source->GetHeight(), 12);
    EXPECT_EQ(BoundMapName(mesh, "Color"), "Color.PNG");
    EXPECT_EQ(BoundMapName(mesh, "Bump"), "Bump.PNG");
    EXPECT_EQ(BoundMapName(other, "Color"), "") << "only the described mesh is set up";
    EXPECT_EQ(UVs(mesh), before);
    EXPECT_EQ(Queued(7033), 1);
    EXPECT_EQ(Queued(12017), 1);
    EXPECT_FALSE(HasUndoMessage("Older"));
    Hub()->UndoManager()->Undo();
    EXPECT_EQ(BoundMapName(mesh, "Color"), "");

    // A description whose mesh is gone: its settings are taken, nothing is made.
    TVX_PaintWizardParameterDescription orphan;
    orphan.meshID = 0x7ffffff1u;
    orphan.colorMap = true;
    orphan.mapWidth = orphan.mapHeight = 8;
    const size_t maps = MapNames().size();
    EXPECT_TRUE(replay(&orphan, 0));
    EXPECT_FALSE(wizard->bumpMap);
    EXPECT_EQ(wizard->width, 8.0f);
    EXPECT_EQ(MapNames().size(), maps);
}
