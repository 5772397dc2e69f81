// Interface rescaling on real toolkit windows: records made at first sight,
// windows restored from them at every layout, the menu frame fitted to its
// content (or its content shrunk to the frame), panels and trees sized.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/treectrl.h>

#include "WindowToolkit.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"

namespace {

class MenuFrameDouble final : public TVX_HostMenuFrame {
public:
    wxWindow* Window() override { return frame; }
    wxWindow* frame = nullptr;
};

int FontPixels(wxWindow* window) { return window->GetFont().GetPixelSize().GetHeight(); }

// A menu frame 770 x 468 over the main window with one page panel, as the
// panels floor builds it.
class RescalingTest : public testing::Test {
protected:
    void SetUp() override
    {
        WindowToolkit& toolkit = WindowToolkit::Get();
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        toolkit.Reinstall();
        main = toolkit.Frame();
        application = &toolkit.application;
        application->rescaleMenuFrame = false;
        menu = new wxFrame(main, wxID_ANY, "Rescaling test menu", wxDefaultPosition, wxDefaultSize,
                           wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR, "frame");
        menu->SetClientSize(770, 468);
        page = new wxPanel(menu, wxID_ANY, wxPoint(0, 0), wxSize(300, 200), 0, "panel");
        // A frame stretches a lone child over its client area; the menu has several.
        new wxWindow(menu, wxID_ANY, wxPoint(310, 0), wxSize(20, 20));
        host.frame = menu;
        TVX_AssignHostMenuFrame(&host);
        TVX::GUI::TVX_InstallInterfaceRescaling();
    }
    void TearDown() override
    {
        TVX_AssignHostMenuFrame(nullptr);
        TVX::GUI::TVX_InstallInterfaceRescaling(false);
        application->rescaleMenuFrame = false;
        if (menu) menu->Destroy();
    }

    TVX::GUI::MainWindow* main = nullptr;
    FakeApplication* application = nullptr;
    wxFrame* menu = nullptr;
    wxPanel* page = nullptr;
    MenuFrameDouble host;
};

// A window built at 200 x 20 with a 14-pixel font and enlarged later by
// other code returns to its built geometry in the next layout, however often
// the layout runs.
TEST_F(RescalingTest, EveryLayoutRestoresTheBuiltGeometry)
{
    auto* label = new wxStaticText(page, wxID_ANY, "Size", wxPoint(12, 10), wxSize(200, 20),
                                   wxST_NO_AUTORESIZE, "staticText");
    TVX::GUI::SetFontHeight(label, 14);
    const int builtFont = FontPixels(label);
    const double builtPoints = label->GetFont().GetFractionalPointSize();
    EXPECT_LE(builtFont, 14);

    main->HandleInterfaceReshape();  // the layout's first step is the menu-frame pass
    ASSERT_NE(TVX::GUI::FindOriginalGeometry(label), nullptr);
    EXPECT_EQ(TVX::GUI::FindOriginalGeometry(label)->fontHeight, builtFont);
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        label->SetSize(250, 40, 260, 44);
        TVX::GUI::SetFontHeight(label, 22);
        if (pass == 0)
            main->HandleInterfaceReshape();
        else if (TVX::GUI::TVX_WX_App* app = WindowToolkit::Get().App())
            app->OnMenuFrameChanged();
        EXPECT_EQ(label->GetRect(), wxRect(12, 10, 200, 20));
        EXPECT_EQ(FontPixels(label), builtFont);
        EXPECT_DOUBLE_EQ(label->GetFont().GetFractionalPointSize(), builtPoints);
        EXPECT_EQ(TVX::GUI::GetOriginalSize(label), wxSize(200, 20));
    }
}

