// The tool window's option panels with a real tool manager: a selection
// brush's make-symmetric buttons copy the selection across the symmetry
// axis, one undo step each; the panel builders need a current tool.
#include <string>
#include <vector>

#include "LegacyFixture.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_Master.h"
#include "legacy/TVX_ToolWindow.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_ToolList.h"

namespace {

// A grid of two quads over the unit square: vertices 0 1 2 along the bottom,
// 3 4 5 along the top; 0 and 3 mirror 2 and 5 across x = 0.5, 1 and 4 lie
// on the axis.
class SymmetricSelectionTest : public LegacyAppTest {
protected:
    // Builds the grid and fills both vertex maps by hand, so the expected weights depend on no
    // symmetry search. The fixture relies on AddGridObject(2, 1) giving the six vertices numbered
    // as described above.
    void SetUp() override
    {
        LegacyAppTest::SetUp();
        object = AddGridObject(2, 1);
        mesh = object->GetMesh();
        int32_t* positive = mesh->GetPositiveVertexMap();
        int32_t* negative = mesh->GetNegativeVertexMap();
        ASSERT_NE(positive, nullptr);
        // Both maps start as the identity, so a vertex without an entry below is its own source
        // and keeps its weight. The positive map then sends 2 to 0 and 5 to 3, the negative map 0
        // to 2 and 3 to 5.
        for (int v = 0; v < 6; ++v) positive[v] = negative[v] = v;
        positive[2] = 0;
        positive[5] = 3;
        negative[0] = 2;
        negative[3] = 5;
        // Drops whatever the setup recorded, since a test below expects that no undo step is
        // available.
        App->GetWorkerManager()->UndoManager()->EmptyUndoStack();
    }

