// The import dialogs in the action panel region: which panel a file gets, its
// header, the options it shows and stores, the import through "OK", and what
// a failed import leaves on screen.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "io/TVX_IOManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_WX_ImportPanels.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "window/TVX_FloatSpinCtrl.h"

namespace {

// Builds the import panels through the panel factory and follows each option from the control to
// the I/O manager and, for the OBJ file, on to the imported object. PanelFor hands the file name
// to the I/O manager and then asks the factory for a panel. Tests then send events to the
// controls, press a button or call PerformAction. The fixture's records of messages, modes, menus
// and queued events show whether the finishing steps ran or the dialog was left alone.
class ImportPanels : public PanelTest {
protected:
    // The panel the menu frame would build for the file in mode 11.
    TVX::GUI::BaseWindowUtilitiesPanel* PanelFor(const std::string& file)
    {
        // The factory receives only the region, so the file must be given to the I/O manager
        // first; otherwise the panel would be chosen for an earlier file.
        IO()->ConsiderImportingFile(file.c_str());
        TVX::GUI::BaseWindowUtilitiesPanel* panel = TVX::GUI::MakeImportPanel(Region());
        // No panel is a valid answer, as for an unknown extension, so null is returned to the
        // caller instead of being populated.
        if (panel) Populate(panel);
        return panel;
    }
    // Sends the button's event directly. ProcessWindowEvent runs the handlers before it returns,
    // so their effects can be checked on the next line.
    static void Click(wxButton* button)
    {
        wxCommandEvent event(wxEVT_BUTTON, button->GetId());
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    static void Toggle(wxCheckBox* box, bool checked)
    {
        // SetValue changes the box without sending an event, so the event is built by hand. Its
        // int carries the new state, which a handler sees through IsChecked.
        box->SetValue(checked);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(checked ? 1 : 0);
        box->ProcessWindowEvent(event);
    }
    // Types a value into the spinner and leaves the field, as the user does.
    static void Type(TVX::GUI::wxFloatSpinCtrl* spinner, const char* text)
    {
        // ChangeValue sets the text without an event; the spinner takes over the value in the call
        // that follows, so both steps are needed.
        spinner->TextCtrl()->ChangeValue(text);
        spinner->OnTextEntered(true);
    }
    std::string BaseOBJ() const { return std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj"; }
};

// The panel and its header come from the file's extension, compared without
// regard to case; the compressed OBJ file has a record of its own.
TEST_F(ImportPanels, EachFileGetsItsPanelAndHeader)
{
    struct Case {
        const char* file;
        const char* header;
        bool (*isPanel)(TVX::GUI::BaseWindowUtilitiesPanel*);
    };
    // The /x paths name files the test never creates, because the name alone decides the panel.
    // "figure.Cr2" must still give the header "CR2 File", and "jpeg" and "tif" share a panel class
    // but have headers of their own.
    const Case cases[] = {
        {"/x/model.obj", "Import... OBJ File", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(p); }},
        {"/x/model.objz", "Import... OBJZ File", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(p); }},
        {"/x/figure.cr2", "Import... CR2 File", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_CR2*>(p); }},
        {"/x/figure.Cr2", "Import... CR2 File", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_CR2*>(p); }},
        {"/x/figure.crz", "Import... CRZ File", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_CR2*>(p); }},
        {"/x/picture.jpeg", "Import... JPEG", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_ImageMap*>(p); }},
        {"/x/picture.tif", "Import... TIF", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_ImageMap*>(p); }},
        {"/x/a.selset", "Import... Selection Set", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_SelSet*>(p); }},
        {"/x/a.MorSet", "Import... Morph Set", [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ImportPanel_MorSet*>(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TVX::GUI::BaseWindowUtilitiesPanel* panel = PanelFor(c.file);
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(c.isPanel(panel));
        const std::vector<std::string> labels = Texts(panel, "label");
        // Stops before front() is called on an empty list, which would be undefined behaviour.
        ASSERT_FALSE(labels.empty());
        EXPECT_EQ(labels.front(), c.header);
        EXPECT_EQ(Texts(panel, "button"), (std::vector<std::string>{"OK", "Cancel"}));
        panel->Destroy();
    }
    // No panel for an unknown extension, and none for a display-group set,
    // which is imported at once with the action panel blanked.
    EXPECT_EQ(PanelFor("/x/notes.txt"), nullptr);
    // Checked between the two calls, so the single mode 0 found next can only come from the
    // display group set.
    EXPECT_TRUE(modes.empty());
    EXPECT_EQ(PanelFor("/x/groups.DisplayGroupSet"), nullptr);
    EXPECT_EQ(modes, std::vector<int>{0});
}

TEST_F(ImportPanels, RegisteredAsTheImportOptionsMaker)
{
    TVX::GUI::ClearPanelMakers();
    TVX::GUI::RegisterDialogPanels();
    TVX::GUI::PanelMaker maker = TVX::GUI::ActionPanelMaker(11);
    ASSERT_TRUE(maker);
    // The file is considered before the maker runs, since the maker takes only the region. The
    // capital "CRZ" must lead to the same panel as "crz".
    IO()->ConsiderImportingFile("/x/figure.CRZ");
    TVX::GUI::BaseWindowUtilitiesPanel* panel = maker(Region());
    EXPECT_NE(dynamic_cast<TVX::GUI::ImportPanel_CR2*>(panel), nullptr);
    TVX::GUI::ClearPanelMakers();
}

TEST_F(ImportPanels, ObjOptionsShowTheStoredValuesAndMorphTargetGreysTheOthers)
{
    TVX_IOManager* io = IO();
    io->FlipUVsVerticallyOnImport = true;
    // The I/O manager keeps a factor and the spinner shows a percentage, so 0.25 must appear as
    // 25.
    io->ScaleFactor = 0.25f;
    io->ImportMaps = false;
    auto* panel = dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(PanelFor("/x/model.obj"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Texts(panel, "check"),
              (std::vector<std::string>{"As Morph Target", "Flip Normals", "Flip UVs Horizontally", "Flip UVs Vertically",
                                        "Center Object", "Use 'Internal Name' for groups", "Import Textures"}));
    EXPECT_FALSE(panel->morphTarget->GetValue());
    EXPECT_FALSE(panel->flipU->GetValue());
    EXPECT_TRUE(panel->flipV->GetValue());
    EXPECT_FLOAT_EQ(panel->scale->GetValue(), 25.0f);
    EXPECT_FALSE(panel->importTextures->GetValue());

    // Lists every option apart from the morph target box itself; a new option that the box should
    // grey belongs here as well.
    wxWindow* others[] = {panel->flipNormals, panel->flipU,          panel->flipV,         panel->scale,
                          panel->center,      panel->internalNames, panel->importTextures};
    for (wxWindow* control : others) EXPECT_TRUE(control->IsEnabled());
    // Toggle is needed here, not a bare SetValue: the greying is done in response to the check box
    // event.
    Toggle(panel->morphTarget, true);
    for (wxWindow* control : others) EXPECT_FALSE(control->IsEnabled());
    EXPECT_TRUE(panel->flipV->GetValue());  // greyed, not changed
    Toggle(panel->morphTarget, false);
    for (wxWindow* control : others) EXPECT_TRUE(control->IsEnabled());
}

// "OK" stores every option before the import runs, also when the import then
// fails (here: no such file), and a scale of exactly 100 % does not scale.
TEST_F(ImportPanels, ScaleOptionStoresTheFactorAndSwitchesScalingOnlyAwayFrom100)
{
    struct Case {
        const char* typed;
        bool scaleOn;
        float factor;
    };
    // The typed percentage is divided by 100 to give the factor. "100.5" gives 1.005 and switches
    // scaling on, while "100" gives 1.0 and leaves it off.
    for (const Case& c : {Case{"100", false, 1.0f}, Case{"100.5", true, 1.005f}, Case{"50", true, 0.5f}}) {
        SCOPED_TRACE(c.typed);
        // Starts at the opposite of the expected value, so the check below passes only if the
        // panel has stored the option.
        IO()->ScaleOnImport = !c.scaleOn;
        auto* panel = dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(PanelFor(install.Path("missing.obj")));
        ASSERT_NE(panel, nullptr);
        Type(panel->scale, c.typed);
        Toggle(panel->center, true);
        EXPECT_FALSE(panel->PerformAction());
        EXPECT_EQ(IO()->ScaleOnImport, c.scaleOn);
        EXPECT_FLOAT_EQ(IO()->ScaleFactor, c.factor);
        EXPECT_TRUE(IO()->CenterOnImport);
        panel->Destroy();
    }
}

// Follows a successful import from the button to the object in the scene, then checks the steps
// that come after it: the expanded tree, the queued events, the menu change and the panel mode.
TEST_F(ImportPanels, OkImportsTheObjThenShowsTheManagerTree)
{
    auto* panel = dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(PanelFor(BaseOBJ()));
    ASSERT_NE(panel, nullptr);
    TVX_ObjectManager* objects = TVX_Objects();
    // Collapsed beforehand, so that finding the tree expanded afterwards shows the import opened
    // it.
    objects->GetObjectTree()->SetCollapsed(true);
    Click(panel->OkButton());
    // Asserted because the lines below need the object; a failed import would leave none to
    // examine.
    ASSERT_EQ(objects->GetObjectCount(), 1);
    TVX_Object* object = objects->GetCurrentObject();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName(), "base.obj");
    ASSERT_NE(object->GetMesh(), nullptr);
    EXPECT_EQ(object->GetMesh()->GetVertexCount(), 19158);  // the file's "v" lines
    // The object is named after the file alone, "base.obj", while OBJFileName keeps the whole
    // path.
    EXPECT_EQ(object->OBJFileName, BaseOBJ());
    EXPECT_FALSE(objects->GetObjectTree()->Collapsed());
    // Comparing whole vectors checks order and number as well: 7022 comes before 12016, and
    // nothing else is queued.
    EXPECT_EQ(queued, (std::vector<int>{7022, 12016}));
    EXPECT_EQ(menus, std::vector<int>{1011});
    EXPECT_EQ(modes, std::vector<int>{2});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "> Importing the OBJ file " + BaseOBJ());
}

