// The builders and controls of the panels on the virtual display: colour
// swatches, the item heading, the check box and slider rows, texts that take
// their contents' size, the image panel, the developer's debug window and
// the plain OpenGL canvas.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <string>
#include <thread>
#include <vector>

#include "DispatchedWindowTest.h"
#include "commands/TVX_NamedCommands.h"
#include "core/TVX_Thingy.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowTags.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// A 300-pixel panel with the builders' usual cursor (home 10, 10; rows 4 apart).
class Builders : public DispatchedWindowTest {
protected:
    void SetUp() override
    {
        DispatchedWindowTest::SetUp();
        frame = new wxFrame(WindowToolkit::Get().Frame(), wxID_ANY, "builders", wxPoint(0, 0), wxSize(300, 400));
        panel = new TVX::GUI::BaseWindowUtilitiesPanel(frame);
        panel->SetSize(300, 400);
        panel->Builder().Cursor().SetHome(10, 10);
        panel->Builder().Cursor().GoHome();
        panel->Builder().BeginCreatingWidgets(panel);
        frame->Show();
    }
    void TearDown() override
    {
        frame->Destroy();
        WindowToolkit::Get().Run(0.05);
        DispatchedWindowTest::TearDown();
    }
    TVX::GUI::BaseWindowUtilities& Builder() { return panel->Builder(); }
    TVX::GUI::WidgetCursor& Cursor() { return panel->Builder().Cursor(); }

    wxFrame* frame = nullptr;
    TVX::GUI::BaseWindowUtilitiesPanel* panel = nullptr;
};

// A caption of 140 pixels, then the swatch to 0.825 of the panel's width in
// the colour; a left press runs the command, a right press offers its hotkey.
TEST_F(Builders, ColorButtonIsACaptionedSwatchThatRunsItsCommand)
{
    const float orange[3] = {1.0f, 0.5f, 0.25f};
    wxPanel* swatch = Builder().ColorButton("Primary Color", "the brush colour", "TestCommand", orange, true);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(swatch->GetName().BeforeFirst(' '), "panel");
    EXPECT_EQ(swatch->GetRect(), wxRect(150, 10, 247 - 140, 20));  // trunc(300 x 0.825) = 247
    EXPECT_EQ(swatch->GetBackgroundColour(), wxColour(255, 127, 63));
    EXPECT_EQ(swatch->GetToolTipText(), "the brush colour");
    EXPECT_EQ(GetCustomStringFromWindow(swatch, TVX_Tag_CallbackName), "TestCommand");
    EXPECT_EQ(Cursor().X(), 10);
    EXPECT_EQ(Cursor().Y(), 10 + 20 + 4) << "one row down";
    wxStaticText* caption = nullptr;
    for (wxWindow* child : panel->GetChildren())
        if (auto* text = dynamic_cast<wxStaticText*>(child)) caption = text;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetLabelText(), "Primary Color");
    EXPECT_EQ(caption->GetRect(), wxRect(10, 10, 140, 20));

    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(swatch);
    swatch->ProcessWindowEvent(press);
    EXPECT_EQ(Received().size(), 1u);

    int offered = 0;
    dispatcher->popupMenu = [&](wxWindow* control, wxMenu& menu) {
        EXPECT_EQ(control, swatch);
        offered += menu.IsEnabled(TVX::GUI::TVX_ContextItem_AssignHotkey);
    };
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetEventObject(swatch);
    swatch->ProcessWindowEvent(right);
    EXPECT_EQ(offered, 1);

    // Without a caption the swatch starts at the cursor and takes the width.
    wxPanel* plain = Builder().ColorButton(nullptr, "", "TestCommand", orange, false);
    EXPECT_EQ(plain->GetRect(), wxRect(10, 34, 247, 20));
    EXPECT_FALSE(plain->IsEnabled());
    plain->ProcessWindowEvent(press);
    EXPECT_EQ(Received().size(), 1u) << "a disabled swatch runs nothing";
}

