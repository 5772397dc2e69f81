// The wx back end of TOS under a real (virtual) display. Only operations that
// open no modal window are exercised: a test must never wait for a user.
#include "window/TOSBackend_wx.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/TOS.h"
#include "WindowToolkit.h"
#include "support/ScopedEnvironment.h"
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
    std::string homePath = home.Root().substr(0, home.Root().size() - 1);
    ScopedEnvironment variable("HOME", homePath.c_str());

    EXPECT_EQ(GetTOSBackend_wx().GetUserConfigFolder(), homePath);
    std::string folder;
    EXPECT_TRUE(OS.CreateApplicationDataFolder(folder, "Tarvix"));
    EXPECT_EQ(folder, home.Path(".Tarvix/"));
    EXPECT_TRUE(TOS::DirectoryExists(folder.c_str()));
    EXPECT_EQ(GetTOSBackend_wx().GetDocumentsFolder().rfind(homePath, 0), 0u);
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

// The toolkit's patterns compare letters as they are, so "*.OBJ" hid
// "figure.obj": every pattern gains an any-case spelling after its own.
TEST(TOSBackendWxWildcard, PatternsMatchAnyLetterCase)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*.obj", "obj files (*.obj)|*.obj;*.[oO][bB][jJ]"},
        {"*.*", "* files (*.*)|*.*"},
        {"All Supported Files|*.OBJ;*.CR2;|OBJ Files|*.OBJ||",
         "All Supported Files|*.OBJ;*.[oO][bB][jJ];*.CR2;*.[cC][rR]2|OBJ Files|*.OBJ;*.[oO][bB][jJ]"},
        {"Project Files|*.tarvix", "Project Files|*.tarvix;*.[tT][aA][rR][vV][iI][xX]"},
        {"Pictures|*.[pP][nN][gG]|All|*", "Pictures|*.[pP][nN][gG]|All|*"},
    };
    for (const auto& [wildcard, expected] : cases) {
        SCOPED_TRACE(wildcard);
        EXPECT_EQ(TOSBackend_wx_AnyCaseWildcard(wildcard), expected);
    }
}

// The GTK functions that tell what a file dialog's filters let through,
// looked up in the process (the toolkit has loaded GTK; its headers are not
// installed).
struct GtkFilters {
    struct FilterInfo {  // GtkFileFilterInfo
        int contains;
        const char* filename;
        const char* uri;
        const char* displayName;
        const char* mimeType;
    };
    struct List {  // GSList
        void* data;
        List* next;
    };
    static constexpr int kDisplayName = 1 << 2;  // GTK_FILE_FILTER_DISPLAY_NAME

    using ListFilters = List* (*)(void* chooser);
    using Filter = int (*)(void* filter, const FilterInfo* info);
    using Name = const char* (*)(void* filter);
    using FreeList = void (*)(List* list);
    ListFilters listFilters = reinterpret_cast<ListFilters>(dlsym(RTLD_DEFAULT, "gtk_file_chooser_list_filters"));
    Filter filter = reinterpret_cast<Filter>(dlsym(RTLD_DEFAULT, "gtk_file_filter_filter"));
    Name name = reinterpret_cast<Name>(dlsym(RTLD_DEFAULT, "gtk_file_filter_get_name"));
    FreeList freeList = reinterpret_cast<FreeList>(dlsym(RTLD_DEFAULT, "g_slist_free"));
    bool Loaded() const { return listFilters && filter && name && freeList; }

    // Each filter's name and the files it shows, of `files`.
    std::vector<std::pair<std::string, std::vector<std::string>>> Shown(wxFileDialog& dialog,
                                                                        const std::vector<std::string>& files) const
    {
        std::vector<std::pair<std::string, std::vector<std::string>>> result;
        List* filters = listFilters(dialog.GetHandle());
        for (List* item = filters; item; item = item->next) {
            std::vector<std::string> shown;
            for (const std::string& file : files) {
                FilterInfo info{kDisplayName, nullptr, nullptr, file.c_str(), nullptr};
                if (filter(item->data, &info)) shown.push_back(file);
            }
            result.emplace_back(name(item->data), shown);
        }
        freeList(filters);
        return result;
    }
};

// The dialog that the program shows, as GTK filters it: a folder holding
// "figure.obj" and "grey.png" shows both under the program's upper-case
// types, the filter names stay the program's own, and no nameless filter
// follows them.
TEST_F(TOSBackendWx, FileDialogShowsFilesOfAnyLetterCase)
{
    GtkFilters gtk;
    ASSERT_TRUE(gtk.Loaded());
    TempFolder folder;
    TOSFileDialogRequest request;
    request.title = "Open";
    request.folder = folder.Root();
    request.wildcard = "All Supported Files|*.OBJ;*.PNG;|OBJ Files|*.OBJ|PNG Files|*.PNG||";
    std::unique_ptr<wxFileDialog> dialog = TOSBackend_wx_MakeFileDialog(request);
    ASSERT_NE(dialog, nullptr);
    const std::vector<std::string> files = {"figure.obj", "FIGURE.OBJ", "Figure.Obj", "grey.png", "notes.txt",
                                            "obj"};
    using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
    EXPECT_EQ(gtk.Shown(*dialog, files),
              (Shown{{"All Supported Files", {"figure.obj", "FIGURE.OBJ", "Figure.Obj", "grey.png"}},
                     {"OBJ Files", {"figure.obj", "FIGURE.OBJ", "Figure.Obj"}},
                     {"PNG Files", {"grey.png"}}}));

    // A single type ("*.CR2" from an extension) reads as the toolkit names it.
    request.wildcard = "*.CR2";
    request.save = true;
    request.title = "Save";
    dialog = TOSBackend_wx_MakeFileDialog(request);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gtk.Shown(*dialog, {"out.cr2", "out.CR2", "out.obj"}),
              (Shown{{"CR2 files (*.CR2)", {"out.cr2", "out.CR2"}}}));
}

}  // namespace
