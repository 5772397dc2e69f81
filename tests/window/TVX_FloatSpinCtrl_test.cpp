// The value rules of the float spin control.
#include <gtest/gtest.h>

#include "window/TVX_FloatSpinCtrl.h"

namespace {

// The suffixes scale the number before the range applies: 2k is 2000, but gives 1500 when the
// maximum is 1500. Empty text still parses and gives 5 for the range 5 to 10, while blanks give 0
// for -5 to 10, as a zero clamped into each range would.
TEST(FloatSpin, TypedTextParsesWithCommasAndSuffixes)
{
    struct Case {
        const char* text;
        float min, max;
        bool parses;
        float value;
    } cases[] = {
        {"1,250.5", 0, 10000, true, 1250.5f}, {"2k", 0, 10000, true, 2000},   {"2k", 0, 1500, true, 1500},
        {"3M", 0, 1e9f, true, 3000000},       {"", 5, 10, true, 5},            {"   ", -5, 10, true, 0},
        {"abc", 0, 10, false, 0},             {"-7.25xyz", -10, 10, true, -7.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float value = 0;
        // The value is compared just where parsing succeeds, so nothing is fixed here about the
        // output after a failure.
        EXPECT_EQ(TVX::GUI::FloatSpin_Parse(c.text, c.min, c.max, value), c.parses);
        if (c.parses) {
            EXPECT_FLOAT_EQ(value, c.value);
        }
    }
    EXPECT_EQ(TVX::GUI::FloatSpin_Text(1250.5f), "1,250.5");
    EXPECT_EQ(TVX::GUI::FloatSpin_Text(0.25f), "0.25");
}

TEST(FloatSpin, ArrowStepsRoundWholeStepsAndClamp)
{
    // 2.4 + 1 = 3.4 rounds to 3 because the step is whole; the 0.1 step further down keeps its
    // fraction.
    EXPECT_FLOAT_EQ(TVX::GUI::FloatSpin_Step(2.4f, 1.0f, true, -100, 100), 3.0f);
    EXPECT_FLOAT_EQ(TVX::GUI::FloatSpin_Step(-2.5f, 1.0f, false, -100, 100), -4.0f);  // -3.5 rounds away from zero
    EXPECT_FLOAT_EQ(TVX::GUI::FloatSpin_Step(0.25f, 0.1f, true, -100, 100), 0.35f);
    EXPECT_FLOAT_EQ(TVX::GUI::FloatSpin_Step(10.0f, 1.0f, true, 0, 10), 10.0f);
    EXPECT_FLOAT_EQ(TVX::GUI::FloatSpin_Clamp(5, 8, 2), 2.0f);  // min above max: always max
}

}  // namespace
