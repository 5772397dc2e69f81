// The window's idle step (the callback its 200 ms idle timer runs) with the
// program's own application host over a headless application: the undo
// journal tidies up there while no widget holds the mouse.
#include <gtest/gtest.h>

#include <memory>

#include "WindowFixture.h"
#include "app/AppTestScene.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowHooks.h"
#include "window/TVX_WindowWrapper.h"

namespace {

class WindowIdle : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        scene = std::make_unique<AppFixture>();
        // The program's hosts; the viewports and tools stay the doubles, so
        // only the application host is the program's.
        TVX_InstallWindowHooks();
        TVX_AssignHostViewports(&viewports);
        TVX_AssignHostTools(&tools);
        TVX_AssignHostImport(&import);
        window = std::make_unique<TVX_MainWindow>(nullptr);
        window->SetMasterCallbacks();
        KZMEvents_Clean();
    }
    void TearDown() override
    {
        window.reset();
        scene.reset();
        WindowTest::TearDown();
    }

    // What the idle timer runs on each tick.
    static void IdleStep()
    {
        TVX_VoidCallback idle = TVX_WindowWrapper_Callbacks().fOnIdle;
        ASSERT_NE(idle, nullptr);
        idle();
    }
    TVX_UndoManager* Undo() const { return scene->Hub()->UndoManager(); }
    TVX_Object* AddGridObject(const char* name)
    {
        TVX_Object* object = scene->AddObject(name);
        BuildGridMesh(*object->GetMesh(), 2, 2);
        return object;
    }
    void DeleteObject(TVX_Object* object)
    {
        scene->Objects()->GetObjectTree()->Items().Remove(object);
        delete object;
    }

    std::unique_ptr<AppFixture> scene;
    std::unique_ptr<TVX_MainWindow> window;
};

// Records of a deleted object go from both lists at the first step; a
// selection copy is compressed on its first pass and handed to the pager
// on the next; the per-polygon arrays go to the pager. Each step goes on
// where the last stopped, so three steps finish the three passes whatever
// the time budget allowed.
TEST_F(WindowIdle, StepCompactsTheUndoJournal)
{
    TVX_Object* gone = AddGridObject("Gone");
    TVX_Object* kept = AddGridObject("Kept");
    Undo()->SetupCurrentUndo(gone, TVX_Undo_Selection, 0, "gone", false);
    TVX_Undo_Node* selection = Undo()->SetupCurrentUndo(kept, TVX_Undo_Selection, 0, "kept", false);
    TVX_Undo_Node* groups = Undo()->SetupUndoForLayerAssignments(kept, "groups");
    TVX_Undo_Node* redoKept = Undo()->SetupCurrentRedo(kept, TVX_Undo_Transform, -1, "redo kept");
    Undo()->SetupCurrentRedo(gone, TVX_Undo_Transform, -1, "redo gone");
    ASSERT_NE(groups, nullptr);
    auto* values = dynamic_cast<TVX_LayerUndoNode*>(groups->payload);
    ASSERT_NE(values, nullptr);
    ASSERT_FALSE(values->IsPaged());
    DeleteObject(gone);

    IdleStep();
    // The oldest record is purged without a look at the clock, and the next
    // one gets its first pass before the clock is read.
    ASSERT_EQ(Undo()->GetUndoList(), selection);
    EXPECT_EQ(selection->previous, nullptr);
    EXPECT_TRUE(selection->compressed);
    ASSERT_EQ(Undo()->GetRedoList(), redoKept);
    EXPECT_EQ(redoKept->next, nullptr);

    IdleStep();
    IdleStep();
    EXPECT_TRUE(selection->compacted);
    EXPECT_EQ(selection->next, groups);
    EXPECT_TRUE(values->IsPaged());
    // Compacted records still undo.
    kept->GetMesh()->SetVSelect(0, 1.0f);
    Undo()->Undo();
    EXPECT_EQ(kept->GetMesh()->GetResolvedVSelect(0), 0.0f);
}

// While a widget holds the mouse (a drag in progress) the journal is left
// alone; the first step after the release compacts it.
TEST_F(WindowIdle, NoCompactionWhileAWidgetHoldsTheMouse)
{
    TVX_Object* gone = AddGridObject("Gone");
    TVX_Object* kept = AddGridObject("Kept");
    Undo()->SetupCurrentUndo(gone, TVX_Undo_Transform, -1, "gone", false);
    TVX_Undo_Node* keptRecord = Undo()->SetupCurrentUndo(kept, TVX_Undo_Selection, 0, "kept", false);
    DeleteObject(gone);
    window->SetOnMouseDownNode(window->GetPanel(0));
    IdleStep();
    ASSERT_NE(Undo()->GetUndoList(), keptRecord);
    EXPECT_FALSE(keptRecord->compressed);
    window->SetOnMouseDownNode(nullptr);
    IdleStep();
    EXPECT_EQ(Undo()->GetUndoList(), keptRecord);
    EXPECT_TRUE(keptRecord->compressed);
}

}  // namespace
