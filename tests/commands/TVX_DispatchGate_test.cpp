#include "commands/TVX_DispatchGate.h"

#include <gtest/gtest.h>

namespace {

// An inner guard's end must not re-enable commands while the outer guard
// still holds them off (the tree rebuild calls re-selection inside itself).
TEST(DispatchGate, NestedGuardsRestoreThePreviousState)
{
    TVX_DispatchGate gate;
    EXPECT_TRUE(gate.IsEnabled());
    {
        TVX_DispatchTempDisabler outer(gate);
        EXPECT_FALSE(gate.IsEnabled());
        {
            TVX_DispatchTempDisabler inner(gate);
            EXPECT_FALSE(gate.IsEnabled());
        }
        EXPECT_FALSE(gate.IsEnabled());
    }
    EXPECT_TRUE(gate.IsEnabled());
    // A guard taken while the flag was switched off leaves it off.
    gate.DisableSetEvents();
    {
        TVX_DispatchTempDisabler guard(gate);
    }
    EXPECT_FALSE(gate.IsEnabled());
    gate.EnableSetEvents();
    EXPECT_TRUE(gate.IsEnabled());
}

}  // namespace