TEST_F(Builders, BasicInformationHeadsThePanel)
{
    TVX_Thingy item;
    item.SetName("%s", "Skin");
    item.SetHint("%s", "the figure's skin");
    struct Case {
        int count;
        const char* heading;
    } cases[] = {{1, "Skin"}, {2, "Skin ( Multiple Selected )"}, {5, "Skin ( Multiple Selected )"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        panel->DestroyChildren();
        Cursor().GoHome();
        panel->DisplayBasicInformation(&item, c.count);
        const wxWindowList& children = panel->GetChildren();
        ASSERT_EQ(children.size(), 2u);
        auto* label = dynamic_cast<wxStaticText*>(children.front());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabelText(), c.heading);
        EXPECT_EQ(label->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(label->GetToolTipText(), "the figure's skin");
        EXPECT_EQ(label->GetSize().x, 300) << "across the panel";
        EXPECT_NE(dynamic_cast<wxStaticLine*>(children.back()), nullptr) << "a separator follows";
    }
    panel->DestroyChildren();
    panel->DisplayBasicInformation(nullptr, 1);
    EXPECT_TRUE(panel->GetChildren().empty());
}

TEST_F(Builders, CheckBoxAndSliderRows)
{
    wxCheckBox* wide = TVX::GUI::CreateCheckBox(Builder(), "Smooth", 0);
    EXPECT_EQ(wide->GetRect(), wxRect(10, 10, 260, 20));
    EXPECT_EQ(Cursor().Y(), 10) << "no row advance";
    EXPECT_EQ(Cursor().X(), 10 + 260);
    Cursor().GoHome();
    Cursor().SetY(40);
    wxCheckBox* narrow = TVX::GUI::CreateCheckBox(Builder(), "Filter", 100);
    EXPECT_EQ(narrow->GetSize(), wxSize(100, 20));
    EXPECT_FALSE(narrow->GetValue());

    Cursor().GoHome();
    Cursor().SetY(70);
    wxSlider* slider = TVX::GUI::CreateSliderAndLabel(Builder(), "Mix", 70123);
    EXPECT_EQ(slider->GetPosition(), wxPoint(150, 70));
    EXPECT_EQ(slider->GetValue(), 5000);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 10000);
    EXPECT_GE(slider->GetSize().x, 60);
    EXPECT_EQ(GetTVXIDFromWindow(slider), 70123);
    EXPECT_EQ(Cursor().Y(), 70) << "no row advance";
}

// A fixed-size, ellipsised label takes its text's size and follows it.
TEST_F(Builders, AutoscaledTextTakesItsContentsSize)
{
    auto* text =
        new TVX::GUI::TVXwxStaticText(panel, wxID_ANY, "Tarvix", wxPoint(10, 0), wxSize(10, 10), wxST_NO_AUTORESIZE);
    ASSERT_NE(text->GetWindowStyleFlag() & 0x11, 0);
    TVX::GUI::MakeTextAutoscale(text);
    EXPECT_EQ(text->GetWindowStyleFlag() & 0x11, 0);
    WindowToolkit::Get().Run(0.2);
    wxTheApp->ProcessIdle();
    EXPECT_GE(text->GetSize().x, text->GetBestSize().x);
    EXPECT_GE(text->GetSize().y, text->GetBestSize().y);
    const int before = text->GetSize().x;
    text->SetLabel("Tarvix with a longer name");
    EXPECT_GT(text->GetSize().x, before);

    auto* click = new TVX::GUI::wxClickTextB(panel, wxID_ANY, "more");
    EXPECT_NE(click->GetWindowStyleFlag() & 0x20000, 0);
}

