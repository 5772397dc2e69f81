// The main window's forward to the import/export manager's tidy-up after a
// project was opened or made.
#include <gtest/gtest.h>

#include "app/managers/TVX_ObjectManager.h"
#include "io/TVX_IOManager.h"
#include "tools/ToolsFixture.h"
#include "window/TVX_MainWindow.h"

namespace {

class MainWindowProject : public ToolsTest {
protected:
    void SetUp() override
    {
        TVX_InstallIOManager();
        ToolsTest::SetUp();
    }
};

// The import/export manager's AfterLoadOrNewProject runs: an empty scene
// takes the scale of a new one back, and the interface refresh is queued.
TEST_F(MainWindowProject, AfterLoadOrNewProjectTidiesTheSceneUpThroughTheIOManager)
{
    ASSERT_NE(App->GetWorkerManager()->IOManager(), nullptr);
    TVX_ObjectManager* objects = App->GetWorkerManager()->ObjectManager();
    ASSERT_EQ(objects->GetObjectCount(), 0);
    objects->SceneScale = 4.0f;
    commands.clear();
    TVX_MainWindow window(nullptr);
    commands.clear();
    window.AfterLoadOrNewProject();
    EXPECT_EQ(objects->SceneScale, 1.0f);
    EXPECT_EQ(Count(12016), 1);
}

}  // namespace
