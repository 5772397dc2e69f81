#pragma once
// What the legacy front end's tests share: a widget root of 800 x 600 with
// no display, a scripted OS, and a queue the test drains by hand (events
// with an own callback run; plain command events are collected).

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/ScriptedOS.h"
#include "tools/ToolsFixture.h"

class KZMEvent;
class TGui_Master;
class TVX_Object;

class LegacyTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the queued events that have their own callback (and what they
    // queue in turn); the others are taken off and kept in `queued`.
    void Drain();
    // The commands of the kept events, in order.
    std::vector<int> QueuedCommands() const;

    std::unique_ptr<TGui_Master> root;
    ScriptedOS os;
    std::vector<std::unique_ptr<KZMEvent>> queued;
};

// An application with its real managers and tool manager, a widget root of
// 800 x 600 for the windows under test, and grid objects on request.
class LegacyAppTest : public ToolsTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A grid object of columns x rows quads over the unit square, made current.
    TVX_Object* AddGridObject(int columns, int rows);

    std::unique_ptr<TGui_Master> root;
};
