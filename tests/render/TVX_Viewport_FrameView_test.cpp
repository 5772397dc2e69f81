// Framing a viewport around an object, the selection or everything.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "render/raster/TVX_Viewport.h"

namespace {

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct FrameView : testing::Test {
    std::vector<std::string> warnings;
    std::vector<TVX_Vector3> points;  // what the scene hands to the framing
    bool examined = true;             // the source's answer
    TVX_Object* seenObject = nullptr;
    int seenStyle = -1;

    void SetUp() override
    {
        KZMEvents_Clean();
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
        OS.AssignOnPrintMessage([](const char*) {});
        OS.PrintMessage("start");  // forget the last message of earlier tests
        TVX_AssignFramingPointSource(
            [this](TVX_Object* object, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit) {
                seenObject = object;
                seenStyle = style;
                for (const TVX_Vector3& p : points) visit(p);
                return examined;
            });
    }
    void TearDown() override
    {
        TVX_AssignFramingPointSource(nullptr);
        OS.AssignOnWarningMessage(nullptr);
        OS.AssignOnPrintMessage(nullptr);
        KZMEvents_Clean();
    }

    // The one queued event, which must be the single-viewport refresh of `viewport`.
    void ExpectRefreshQueuedFor(const TVX_Viewport& viewport)
    {
        std::unique_ptr<KZMEvent> event = KZMEvents_PopEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->GetCommand(), 7032);
        EXPECT_EQ(event->GetOwnerID(), viewport.GetID());
        EXPECT_EQ(KZMEvents_PopEvent(), nullptr);
    }
};

TVX_Object* const kSomeObject = reinterpret_cast<TVX_Object*>(0x1000);

// Centre of the points' box, radius half its diagonal, zoom radius / aspect
// (640 x 480: 0.75); one point frames with radius 1.
TEST_F(FrameView, CentresAndZoomsOnTheFramedPoints)
{
    struct Case {
        const char* what;
        TVX_Framing_Style style;
        std::vector<TVX_Vector3> points;
        TVX_Vector3 centre;
        float zoom;
    } cases[] = {
        {"a single point", TVX_Framing_Object, {{2, 3, 4}}, {2, 3, 4}, 1.0f / 0.75f},
        {"a box", TVX_Framing_Selection, {{-1, -2, -3}, {3, 2, 1}, {0, 0, 0}}, {1, 0, -1}, 3.4641016f / 0.75f},
        {"all objects", TVX_Framing_All, {{10, 0, 0}, {10, 0, 6}}, {10, 0, 3}, 3.0f / 0.75f},
        {"no objects at all", TVX_Framing_All, {}, {0, 0, 0}, 1.0f / 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        points = c.points;
        TVX_Viewport viewport;
        viewport.FrameView(kSomeObject, c.style);
        EXPECT_EQ(seenObject, kSomeObject);
        EXPECT_EQ(seenStyle, c.style);
        EXPECT_FLOAT_EQ(viewport.LookAt.x, c.centre.x);
        EXPECT_FLOAT_EQ(viewport.LookAt.y, c.centre.y);
        EXPECT_FLOAT_EQ(viewport.LookAt.z, c.centre.z);
        EXPECT_FLOAT_EQ(viewport.Zoom, c.zoom);
        EXPECT_EQ(viewport.DefaultZoomFactor, viewport.Zoom);
        // The pan follows the look-at point (front view: its x and y).
        EXPECT_FLOAT_EQ(viewport.ScreenOffset[0], c.centre.x);
        EXPECT_FLOAT_EQ(viewport.ScreenOffset[1], c.centre.y);
        ExpectRefreshQueuedFor(viewport);
    }
    EXPECT_TRUE(warnings.empty());
}

TEST_F(FrameView, NothingSelectedWarnsOnceAndChangesNothing)
{
    TVX_Viewport viewport;
    viewport.SetZoom(5.0f);
    viewport.FrameView(nullptr, TVX_Framing_Selection);
    viewport.FrameView(nullptr, TVX_Framing_Selection);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "No points have been selected.");
    EXPECT_EQ(viewport.Zoom, 5.0f);
    EXPECT_EQ(viewport.DefaultZoomFactor, 1.0f);
    EXPECT_EQ(viewport.LookAt.x, 0.0f);
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);

    // An object whose every vertex is hidden warns the same way.
    OS.PrintMessage("another line");
    viewport.FrameView(kSomeObject, TVX_Framing_Object);
    EXPECT_EQ(warnings.size(), 2u);
}

TEST_F(FrameView, ObjectWithoutGeometryDoesNothing)
{
    examined = false;  // no object, no mesh or no vertices
    points = {{1, 1, 1}};
    TVX_Viewport viewport;
    viewport.FrameView(nullptr, TVX_Framing_Object);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(viewport.Zoom, 1.0f);
    EXPECT_EQ(viewport.LookAt.x, 0.0f);
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
}