// A label on screen given a 20-pixel font, then fitted to a width its text
// fills at some height, ends at the largest height whose text fits: 12
// pixels for the width of the text at 12 pixels; one that fits keeps its
// font; one that fits at no height stops at the floor of 4 pixels. (The
// toolkit's natural size of a label follows a font change only once the
// label is restyled on screen, and rounds a pixel up: fitted by it, every
// label ran down to 4 pixels.)
TEST_F(Builders, FontFittingEndsAtTheLargestHeightWhoseTextFits)
{
    const wxString text = "Brush opacity and size";
    // The text's width and the font's pixel height, as a window given
    // height h measures them.
    const auto measured = [&](int h) {
        auto* probe = new wxStaticText(panel, wxID_ANY, text, wxPoint(0, 300));
        TVX::GUI::SetFontHeight(probe, h);
        const wxSize size(probe->GetTextExtent(text).GetWidth(), probe->GetFont().GetPixelSize().GetHeight());
        probe->Destroy();
        return size;
    };
    ASSERT_GT(measured(13).GetWidth(), measured(12).GetWidth()) << "12 is the largest height that fits";
    struct Case {
        const char* name;
        int width;
        int fontPixels;
    };
    const Case cases[] = {
        {"fits at 12 pixels", measured(12).GetWidth(), measured(12).GetHeight()},
        {"fits as it is", measured(20).GetWidth() + 10, measured(20).GetHeight()},
        {"fits at no height", 3, measured(4).GetHeight()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = new wxStaticText(panel, wxID_ANY, text, wxPoint(10, 40), wxDefaultSize, wxST_NO_AUTORESIZE);
        WindowToolkit::Get().Run(0.05);  // on screen in the panel's font
        TVX::GUI::SetFontHeight(label, 20);
        label->SetSize(c.width, 30);
        TVX::GUI::ResizeFontToFitWidget(label);
        EXPECT_EQ(label->GetFont().GetPixelSize().GetHeight(), c.fontPixels);
        label->Destroy();
    }
}

// 64 x 32 pixels stored bottom row first, drawn into 128 x 64: doubled, the
// first stored row at the bottom; a second draw at that size uses the cache.
TEST_F(Builders, ImagePanelShowsTheMapUprightAndScaled)
{
    std::vector<unsigned char> pixels(64 * 32 * 3, 0);
    for (int x = 0; x < 64; ++x) {
        pixels[x * 3 + 0] = 255;            // row 0 (stored first): red
        pixels[(31 * 64 + x) * 3 + 2] = 255;  // row 31: blue
    }
    auto* image = new TVX::GUI::wxImagePanel(panel, pixels.data(), 64, 32);
    pixels.assign(pixels.size(), 0);  // the panel keeps its own copy
    EXPECT_EQ(image->GetSize(), wxSize(64, 32));
    EXPECT_EQ(image->CachedSize(), wxSize(-1, -1));
    EXPECT_EQ(image->Image().GetRed(5, 31), 255) << "the first stored row is the image's bottom";
    EXPECT_EQ(image->Image().GetBlue(5, 0), 255);

    wxBitmap target(128, 64, 24);
    {
        wxMemoryDC dc(target);
        image->render(dc);
    }
    EXPECT_EQ(image->CachedSize(), wxSize(128, 64));
    const wxImage drawn = target.ConvertToImage();
    EXPECT_EQ(wxColour(drawn.GetRed(50, 63), drawn.GetGreen(50, 63), drawn.GetBlue(50, 63)), wxColour(255, 0, 0));
    EXPECT_EQ(wxColour(drawn.GetRed(50, 0), drawn.GetGreen(50, 0), drawn.GetBlue(50, 0)), wxColour(0, 0, 255));
    EXPECT_EQ(wxColour(drawn.GetRed(50, 32), drawn.GetGreen(50, 32), drawn.GetBlue(50, 32)), wxColour(0, 0, 0));
}

// Texts from other threads wait for the next text on the GUI thread; the
// newest is on top and 100 lines stay. The canvas reports a second press
// without a release there.
TEST_F(Builders, DebugWindowKeepsTheLatestHundredLines)
{
    EXPECT_EQ(TVX::GUI::debugWindow(), nullptr) << "nothing in the program opens one";
    TVX::GUI::TVX_WX_PrintMessage("%s", "nowhere");  // no window: nothing happens
    auto* window = new TVX::GUI::TVX_WX_DebugWindow;
    ASSERT_TRUE(window->Create());
    TVX::GUI::SetDebugWindow(window);
    EXPECT_EQ(window->GetTitle(), "Debug Window");
    EXPECT_EQ(window->GetSize(), wxSize(500, 500));

    std::thread([] {
        TVX::GUI::TVX_WX_PrintMessage("worker %d", 1);
        TVX::GUI::TVX_WX_PrintMessage("worker %d", 2);
    }).join();
    EXPECT_EQ(window->List()->GetCount(), 0u) << "queued until the GUI thread prints";
    TVX::GUI::TVX_WX_PrintMessage("gui %d", 3);
    ASSERT_EQ(window->List()->GetCount(), 3u);
    EXPECT_EQ(window->List()->GetString(0), "gui 3");
    EXPECT_EQ(window->List()->GetString(1), "worker 2");
    EXPECT_EQ(window->List()->GetString(2), "worker 1");
    for (int i = 0; i < 120; ++i) TVX::GUI::TVX_WX_PrintMessage("line %d", i);
    EXPECT_EQ(window->List()->GetCount(), 100u);
    EXPECT_EQ(window->List()->GetString(0), "line 119");

    TVX_WX_GL_Canvas* canvas = WindowToolkit::Get().Canvas();
    TVX_ResetCanvasState();
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(canvas);
    canvas->OnMouseLeftDown(press);
    canvas->OnMouseLeftDown(press);
    EXPECT_EQ(window->List()->GetString(0), "*** Multi-click detected. Ignoring");
    wxMouseEvent rightUp(wxEVT_RIGHT_UP);
    rightUp.SetEventObject(canvas);
    canvas->OnMouseRightUp(rightUp);
    EXPECT_EQ(window->List()->GetString(0), "*** Multi-click detected (OnMouseRightUp). Ignoring");
    wxMouseEvent release(wxEVT_LEFT_UP);
    release.SetEventObject(canvas);
    canvas->OnMouseLeftUp(release);
    TVX_ResetCanvasState();

    window->Destroy();
    wxTheApp->ProcessIdle();  // where the toolkit deletes closed frames
    EXPECT_EQ(TVX::GUI::debugWindow(), nullptr) << "a closed window is forgotten";
}

int displays = 0;
std::vector<wxSize> reshapes;
void CountDisplay() { ++displays; }
void RecordReshape(int width, int height) { reshapes.emplace_back(width, height); }

// The plain canvas draws through the window wrapper's display callback and
// tells the reshape callback its client size.
TEST_F(Builders, PlainGLCanvasCallsTheWrappersCallbacks)
{
    const TVX_WindowCallbacks saved = TVX_WindowWrapper_Callbacks();
    displays = 0;
    reshapes.clear();
    TVX_WindowWrapper_DisplayFunc(CountDisplay);
    TVX_WindowWrapper_Callbacks().fOnReshape = RecordReshape;
    auto* canvas = new TVX::GUI::GLCanvas(panel, wxID_ANY, wxPoint(0, 0), wxSize(120, 80), 0, "GLCanvas");
    // Until the canvas is on screen and painted (a busy machine takes longer).
    for (int i = 0; i < 100 && displays == 0; ++i) WindowToolkit::Get().Run(0.02);
    canvas->SetSize(160, 100);
    for (int i = 0; i < 100 && (reshapes.empty() || reshapes.back() != wxSize(160, 100)); ++i)
        WindowToolkit::Get().Run(0.02);
    TVX_WindowWrapper_Callbacks() = saved;
    EXPECT_GT(displays, 0);
    ASSERT_FALSE(reshapes.empty());
    EXPECT_EQ(reshapes.back(), wxSize(160, 100));
    EXPECT_NE(canvas->GetWindowStyleFlag() & wxFULL_REPAINT_ON_RESIZE, 0);
}

}  // namespace
