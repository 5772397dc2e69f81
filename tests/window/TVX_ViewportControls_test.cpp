// What the orientation and display-mode boxes over each viewport offer.
#include <gtest/gtest.h>

#include "render/raster/TVX_Viewport.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

// Checks the texts offered by the boxes over a viewport, calling the functions that make them
// directly on viewports built in each test. One function lists the orientations to choose from and
// another names the present one. A third lists the display modes and writes the selected one into
// a string the caller passes in. The six plain views below are shared by the expected orientation
// lists.
const std::vector<std::string> kViews = {"Front", "Back", "Left", "Right", "Top", "Bottom"};

TEST(ViewportControls, MainViewportOffersNoCopyOfItself)
{
    TVX_Viewport main;
    main.ViewportIndex = 0;
    std::vector<std::string> expected = {"Orientation", "-", "Lock", "-"};
    // The main viewport gets 4 leading entries, these 6 views and 2 closing ones, 12 in all.
    expected.insert(expected.end(), kViews.begin(), kViews.end());
    expected.insert(expected.end(), {"-", "User"});
    EXPECT_EQ(TVX::GUI::TVX_OrientationItems(&main, "Front"), expected);

    TVX_Viewport side;
    side.ViewportIndex = 2;
    std::vector<std::string> sideItems = TVX::GUI::TVX_OrientationItems(&side, "Front");
    const std::vector<std::string> automatic = {"Copy Main", "-", "Copy Main (Auto)", "Front (Auto)", "Back (Auto)",
                                                "Left (Auto)", "Right (Auto)", "Top (Auto)", "Bottom (Auto)"};
    // 12 shared entries and 9 extra ones make 21. The assertion also keeps the comparison below
    // from reading past the end of a shorter list.
    ASSERT_EQ(sideItems.size(), expected.size() + automatic.size());
    // Offset 10 skips the 4 leading entries and the 6 views, so the extra block starts right after
    // "Bottom" and comes before the closing "User".
    EXPECT_TRUE(std::equal(automatic.begin(), automatic.end(), sideItems.begin() + 10));

    side.Lock();
    // A locked viewport offers only the way to unlock it and the orientation passed in, so no
    // other view can be picked.
    EXPECT_EQ(TVX::GUI::TVX_OrientationItems(&side, "Top"),
              (std::vector<std::string>{"Orientation", "-", "Unlock", "-", "Top"}));
}

TEST(ViewportControls, OrientationDescriptions)
{
    TVX_Viewport viewport;
    viewport.SetToLeft(false);
    EXPECT_EQ(TVX::GUI::GetViewportOrientationDescription(&viewport), "Left");
    viewport.SetToTop(true);
    EXPECT_EQ(TVX::GUI::GetViewportOrientationDescription(&viewport), "Top (Auto)");
    // Copying viewport 0 takes precedence over the viewport's own top view, while the automatic
    // state set with that view still adds "(Auto)".
    viewport.CopyViewportIndex = 0;
    EXPECT_EQ(TVX::GUI::GetViewportOrientationDescription(&viewport), "Copy Main (Auto)");
    TVX_Viewport turned;
    // A quarter turn about the z axis, which matches none of the six named views and is therefore
    // described as "User".
    float odd[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    turned.SetRotationMatrix(odd);
    EXPECT_EQ(TVX::GUI::GetViewportOrientationDescription(&turned), "User");
}

// The last item whose condition holds is shown: a flat colour mode beats a
// special view, and a channel shows only while no special view is on.
TEST(ViewportControls, DisplayModeValue)
{
    TVX_Viewport viewport;
    // In display mode 3 the channel name decides the item, so "bump" selects "Bump Maps".
    viewport.DisplayMode = 3;
    viewport.MaterialChannelName = "bump";
    std::string value;
    const std::vector<std::string> items = TVX::GUI::TVX_DisplayModeItems(&viewport, 0, value);
    EXPECT_EQ(value, "Bump Maps");
    const std::vector<std::string> expected = {"Hot Selection View", "Brush Tile View", "Resolution Visualizer",
                                               "Quick Render View", "-", "Color Maps", "Transparency Maps",
                                               "Bump Maps", "Displacement Maps", "Specular Maps", "Ambient Maps",
                                               "-", "Display Group Colors", "Material Colors", "Shiny Grey"};
    EXPECT_EQ(items, expected);
    // The viewport still shows its bump channel, but special view 3 takes over the value.
    TVX::GUI::TVX_DisplayModeItems(&viewport, 3, value);
    EXPECT_EQ(value, "Quick Render View");
    viewport.DisplayMode = 2;
    // Mode 2 is a flat colour mode, so it wins although special view 1 is on.
    TVX::GUI::TVX_DisplayModeItems(&viewport, 1, value);
    EXPECT_EQ(value, "Material Colors");
    viewport.DisplayMode = 0;
    TVX::GUI::TVX_DisplayModeItems(&viewport, 0, value);
    // The string still held "Material Colors" from the call before, so this shows that it is
    // cleared when no item applies.
    EXPECT_EQ(value, "");
}

// An item is always appended; only a flagged one becomes the current value,
// and a later flagged one replaces an earlier.
TEST(ViewportControls, AddItemToArrayStringKeepsTheLastFlaggedItem)
{
    std::vector<std::string> items = {"-"};
    // A value set beforehand shows that an unflagged item leaves the string untouched and does not
    // clear it.
    std::string current = "before";
    TVX::GUI::AddItemToArrayString(items, "Shiny Grey", false, current);
    EXPECT_EQ(current, "before");
    TVX::GUI::AddItemToArrayString(items, "Material Colors", true, current);
    TVX::GUI::AddItemToArrayString(items, "Bump Maps", false, current);
    EXPECT_EQ(current, "Material Colors");
    TVX::GUI::AddItemToArrayString(items, "Color Maps", true, current);
    EXPECT_EQ(current, "Color Maps");
    EXPECT_EQ(items, (std::vector<std::string>{"-", "Shiny Grey", "Material Colors", "Bump Maps", "Color Maps"}));
}

}  // namespace