// Option off: the frame is 10 pixels taller than its lowest content (at least
// 488), the panels one and two levels deep take that height, deeper ones and
// other windows keep theirs, and trees reach the bottom of their parents
// without counting as content.
TEST_F(RescalingTest, MenuFrameGrowsToItsContent)
{
    auto* inner = new wxPanel(page, wxID_ANY, wxPoint(0, 20), wxSize(300, 100), 0, "panel");
    auto* deepest = new wxPanel(inner, wxID_ANY, wxPoint(0, 0), wxSize(300, 50), 0, "panel");
    auto* button = new wxWindow(page, wxID_ANY, wxPoint(10, 280), wxSize(80, 20));
    auto* tree = new wxTreeCtrl(page, wxID_ANY, wxPoint(0, 40), wxSize(300, 900));

    main->HandleInterfaceReshapeMenuFrameOnly();
    EXPECT_EQ(menu->GetClientSize(), wxSize(770, 488));
    EXPECT_EQ(page->GetSize(), wxSize(300, 488));
    EXPECT_EQ(inner->GetSize(), wxSize(300, 488));
    EXPECT_EQ(deepest->GetSize(), wxSize(300, 50));
    EXPECT_EQ(button->GetSize(), wxSize(80, 20));
    EXPECT_EQ(tree->GetRect(), wxRect(0, 40, page->GetClientSize().GetWidth(), 488 - 40));

    // Content reaching y 600 (a window built later) makes the frame 610 high.
    new wxWindow(page, wxID_ANY, wxPoint(10, 580), wxSize(80, 20));
    main->HandleInterfaceReshapeMenuFrameOnly();
    EXPECT_EQ(menu->GetClientSize(), wxSize(770, 610));
    EXPECT_EQ(page->GetSize().GetHeight(), 610);
}

// Option on: content reaching y 1000 in a parent 800 high is laid out again
// with the vertical ratio 0.975 x 800 / 1000 = 0.78, and fonts follow the
// smaller ratio.
TEST_F(RescalingTest, OptionOnShrinksContentToItsParent)
{
    application->rescaleMenuFrame = true;
    auto* parent = new wxPanel(page, wxID_ANY, wxPoint(0, 0), wxSize(300, 800), 0, "panel");
    auto* tall = new wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(100, 1000), 0, "panel");
    TVX::GUI::SetFontHeight(tall, 15);
    const int font = FontPixels(tall);
    main->RecurseAllWXChildren(parent, 1.0f, 1.0f);
    EXPECT_EQ(tall->GetRect(), wxRect(0, 0, 100, 780));
    // The font asked for at trunc(F x 0.78) pixels, as the builders would set it.
    auto* reference = new wxWindow(page, wxID_ANY);
    TVX::GUI::SetFontHeight(reference, static_cast<int>(static_cast<float>(font) * 0.78f));
    EXPECT_EQ(FontPixels(tall), FontPixels(reference));
    EXPECT_LT(FontPixels(tall), font);
    EXPECT_EQ(parent->GetSize(), wxSize(300, 800));
    EXPECT_EQ(main->previousRescaledWindow, nullptr);

    // Content that fits is restored, not shrunk.
    tall->SetSize(100, 700);
    TVX::GUI::ResetOriginalSize(tall);
    main->RecurseAllWXChildren(parent, 1.0f, 1.0f);
    EXPECT_EQ(tall->GetRect(), wxRect(0, 0, 100, 700));
}

// A window no pass has seen measures as it is and gets the next id; ids stay
// with the window.
TEST_F(RescalingTest, OriginalSizeOfAnUnseenWindowAndItsId)
{
    auto* fresh = new wxWindow(page, wxID_ANY, wxPoint(5, 5), wxSize(64, 32));
    const int before = TVX::GUI::ReshapeIDsGivenOut();
    EXPECT_EQ(TVX::GUI::GetOriginalSize(fresh), wxSize(64, 32));
    int id = 0;
    ASSERT_TRUE(GetCustomIntFromWindow(fresh, TVX_Tag_UniqueReshapeID, id));
    EXPECT_EQ(id, 90210 + before + 1) << "ids count up from 90211";
    EXPECT_EQ(TVX::GUI::GetUniqueIDForWXWindowReshape(fresh), id);
    EXPECT_EQ(TVX::GUI::FindOriginalGeometry(fresh), nullptr);
    fresh->SetSize(70, 40);
    EXPECT_EQ(TVX::GUI::GetOriginalSize(fresh), wxSize(70, 40));
    auto* next = new wxWindow(page, wxID_ANY);
    EXPECT_EQ(TVX::GUI::GetUniqueIDForWXWindowReshape(next), id + 1);
}

// Without a host that knows the frame, the base service finds the menu frame
// among the main window's children by its title.
TEST_F(RescalingTest, TheBaseServiceFindsTheMenuFrameByItsTitle)
{
    TVX_AssignHostMenuFrame(nullptr);
    EXPECT_EQ(TVX_MenuFrame().Window(), nullptr);
    menu->SetTitle("Tarvix Menu");
    EXPECT_EQ(TVX_MenuFrame().Window(), menu);
}

}  // namespace
