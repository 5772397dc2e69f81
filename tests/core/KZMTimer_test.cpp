/*
 * Runs the timer on a clock that the tests move by hand, so elapsed times come out exact and no
 * test has to wait. The fixture sets that clock to 100 and installs it before each timer test,
 * then removes it; the averaging and real-clock tests do without the fixture.
 */
#include "core/KZMTimer.h"

#include <gtest/gtest.h>

namespace {

float timerNow = 0;
float TimerClock() { return timerNow; }

struct KZMTimerTest : testing::Test {
    void SetUp() override
    {
        timerNow = 100;
        KZMSetTimeSource(TimerClock);
    }
    void TearDown() override { KZMSetTimeSource(nullptr); }
};

TEST_F(KZMTimerTest, StopKeepsTheTimedStretch)
{
    TKZMTimer timer;
    EXPECT_EQ(timer.Read(), 0);
    timer.Start();
    timerNow += 1;
    EXPECT_DOUBLE_EQ(timer.Read(), 1);
    timer.Stop();
    timerNow += 5;
    EXPECT_DOUBLE_EQ(timer.Read(), 1);
    EXPECT_FALSE(timer.IsTiming());
}

TEST_F(KZMTimerTest, ContinueSkipsThePause)
{
    TKZMTimer timer;
    timer.Start();
    timerNow += 1;
    timer.Stop();
    timerNow += 2;
    timer.Continue();
    timerNow += 1;
    // One second before the stop and one after Continue count; the two in between do not.
    EXPECT_DOUBLE_EQ(timer.Read(), 2);
    timer.Continue();  // already timing: no effect
    EXPECT_DOUBLE_EQ(timer.Read(), 2);
}

TEST_F(KZMTimerTest, SetTimeOnAStoppedTimer)
{
    TKZMTimer timer;
    timer.SetTime(3);
    EXPECT_DOUBLE_EQ(timer.Read(), 3);
    timer.Continue();
    timerNow += 0.5f;
    EXPECT_DOUBLE_EQ(timer.Read(), 3.5);
}

TEST(TKZMAverageTime, WindowKeepsTheLatestSamples)
{
    TKZMAverageTime average;
    for (int i = 1; i <= 25; ++i) average.PushTime(i);
    EXPECT_EQ(average.GetUsed(), 20);
    EXPECT_DOUBLE_EQ(average.GetAverage(), 15.5);  // 6..25
    // Setting the sample count empties the window, even if the count is unchanged, and an empty
    // window averages 0.
    average.SetSampleCount(5);
    EXPECT_EQ(average.GetAverage(), 0);
    average.SetSampleCount(5);
    average.PushTime(2);
    EXPECT_DOUBLE_EQ(average.GetAverage(), 2);
}

TEST(KZMGetTime, RealClockStartsNearZeroAndDoesNotGoBack)
{
    float first = KZMGetTime();
    float second = KZMGetTime();
    EXPECT_GE(first, 0.0f);
    EXPECT_GE(second, first);
}

}  // namespace