    // Takes one weight per vertex, at least six, as the loop indexes the vector unchecked.
    // AfterFullSelection follows the last write, so the mesh is told once about the complete
    // selection.
    void SetWeights(const std::vector<float>& weights)
    {
        for (int v = 0; v < 6; ++v) mesh->SetVSelect(v, weights[static_cast<size_t>(v)]);
        mesh->AfterFullSelection();
    }
    // Reads back through the resolved getter. The tests can compare floats for equality because
    // 0.25, 0.5, 0.75 and 1 are exact in binary.
    std::vector<float> Weights() const
    {
        std::vector<float> weights;
        for (int v = 0; v < 6; ++v) weights.push_back(mesh->GetResolvedVSelect(v));
        return weights;
    }

    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

TEST_F(SymmetricSelectionTest, TheButtonsCopyTheSelectionAcrossTheAxis)
{
    struct Case {
        const char* name;
        int command;
        std::vector<float> before, after;
        const char* undo;
    };
    // Each result is the old weight at the mapped vertex. For command 0, vertex 2 takes the 1 of
    // vertex 0 and vertex 5 the 0.25 of vertex 3; for command 1, vertex 0 takes the 1 of vertex 2
    // and vertex 3 the 0.75 of vertex 5. The axis vertices 1 and 4 keep theirs.
    const Case cases[] = {
        {"right to left", 0, {1, 0.5f, 0, 0.25f, 0, 0}, {1, 0.5f, 1, 0.25f, 0, 0.25f},
         "Make Symmetric - Right To Left"},
        {"left to right", 1, {0, 0, 1, 0, 0.5f, 0.75f}, {1, 0, 1, 0.75f, 0.5f, 0.75f},
         "Make Symmetric - Left To Right"},
    };
    TVX_UndoManager* undo = App->GetWorkerManager()->UndoManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWeights(c.before);
        // Emptied after the weights are set, so the journal below can hold nothing but the step of
        // this click.
        undo->EmptyUndoStack();
        commands.clear();
        KZMEvent click(SymmetricSelectionCB, 0u, c.command);
        EXPECT_TRUE(SymmetricSelectionCB(&click));
        EXPECT_EQ(c.after, Weights());
        EXPECT_EQ(1, Count(7033));
        std::vector<std::string> journal;
        for (TVX_Undo_Node* node = undo->GetUndoList(); node; node = node->next) journal.push_back(node->message);
        EXPECT_EQ(std::vector<std::string>{c.undo}, journal);
        // A single undo must bring back all six weights, which shows that the step covers the
        // whole copy.
        undo->Undo();
        EXPECT_EQ(c.before, Weights());
    }
}

// With an empty selection the callback returns false and leaves neither an undo step nor a 7033
// command behind.
TEST_F(SymmetricSelectionTest, NothingSelectedNothingToCopy)
{
    SetWeights({0, 0, 0, 0, 0, 0});
    KZMEvent click(SymmetricSelectionCB, 0u, 0);
    EXPECT_FALSE(SymmetricSelectionCB(&click));
    EXPECT_FALSE(App->GetWorkerManager()->UndoManager()->UndoAvailable());
    EXPECT_EQ(0, Count(7033));
}

// The panel of a selection brush offers the two buttons, bound to the
// callback with its direction, beside the swap button.
TEST_F(SymmetricSelectionTest, ASelectionBrushesPanelCarriesTheButtons)
{
    TVX_Tool* brush = nullptr;
    // The condition on brush ends the search at the first match.
    for (int i = 0; !brush && i < Tools()->selectionTools->Count(); ++i)
        if (dynamic_cast<TVX_SelectionBrush_v4*>((*Tools()->selectionTools)[i])) brush = (*Tools()->selectionTools)[i];
    ASSERT_NE(brush, nullptr) << "no selection brush among the selection tools";
    Tools()->currentTool = brush;
    TGui_Node* node = root->AddNode("", 230, 500);
    SetupSymmetricOptions(node);
    struct Found {
        std::string caption;
        KZMEventFunc callback;
        int command;
        bool enabled;
    };
    // Walks the tree below the node with an explicit stack. Buttons are noted while their parent
    // is scanned, so siblings keep their order, which the caption check needs.
    std::vector<Found> buttons;
    std::vector<TGui_Node*> stack{node};
    while (!stack.empty()) {
        TGui_Node* at = stack.back();
        stack.pop_back();
        for (TGui_Node* child = at->firstChild; child; child = child->nextSibling) {
            stack.push_back(child);
            // The click event is tested before it is dereferenced, and buttons 20 wide or narrower
            // are left out of the list.
            if (dynamic_cast<TGui_Button*>(child) && child->clickEvent && child->width > 20)
                buttons.push_back({child->GetName(), child->clickEvent->callback, child->clickEvent->GetCommand(),
                                   child->IsEnabled()});
        }
    }
    std::vector<std::string> captions;
    for (const Found& b : buttons) captions.push_back(b.caption);
    ASSERT_EQ((std::vector<std::string>{"Make Symmetric - Right To Left", "Make Symmetric - Left To Right",
                                        "Swap Left and Right"}),
              captions);
    // The position in the list doubles as the expected command: 0 is right to left, 1 is left to
    // right.
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(SymmetricSelectionCB, buttons[static_cast<size_t>(side)].callback);
        EXPECT_EQ(side, buttons[static_cast<size_t>(side)].command);
        EXPECT_TRUE(buttons[static_cast<size_t>(side)].enabled);
    }
    EXPECT_EQ(6006, buttons[2].command);
    Tools()->currentTool = nullptr;
}

// The empty panel that no option list builds: only while a tool is current.
TEST_F(SymmetricSelectionTest, TheEmptyQualityPanelNeedsACurrentTool)
{
    TGui_Node* node = root->AddNode("", 230, 500);
    // The call without a tool comes first on the same node, so the panel found later can only come
    // from the second call.
    Tools()->currentTool = nullptr;
    SetupPaintQualityPanel(node);
    EXPECT_EQ(nullptr, node->firstChild);
    Tools()->currentTool = (*Tools()->selectionTools)[0];
    ASSERT_NE(Tools()->currentTool, nullptr);
    SetupPaintQualityPanel(node);
    auto* panel = dynamic_cast<TGui_CollapsiblePanel*>(node->firstChild);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(nullptr, panel->nextSibling);
    EXPECT_STREQ("Split the polygon(s)", panel->GetName());
    EXPECT_STREQ("Shift To Center", panel->GetHint());
    EXPECT_EQ(nullptr, panel->toggleButton->changeEvent);
    int children = 0;
    for (TGui_Node* child = panel->firstChild; child; child = child->nextSibling) ++children;
    EXPECT_EQ(0, children);
    Tools()->currentTool = nullptr;
}

}  // namespace
