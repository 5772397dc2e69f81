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
class wxWindow;
namespace TVX::GUI {
class BaseWindowUtilitiesPanel;
}

class PanelTest : public testing::Test, protected TestInstallation {
protected:
    void SetUp() override;
    void TearDown() override;

    // The action panel region; null when the toolkit could not start.
    static wxWindow* Region();
    TVX_IOManager* IO() const;
    // Fills the panel as the menu frame does.
    static void Populate(TVX::GUI::BaseWindowUtilitiesPanel* panel);
    template <class P>
    P* Build()
    {
        auto* panel = new P(Region());
        Populate(panel);
        return panel;
    }
    // Runs the toolkit's pending events (the spinners post theirs).
    static void Drain();
    // The texts of the panel's children of a toolkit class name ("label",
    // "check", "button"), in creation order.
    static std::vector<std::string> Texts(wxWindow* panel, const char* name);

    std::vector<int> queued;            // commands pushed, in order
    std::vector<int> modes;             // action panel modes asked for
    std::vector<int> menus;             // secondary menus asked for
    int actionPanelUpdates = 0;
};
