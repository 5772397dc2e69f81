// The wx back end of TOS under a real (virtual) display. Only operations that
// open no modal window are exercised: a test must never wait for a user.
#include "window/TOSBackend_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <string>

#include "core/TOS.h"
#include "WindowToolkit.h"
#include "support/TempFolder.h"
#include "core/KZMCoreHooks.h"

namespace {

// The toolkit is started once for the whole program (WindowToolkit).
class TOSBackendWx : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowToolkit::Get().Ready()) << "the toolkit could not open the display";
        InstallTOSBackend_wx();
    }
};

// The six boxes of TOS as the toolkit gets them: a wrong default makes Enter
// answer the opposite of what the question expects.
TEST(TOSBackendWxStyle, BoxesOfTOSKeepTheirButtonsIconsAndDefaults)
{
    struct Case {
        TOSButtons buttons;
        TOSIcon icon;
        TOSAnswer defaultButton;
        long style;
    } cases[] = {
        {TOSButtons::Ok, TOSIcon::Plain, TOSAnswer::Ok, wxOK | wxICON_NONE},                              // Message
        {TOSButtons::Ok, TOSIcon::Warning, TOSAnswer::Ok, wxOK | wxICON_WARNING},                        // ErrorMessage
        {TOSButtons::OkCancel, TOSIcon::Warning, TOSAnswer::Ok, wxOK | wxCANCEL | wxICON_WARNING},        // MessageOkCancel
        {TOSButtons::YesNo, TOSIcon::Warning, TOSAnswer::Yes, wxYES_NO | wxICON_WARNING},                // MessageYesNoB(true)
        {TOSButtons::YesNo, TOSIcon::Warning, TOSAnswer::No, wxYES_NO | wxICON_WARNING | wxNO_DEFAULT},  // MessageYesNo
        {TOSButtons::YesNoCancel, TOSIcon::Warning, TOSAnswer::Yes, wxYES_NO | wxCANCEL | wxICON_WARNING},
    };
    for (const Case& c : cases) {
        TOSMessageBox box;
        box.buttons = c.buttons;
        box.icon = c.icon;
        box.defaultButton = c.defaultButton;
        EXPECT_EQ(TOSBackend_wx_MessageStyle(box), c.style) << static_cast<int>(c.buttons);
    }
    // wxYES_DEFAULT and wxOK_DEFAULT are 0: Yes and OK are the toolkit's own defaults.
    EXPECT_EQ(wxYES_DEFAULT, 0);
    EXPECT_EQ(wxOK_DEFAULT, 0);
}

TEST_F(TOSBackendWx, InstallsOnceAndPollsKeys)
{
    EXPECT_EQ(&TOS_GetBackend(), &GetTOSBackend_wx());
    InstallTOSBackend_wx();
    EXPECT_EQ(&TOS_GetBackend(), &GetTOSBackend_wx());

    // Nobody presses keys on the virtual display.
    EXPECT_FALSE(OS.IsShiftHeldRightNow());
    EXPECT_FALSE(OS.IsCtrlHeldRightNow());
    EXPECT_FALSE(OS.IsAltHeldRightNow());
    EXPECT_FALSE(OS.IsEscHeldRightNow());
}

TEST_F(TOSBackendWx, SettingsFolderComesFromTheToolkit)
{
    TempFolder home;
    const char* previous = getenv("HOME");
    std::string saved = previous ? previous : "";
    std::string homePath = home.Root().substr(0, home.Root().size() - 1);
    setenv("HOME", homePath.c_str(), 1);

    EXPECT_EQ(GetTOSBackend_wx().GetUserConfigFolder(), homePath);
    std::string folder;
    EXPECT_TRUE(OS.CreateApplicationDataFolder(folder, "Tarvix"));
    EXPECT_EQ(folder, home.Path(".Tarvix/"));
    EXPECT_TRUE(TOS::DirectoryExists(folder.c_str()));
    EXPECT_EQ(GetTOSBackend_wx().GetDocumentsFolder().rfind(homePath, 0), 0u);

    if (previous)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// Only web, mail and file addresses reach the browser; anything else (an
// option-like text, a script address) is refused before anything starts.
TEST_F(TOSBackendWx, RefusesAddressesThatAreNotWebPages)
{
    for (const char* url : {"javascript:alert(1)", "--help", "", "smb://server/share", "/etc/passwd"})
        EXPECT_FALSE(OS.LaunchURL(url)) << url;
    EXPECT_FALSE(OS.LaunchApp(""));
}

TEST_F(TOSBackendWx, ClipboardRoundTrip)
{
    const std::string text = "Caf\xc3\xa9 100% \xe2\x82\xac";
    ASSERT_TRUE(OS.SetClipboardText(text.c_str()));
    char buffer[64];
    EXPECT_TRUE(OS.GetClipboardText(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), text);
}

}  // namespace