// A failed import says so, changes nothing and leaves the dialog as it was:
// no finishing steps, no refresh queued.
TEST_F(ImportPanels, FailedImportKeepsTheDialogAndReports)
{
    const std::string broken = install.Write("broken.obj", "this is no mesh\n");
    const std::string missing = install.Path("absent.obj");
    // Two ways to fail: a file that can be read but holds no mesh, and one that does not exist.
    for (const std::string& file : {broken, missing}) {
        SCOPED_TRACE(file);
        // Drops the messages of the previous pass, so the warning looked for below was given for
        // this file.
        messages.clear();
        auto* panel = dynamic_cast<TVX::GUI::ImportPanel_OBJ*>(PanelFor(file));
        ASSERT_NE(panel, nullptr);
        Click(panel->OkButton());
        EXPECT_EQ(TVX_Objects()->GetObjectCount(), 0);
        EXPECT_TRUE(queued.empty());
        EXPECT_TRUE(menus.empty());
        EXPECT_TRUE(modes.empty());
        EXPECT_TRUE(panel->IsShown());
        // Searching backwards from position 0 matches only at the start of the text, so this finds
        // messages that begin with "! ".
        const bool warned = std::any_of(messages.begin(), messages.end(),
                                        [](const std::string& m) { return m.rfind("! ", 0) == 0; });
        EXPECT_TRUE(warned);
        panel->Destroy();
    }
    // The missing file has to stay last in the loop: messages are cleared on every pass, so only
    // those of the final file are left here.
    EXPECT_EQ(messages.back(), "! Cannot open the file " + missing);
}

