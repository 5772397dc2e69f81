#pragma once
// The menu frame on the virtual display: the toolkit's application object
// started once per test program with the panels' hooks installed, so its
// start-up makes the main window and the menu frame through the window's
// menu-frame service. Each test gets a headless application with the real
// managers (tool lists, undo journal, navigation history) and a recording
// command sink.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "window/TVX_WindowServices.h"

class TVX_ViewportManager;
class wxWindow;
namespace TVX::GUI {
class MenuFrame;
class TVX_WX_App;
}  // namespace TVX::GUI

// The named commands the controls ran, with the id each carried (-1: none).
class RecordingCommands final : public TVX_HostCommands {
public:
    bool CallCommandByName(const char* name) override { return CallCommandByNameWithID(name, -1); }
    bool CallCommandByNameWithID(const char* name, int id) override
    {
        calls.push_back({name, id});
        return true;
    }
    struct Call {
        std::string name;
        int id;
    };
    std::vector<Call> calls;
};

// One row of a menu as the user sees it: the text of an entry or label,
// "-" for a separator line.
struct MenuRow {
    std::string text;
    bool highlighted = false;     // a background colour of its own
    unsigned char colour[3] = {};  // that colour
    bool enabled = true;
    wxWindow* window = nullptr;
};

class MenuFrameTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The shown rows of a window's children, in creation order.
    static std::vector<MenuRow> Rows(wxWindow* parent);
    // The texts alone.
    static std::vector<std::string> Texts(const std::vector<MenuRow>& rows);
    // The panel shown in a region (its shown child), or null.
    wxWindow* RegionPanel(int region) const;
    // Presses the left button on the row with this text.
    void Click(const std::vector<MenuRow>& rows, const std::string& text);
    // Runs the toolkit's event loop for a while.
    static void Run(double seconds);

    TVX::GUI::MenuFrame* frame = nullptr;
    TVX::GUI::TVX_WX_App* app = nullptr;
    RecordingCommands commands;
    std::unique_ptr<ScriptedOS> scripted;
    TempFolder install;
    TempFolder config;
    std::unique_ptr<TVX_ViewportManager> viewports;
    std::string savedMainPath;
};
