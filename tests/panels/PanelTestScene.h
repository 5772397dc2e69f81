#pragma once
// The panels' scene: the toolkit started once per test program on the
// virtual display with a frame whose right-hand region stands for the menu
// frame's action panel (308 x 468), and per test a headless application with
// its real managers (the IO manager among them) on a temporary installation
// folder. The front end's hooks record the action panel modes and secondary
// menus the panels ask for, and the queue records the commands they push.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/AppTestScene.h"

class TVX_IOManager;
class TVX_Object;
class TVX_Thingy;
class wxCheckBox;
class wxWindow;
namespace TVX::GUI {
class BaseWindowUtilitiesPanel;
class wxFloatSpinCtrl;
}

// One entry of a panel's command list as the user sees it.
struct MenuEntry {
    std::string text;
    std::string command;
    bool enabled;
    bool operator==(const MenuEntry&) const = default;
};

class PanelTest : public testing::Test, protected TestInstallation {
protected:
    void SetUp() override;
    void TearDown() override;

    // The action panel region; null when the toolkit could not start.
    static wxWindow* Region();
    TVX_IOManager* IO() const;
    // Imports the shared data's makehuman/base.obj; the new current object,
    // or null when the import failed.
    TVX_Object* ImportBase();
    // Fills the panel as the menu frame does, for the first selected item
    // and the count of selected items.
    static void Populate(TVX::GUI::BaseWindowUtilitiesPanel* panel, TVX_Thingy* item = nullptr, int count = 0);
    template <class P>
    P* Build(TVX_Thingy* item = nullptr, int count = 0)
    {
        auto* panel = new P(Region());
        Populate(panel, item, count);
        return panel;
    }

public:
    // The helpers below also serve the menu frame's tests.
    // Runs the toolkit's pending events (the spinners post theirs).
    static void Drain();
    // The texts of the panel's children of a toolkit class name ("label",
    // "check", "button"), in creation order.
    static std::vector<std::string> Texts(wxWindow* panel, const char* name);
    // The panel's check box with this caption (null when none has it).
    static wxCheckBox* Box(wxWindow* panel, const std::string& caption);
    // Sets the box as a click does and sends its event.
    static void Tick(wxCheckBox* box, bool checked);
    // The panel's float spinners, in creation order.
    static std::vector<TVX::GUI::wxFloatSpinCtrl*> Spinners(wxWindow* panel);
    // Types the text into the spinner and presses Enter.
    static void Type(TVX::GUI::wxFloatSpinCtrl* spinner, const char* text);
    // The clickable entries (texts bound to a command), in creation order.
    static std::vector<MenuEntry> Entries(wxWindow* panel);
    // Presses the left button on the window.
    static void Press(wxWindow* window);
    // The panel's first child of this class.
    template <class T>
    static T* First(wxWindow* panel)
    {
        for (wxWindow* child : Children(panel))
            if (auto* found = dynamic_cast<T*>(child)) return found;
        return nullptr;
    }
    static std::vector<wxWindow*> Children(wxWindow* panel);

protected:
    std::vector<int> queued;            // commands pushed, in order
    std::vector<int> modes;             // action panel modes asked for
    std::vector<int> menus;             // secondary menus asked for
    int actionPanelUpdates = 0;
};