TEST_F(ImportPanels, CancelBlanksTheActionPanelAndStoresNothing)
{
    auto* panel = dynamic_cast<TVX::GUI::ImportPanel_CR2*>(PanelFor("/x/figure.cr2"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Texts(panel, "check"), (std::vector<std::string>{"Import Morphs", "Import Textures"}));
    EXPECT_FALSE(panel->importMorphs->GetValue());
    EXPECT_TRUE(panel->importTextures->GetValue());
    // Both boxes are moved away from their initial states, so a Cancel that stored them would show
    // up in the I/O manager's values below.
    Toggle(panel->importMorphs, true);
    Toggle(panel->importTextures, false);
    Click(panel->CancelButton());
    EXPECT_EQ(modes, std::vector<int>{0});
    EXPECT_FALSE(IO()->ImportMorphs);
    EXPECT_TRUE(IO()->ImportMaps);
}

// The set dialogs store their merge option; with no current object the set
// cannot be imported, and the dialog stays.
TEST_F(ImportPanels, SetDialogsStoreMergeAndStayWhenNothingWasImported)
{
    const std::string set = install.Write("a.MorSet", "morphs 0\n");
    auto* panel = dynamic_cast<TVX::GUI::ImportPanel_MorSet*>(PanelFor(set));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Texts(panel, "check"), std::vector<std::string>{"Merge Set"});
    EXPECT_TRUE(panel->mergeSet->GetValue());
    // The box starts ticked, so the false found afterwards proves that the option was stored
    // although the import failed.
    Toggle(panel->mergeSet, false);
    EXPECT_FALSE(panel->PerformAction());
    EXPECT_FALSE(IO()->MergeMorphSets);
    // No mode was requested, not even the blank mode 0 that Cancel asks for, so the dialog stays
    // open for another try.
    EXPECT_TRUE(modes.empty());
}

}  // namespace