TEST_F(FrameView, WithoutASceneSource)
{
    TVX_AssignFramingPointSource(nullptr);
    TVX_Viewport viewport;
    viewport.SetZoom(2.0f);
    viewport.FrameView(kSomeObject, TVX_Framing_Object);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(KZMEvents_PeekEvent(), nullptr);
    viewport.FrameView(nullptr, TVX_Framing_Selection);
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(viewport.Zoom, 2.0f);
    viewport.FrameView(nullptr, TVX_Framing_All);
    EXPECT_FLOAT_EQ(viewport.Zoom, 1.0f / 0.75f);
    ExpectRefreshQueuedFor(viewport);
}

// A navigation-locked viewport keeps its camera; only the default zoom learns
// the unchanged zoom, and the refresh is still queued.
TEST_F(FrameView, NavigationLockedViewportOnlyLearnsTheDefaultZoom)
{
    points = {{5, 5, 5}, {7, 7, 7}};
    TVX_Viewport viewport;
    viewport.SetZoom(3.0f);
    viewport.NavLock();
    viewport.FrameView(kSomeObject, TVX_Framing_Object);
    EXPECT_EQ(viewport.Zoom, 3.0f);
    EXPECT_EQ(viewport.DefaultZoomFactor, 3.0f);
    EXPECT_EQ(viewport.LookAt.x, 0.0f);
    ExpectRefreshQueuedFor(viewport);
}

TEST_F(FrameView, WithoutAnAspectTheRadiusIsTheZoom)
{
    points = {{0, 0, 0}, {0, 0, 4}};
    TVX_Viewport viewport;
    viewport.Resize(0, 0, 0, 100);
    viewport.FrameView(kSomeObject, TVX_Framing_Object);
    EXPECT_FLOAT_EQ(viewport.Zoom, 2.0f);
    ExpectRefreshQueuedFor(viewport);
}

// The point source's fold: the first point sets the box, a side moves only
// to a coordinate strictly beyond it (of -0 and +0 the earlier stays; a
// coordinate that is not a number never moves one, unless the first point
// brought it), and a box source, when installed, answers in its place until
// a point source is assigned again.
TEST_F(FrameView, TheBoxIsTheFoldOfThePointsUnlessTheSceneGivesIt)
{
    const float nan = std::nanf("");
    points = {{-0.0f, 1, 2}, {0.0f, nan, 5}, {-3, 0.5f, nan}, {0.0f, 4, -0.0f}};
    TVX_FramingBox box = TVX_FindFramingBox(kSomeObject, TVX_Framing_All);
    EXPECT_TRUE(box.examined);
    EXPECT_TRUE(box.found);
    const float min[3] = {-3, 0.5f, -0.0f}, max[3] = {-0.0f, 4, 5};
    for (int axis = 0; axis < 3; ++axis) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(Bits(box.min.Data()[axis]), Bits(min[axis]));
        EXPECT_EQ(Bits(box.max.Data()[axis]), Bits(max[axis]));
    }
    points = {{nan, 1, 1}, {2, 2, 2}};
    box = TVX_FindFramingBox(kSomeObject, TVX_Framing_All);
    EXPECT_TRUE(std::isnan(box.min.x) && std::isnan(box.max.x)) << "a first coordinate not a number stays";
    EXPECT_EQ(box.max.y, 2.0f);

    TVX_FramingBox given;
    given.examined = given.found = true;
    given.min = {1, 2, 3};
    given.max = {3, 2, 3};
    int asked = 0;
    TVX_AssignFramingBoxSource([&](TVX_Object* object, TVX_Framing_Style style) {
        ++asked;
        EXPECT_EQ(object, kSomeObject);
        EXPECT_EQ(style, TVX_Framing_Selection);
        return given;
    });
    seenStyle = -1;
    TVX_Viewport viewport;
    viewport.FrameView(kSomeObject, TVX_Framing_Selection);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seenStyle, -1) << "the points are not visited";
    EXPECT_FLOAT_EQ(viewport.LookAt.x, 2.0f);
    EXPECT_FLOAT_EQ(viewport.Zoom, 1.0f / 0.75f);
    ExpectRefreshQueuedFor(viewport);

    // FrameBox with the box found already frames as FrameView does.
    TVX_Viewport other;
    other.FrameBox(TVX_FindFramingBox(kSomeObject, TVX_Framing_Selection), TVX_Framing_Selection);
    EXPECT_EQ(other.LookAt.x, viewport.LookAt.x);
    EXPECT_EQ(other.Zoom, viewport.Zoom);
    EXPECT_EQ(asked, 2);
    ExpectRefreshQueuedFor(other);

    TVX_AssignFramingPointSource([](TVX_Object*, TVX_Framing_Style, const TVX_FramingPointVisitor& visit) {
        visit({7, 7, 7});
        return true;
    });
    box = TVX_FindFramingBox(kSomeObject, TVX_Framing_Selection);
    EXPECT_EQ(asked, 2) << "a new point source removes the box source";
    EXPECT_EQ(box.min.x, 7.0f);
}

}  // namespace
