/*
 * Gives each test a widget root sized 800 x 600, both through the window size callbacks and by
 * Reshape. Drain empties the event queue into `queued`, which QueuedCommands then reads. The
 * application variant builds its root after ToolsTest::SetUp and drops it before
 * ToolsTest::TearDown, so the application outlives its widgets.
 */
#include "LegacyFixture.h"

#include "core/KZMEvent.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

void LegacyTest::SetUp()
{
    KZMEvents_Clean();
    TGui_AssignWindowSize([] { return 800; }, [] { return 600; });
    root = std::make_unique<TGui_Master>(nullptr);
    root->Reshape(800, 600);
}

void LegacyTest::TearDown()
{
    root.reset();
    queued.clear();
    // Comes after the root is gone, so that events left over, or queued while the widgets were
    // destroyed, do not reach the next test.
    KZMEvents_Clean();
}

void LegacyTest::Drain()
{
    for (int round = 0; round < 100 && KZMEvents_PeekEvent(); ++round) {
        // Each popped event is owned here: one that ran is destroyed at the end of its pass, a
        // plain one moves on into `queued`.
        while (std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent()) {
            if (event->callback)
                KZMProcessEventNow(event.get());
            else
                queued.push_back(std::move(event));
        }
    }
}

std::vector<int> LegacyTest::QueuedCommands() const
{
    std::vector<int> commands;
    for (const auto& event : queued) commands.push_back(event->GetCommand());
    return commands;
}

void LegacyAppTest::SetUp()
{
    ToolsTest::SetUp();
    TGui_AssignWindowSize([] { return 800; }, [] { return 600; });
    root = std::make_unique<TGui_Master>(nullptr);
    root->Reshape(800, 600);
}

void LegacyAppTest::TearDown()
{
    root.reset();
    ToolsTest::TearDown();
}

TVX_Object* LegacyAppTest::AddGridObject(int columns, int rows)
{
    TVX_ObjectManager* objects = App->GetWorkerManager()->ObjectManager();
    TVX_Object* object = objects->CreateNewObject();
    object->SetName("%s", "Grid");
    object->SetMesh(TVX_CreateNewMesh(object));
    BuildGridMesh(*object->GetMesh(), columns, rows);
    objects->SetCurrentObject(object);
    return object;
}
