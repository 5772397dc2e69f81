// The image map, paint layer and new / resize map panels: what they show of
// the maps, which entries they enable, and what their controls change.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/image.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_ImageMapPanels.h"
#include "panels/TVX_ResizeImageMapPanel.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "support/TempFolder.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

class ImageMapPanelsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        maps = TVX_Hub()->MapManager();
        layers = TVX_Hub()->LayerManager();
        ASSERT_NE(maps, nullptr);
        ASSERT_NE(layers, nullptr);
        TVX_FrontEnd().UpdateWholeInterface.Install([this] { ++wholeUpdates; });
    }
    int MapCount() const { return maps->GetMapTree()->Items().Count(); }
    void Unhighlight()
    {
        for (int i = 0; i < MapCount(); ++i) maps->GetMapTree()->Items()[i]->SetMultiSelected(false);
    }
    static void Choose(TVX::GUI::TVXwxComboBox* box, int index)
    {
        box->RebuildItemMap();
        box->ChooseEntry(index + 2);
    }
    static void Click(wxButton* button)
    {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }

    TVX_MapManager* maps = nullptr;
    TVX_LayerManager* layers = nullptr;
    int wholeUpdates = 0;
};

// A wide map: its name, a preview made from 128 x 128 pixels and its size.
TEST_F(ImageMapPanelsTest, MapPanelPreviewsTheMapAndStatesItsSize)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Wide.png", 4096, 1024);
    ASSERT_NE(map, nullptr);
    TVX::GUI::ImageMapPanel* panel = Build<TVX::GUI::ImageMapPanel>(map, 1);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Wide.png", "Size: 4096x1024"}));
    auto* preview = First<TVX::GUI::wxImagePanel>(panel);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Image().GetWidth(), TVX::GUI::kMapPreviewSize);
    EXPECT_EQ(preview->Image().GetHeight(), TVX::GUI::kMapPreviewSize);
    // A blank map is one colour: the preview shows that colour.
    const unsigned char* pixel = map->GetPixels();
    EXPECT_EQ(preview->Image().GetRed(64, 64), pixel[0]);
    EXPECT_EQ(preview->Image().GetGreen(64, 64), pixel[1]);
    EXPECT_EQ(preview->Image().GetBlue(64, 64), pixel[2]);
    EXPECT_NE(panel->GetDropTarget(), nullptr);

    // A name a Latin-1 file name gave: the heading showed nothing at all.
    TKZMMaterialMapSource* named = maps->CreateNewImageMap("caf\xE9.png", 8, 8);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Texts(Build<TVX::GUI::ImageMapPanel>(named, 1), "label"), (Strings{"caf\xEF\xBF\xBD.png", "Size: 8x8"}));
}

// Without a highlighted map only the entries that need none are enabled.
TEST_F(ImageMapPanelsTest, MapCommandsNeedAHighlightedMap)
{
    ASSERT_NE(maps->CreateNewImageMap("One.png", 16, 16), nullptr);
    Unhighlight();
    std::vector<MenuEntry> entries = Entries(Build<TVX::GUI::ImageMapPanel>());
    Strings enabled;
    for (const MenuEntry& entry : entries)
        if (entry.enabled) enabled.push_back(entry.text);
    EXPECT_EQ(enabled, (Strings{"Create New Map...", "Import...", "Export...", "Import Into Current Layer",
                                "Paste New"}));
    maps->GetMapTree()->Items()[0]->SetMultiSelected(true);
    entries = Entries(Build<TVX::GUI::ImageMapPanel>());
    const Strings commands = {"ShowNewImageMapDialog",       "ImportImageMap",   "ExportImageMap",
                              "ImportMapIntoCurrentLayer",   "ExportMapFromCurrentLayer",
                              "ShowResizeImageMapDialog",    "ClearImageMaps",   "DeleteImageMaps",
                              "CopyImageMap",                "PasteImageMap",    "PasteNewImageMap",
                              "InvertImageMaps",             "NormalizeImageMaps", "ConvertImageMapsToGreyscale"};
    ASSERT_EQ(entries.size(), commands.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_EQ(entries[i].command, commands[i]);
        EXPECT_TRUE(entries[i].enabled);
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(commands[i]));
    }
    // "Create New Map..." opens the new-map panel.
    for (wxWindow* child : Children(Build<TVX::GUI::ImageMapPanel>()))
        if (GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == "ShowNewImageMapDialog") Press(child);
    EXPECT_EQ(modes, std::vector<int>{3});
}

// Three dropped pictures make exactly one map, from the first.
TEST_F(ImageMapPanelsTest, DroppingPicturesImportsTheFirst)
{
    wxArrayString files;
    for (const char* name : {"first.png", "second.png", "third.png"}) {
        const std::string path = install.Path(name);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxInitAllImageHandlers();
        wxImage picture(4, 4);
        ASSERT_TRUE(picture.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
        files.Add(wxString::FromUTF8(path));
    }
    TVX::GUI::ImageMapDropTarget target;
    EXPECT_FALSE(target.OnDropFiles(0, 0, wxArrayString()));
    const int before = MapCount();
    EXPECT_TRUE(target.OnDropFiles(0, 0, files));
    ASSERT_EQ(MapCount(), before + 1);
    EXPECT_STREQ(maps->GetMapTree()->Items()[before]->GetName(), "first.png");
    EXPECT_EQ(wholeUpdates, 1);
}

// The map profile: the first highlighted map's name, then every material
// (object by object) with a channel bound to it, once however many of its
// channels use it.
TEST_F(ImageMapPanelsTest, MapProfileListsTheMaterialsUsingTheHighlightedMap)
{
    TVX_ObjectManager* objects = TVX_Hub()->ObjectManager();
    const auto addObject = [objects](const char* name, const std::vector<const char*>& materials) {
        TVX_Object* object = objects->CreateNewObject();
        object->SetName("%s", name);
        object->SetMesh(TVX_CreateNewMesh(object));
        BuildGridMesh(*object->GetMesh(), 1, 1);
        std::vector<TKZMMaterial*> made;
        for (const char* materialName : materials) {
            auto* material = new TKZMMaterial;
            material->SetName("%s", materialName);
            object->GetMesh()->materials->AddItem(material);
            made.push_back(material);
        }
        return std::pair{object->GetMesh(), made};
    };
    const auto [body, bodyMaterials] = addObject("Body", {"Skin", "Cloth", "Eyes"});
    const auto [boots, bootMaterials] = addObject("Boots", {"Leather"});
    Unhighlight();
    TKZMMaterialMapSource* other = maps->CreateNewImageMap("Other.png", 8, 8);
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Body.png", 8, 8);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(map, nullptr);
    maps->AssignMapToMaterialChannel(body, map, bodyMaterials[0], "Color");
    maps->AssignMapToMaterialChannel(body, map, bodyMaterials[0], "Bump");
    maps->AssignMapToMaterialChannel(body, other, bodyMaterials[1], "Color");
    maps->AssignMapToMaterialChannel(body, map, bodyMaterials[2], "Specular");
    maps->AssignMapToMaterialChannel(boots, map, bootMaterials[0], "Bump");
    Unhighlight();
    map->SetMultiSelected(true);

    TVX::GUI::ImageMapPanel* panel = Build<TVX::GUI::ImageMapPanel>(map, 1);
    wxCommandEvent unused;
    TempFolder out;
    scripted.QueueFileChoice(out.Path("profile.txt"));
    panel->OutputMapProfile(unused);
    ASSERT_FALSE(scripted.fileDialogs.empty());
    EXPECT_TRUE(scripted.fileDialogs.back().save);
    EXPECT_EQ(scripted.fileDialogs.back().defaultExtension, "txt");
    EXPECT_EQ(ReadWholeFile(out.Path("profile.txt")), "Body.png\n\tSkin\n\tEyes\n\tLeather\n");
    EXPECT_TRUE(scripted.boxes.empty());

    // The first highlighted map in the tree's order is profiled.
    other->SetMultiSelected(true);
    scripted.QueueFileChoice(out.Path("other.txt"));
    panel->OutputMapProfile(unused);
    EXPECT_EQ(ReadWholeFile(out.Path("other.txt")), "Other.png\n\tCloth\n");

    // Cancelled: nothing written, nothing said.
    const auto files = [&out] {
        return std::distance(std::filesystem::directory_iterator(out.Root()), std::filesystem::directory_iterator());
    };
    const auto before = files();
    panel->OutputMapProfile(unused);
    EXPECT_EQ(files(), before);
    // A file that cannot be made is skipped silently.
    scripted.QueueFileChoice(out.Path("missing/folder.txt"));
    panel->OutputMapProfile(unused);
    EXPECT_TRUE(scripted.boxes.empty());

    // No highlighted map: the error box, and the file stays empty.
    Unhighlight();
    scripted.QueueFileChoice(out.Path("empty.txt"));
    panel->OutputMapProfile(unused);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Please highlight a map in the manager");
    EXPECT_TRUE(std::filesystem::exists(out.Path("empty.txt")));
    EXPECT_EQ(ReadWholeFile(out.Path("empty.txt")), "");
}

TEST_F(ImageMapPanelsTest, LayerPanelSetsStateBlendTypeAndStrength)
{
    ASSERT_NE(maps->CreateNewImageMap("Paint.png", 16, 16), nullptr);
    auto* layer = dynamic_cast<TVX_MapLayer*>(layers->CreateNewImageLayer());
    ASSERT_NE(layer, nullptr);
    // Only a file sets both flags.
    layer->LoadFromStream_Text_ConsiderCommand(nullptr, "Locked", "1");
    layer->LoadFromStream_Text_ConsiderCommand(nullptr, "Hidden", "1");
    ASSERT_TRUE(layer->IsLocked() && layer->IsHidden());
    const KZMList<TVX_Thingy*>& painted = maps->GetMapLayerGroup()->Items();
    for (int i = 0; i < painted.Count(); ++i)
        if (auto* other = dynamic_cast<TVX_MapLayer*>(painted[i]); other && other != layer) other->Hide();
    TVX::GUI::ImageMapLayerPanel* panel = Build<TVX::GUI::ImageMapLayerPanel>(layer, 1);
    EXPECT_EQ(Texts(panel, "label"), (Strings{layer->GetName(), "State", "Blend Type", "Strength"}));
    std::vector<TVX::GUI::TVXwxComboBox*> boxes;
    for (wxWindow* child : Children(panel))
        if (auto* box = dynamic_cast<TVX::GUI::TVXwxComboBox*>(child)) boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetValue(), "Locked");
    EXPECT_EQ(static_cast<int>(boxes[1]->GetCount()), layer->GetBlendTypeCount());
    EXPECT_EQ(boxes[1]->GetString(3), layer->GetBlendTypeName(3));

    // With every layer hidden nothing can be merged.
    const auto merge = [this, layer]() {
        for (const MenuEntry& entry : Entries(Build<TVX::GUI::ImageMapLayerPanel>(layer, 1)))
            if (entry.command == "MergeVisibleImageLayers") return entry.enabled;
        return false;
    };
    EXPECT_FALSE(merge());
    Choose(boxes[0], 0);
    EXPECT_FALSE(layer->IsLocked());
    EXPECT_FALSE(layer->IsHidden());
    EXPECT_EQ(wholeUpdates, 1);
    EXPECT_TRUE(merge());

    Choose(boxes[1], 3);
    EXPECT_EQ(layer->GetCurrentBlendType(), 3);
    TVX::GUI::wxFloatSpinCtrl* strength = Spinners(panel).at(0);
    EXPECT_FLOAT_EQ(strength->GetValue(), 100.0f);
    Type(strength, "40");
    EXPECT_FLOAT_EQ(layer->GetStrength(), 0.4f);

    const std::vector<MenuEntry> entries = Entries(Build<TVX::GUI::ImageMapLayerPanel>(layer, 1));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0], (MenuEntry{"Create New Layer", "CreateNewImageLayer", true}));
    EXPECT_EQ(entries[1].command, "DeleteImageMapLayers");
    EXPECT_EQ(entries[1].enabled, layer->MultiSelected());
    for (const MenuEntry& entry : entries)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command));
}

// A new map: the next free name, the default size, fractions cut off.
TEST_F(ImageMapPanelsTest, NewMapPanelSuggestsAFreeNameAndCreatesTheMap)
{
    ASSERT_NE(maps->CreateNewImageMap("New Map.PNG", 8, 8), nullptr);
    auto* panel = new TVX::GUI::ResizeImageMapPanel(Region());
    panel->SetMode(TVX::GUI::eResizeImageMapPanel_New);
    Populate(panel);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Create New Image Map", "Name", "Width", "Height"}));
    ASSERT_NE(panel->NameControl(), nullptr);
    EXPECT_EQ(panel->NameControl()->GetValue(), "New Map (1).PNG");
    EXPECT_FLOAT_EQ(panel->WidthControl()->GetValue(), 2048.0f);
    EXPECT_FLOAT_EQ(panel->HeightControl()->GetValue(), 2048.0f);
    EXPECT_FLOAT_EQ(panel->WidthControl()->GetMin(), 2.0f);
    EXPECT_FLOAT_EQ(panel->WidthControl()->GetMax(), 20000.0f);

    Type(panel->WidthControl(), "1023.9");
    Type(panel->HeightControl(), "64");
    const int before = MapCount();
    Click(panel->OkButton());
    ASSERT_EQ(MapCount(), before + 1);
    auto* made = dynamic_cast<TKZMMaterialMapSource*>(maps->GetMapTree()->Items()[before]);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "New Map (1).PNG");
    EXPECT_EQ(made->GetWidth(), 1023);
    EXPECT_EQ(made->GetHeight(), 64);
    EXPECT_EQ(modes, std::vector<int>{2});
    EXPECT_EQ(wholeUpdates, 1);

    // A name in use is refused: the panel stays.
    modes.clear();
    panel->NameControl()->ChangeValue("New Map.PNG");
    Click(panel->OkButton());
    EXPECT_EQ(MapCount(), before + 1);
    EXPECT_TRUE(modes.empty());
}

// The size spinners read what was typed leniently and hold it to 2..20000:
// a blank field, "0", "-5" and "1e9" became a 2-pixel map without a word,
// and "12abc" a 12-pixel one. OK refuses a size typed that is not a plain
// number in range, says so and changes nothing; the panel stays. Here the
// typing ends without the panel hearing of it (the spinner alone takes its
// reading, as when OK is reached without the field losing the focus), so
// the refusal is OK's own.
TEST_F(ImageMapPanelsTest, SizesThatAreNotPlainNumbersInRangeAreRefused)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Small.png", 512, 256);
    ASSERT_NE(map, nullptr);
    const auto typeAndLeave = [](TVX::GUI::wxFloatSpinCtrl* spinner, const char* text) {
        spinner->TextCtrl()->SetValue(text);
        spinner->OnTextEntered(true);
        Drain();
    };
    struct Case {
        const char* width;
        const char* height;
        const char* refused;  // the size named in the warning; null when taken
        int madeWidth, madeHeight;
    };
    const Case cases[] = {
        {"", "64", "width", 0, 0},           {"0", "64", "width", 0, 0},
        {"-5", "64", "width", 0, 0},         {"1e9", "64", "width", 0, 0},
        {"12abc", "64", "width", 0, 0},      {"1", "64", "width", 0, 0},
        {"20001", "64", "width", 0, 0},      {"64", "0x10", "height", 0, 0},
        {"2,0,48", "64", "width", 0, 0},     {"64", " 128 ", nullptr, 64, 128},
        {"2,048", "3", nullptr, 2048, 3},    {"1023.9", "2", nullptr, 1023, 2},
    };
    for (TVX::GUI::eResizeImageMapPanelMode mode :
         {TVX::GUI::eResizeImageMapPanel_New, TVX::GUI::eResizeImageMapPanel_Resize}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(mode == TVX::GUI::eResizeImageMapPanel_New ? "new: " : "resize: ") + "'" +
                         c.width + "' x '" + c.height + "'");
            map->SetDimensions(512, 256, 3);
            Unhighlight();  // a new map is highlighted alone
            map->SetMultiSelected(true);
            auto* panel = new TVX::GUI::ResizeImageMapPanel(Region());
            panel->SetMode(mode);
            Populate(panel, map, 1);
            typeAndLeave(panel->WidthControl(), c.width);
            typeAndLeave(panel->HeightControl(), c.height);
            const int before = MapCount();
            modes.clear();
            messages.clear();
            Click(panel->OkButton());
            const bool made = mode == TVX::GUI::eResizeImageMapPanel_New;
            if (c.refused) {
                EXPECT_EQ(MapCount(), before);
                EXPECT_EQ(map->GetWidth(), 512);
                EXPECT_EQ(map->GetHeight(), 256);
                EXPECT_TRUE(modes.empty());
                ASSERT_EQ(messages.size(), 1u);
                const std::string typed = std::string(c.refused) == "width" ? c.width : c.height;
                EXPECT_EQ(messages[0], "! The " + std::string(c.refused) + " \"" + typed +
                                           "\" is not a number of pixels from 2 to 20000; nothing was changed.");
                continue;
            }
            EXPECT_EQ(modes, std::vector<int>{2});
            ASSERT_EQ(MapCount(), before + (made ? 1 : 0));
            TKZMMaterialMapSource* result =
                made ? dynamic_cast<TKZMMaterialMapSource*>(maps->GetMapTree()->Items()[before]) : map;
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->GetWidth(), c.madeWidth);
            EXPECT_EQ(result->GetHeight(), c.madeHeight);
        }
    }
}

// A size typed that is refused is refused when the field is left: the field
// showed the spinner's own reading of the text ("2" for "1e9", "0", "-5" and
// a blank, "12" for "12abc") without a word, and only OK then warned, about a
// text no longer on screen. Leaving the field (losing the focus, or Enter)
// now says what OK says, and the field shows again the size it held before
// the typing: the one it was filled with, set by its arrows, or typed and
// left as a plain number; OK then takes the size shown. Typed as a user does:
// the field's text backspaced away, the new one keyed in a character at a
// time, then the field is left.
TEST_F(ImageMapPanelsTest, ARefusedSizeIsRefusedOnLeavingTheFieldWhichShowsItsSizeAgain)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Small.png", 512, 256);
    ASSERT_NE(map, nullptr);
    const auto keyIn = [](TVX::GUI::wxFloatSpinCtrl* spinner, const std::string& text) {
        wxTextCtrl* field = spinner->TextCtrl();
        for (std::string shown = field->GetValue().utf8_string(); !shown.empty();) {
            shown.pop_back();
            field->SetValue(wxString::FromUTF8(shown));
        }
        for (size_t n = 1; n <= text.size(); ++n) field->SetValue(wxString::FromUTF8(text.substr(0, n)));
    };
    const auto leave = [](TVX::GUI::wxFloatSpinCtrl* spinner, bool enter) {
        wxTextCtrl* field = spinner->TextCtrl();
        if (enter) {
            wxCommandEvent press(wxEVT_TEXT_ENTER, field->GetId());
            press.SetEventObject(field);
            field->ProcessWindowEvent(press);
        } else {
            wxFocusEvent lost(wxEVT_KILL_FOCUS, field->GetId());
            lost.SetEventObject(field);
            field->ProcessWindowEvent(lost);
        }
        Drain();
    };
    const auto key = [&](TVX::GUI::wxFloatSpinCtrl* spinner, const std::string& text) {
        keyIn(spinner, text);
        leave(spinner, false);
    };
    const auto arrowUp = [](TVX::GUI::wxFloatSpinCtrl* spinner) {
        wxSpinEvent up(wxEVT_SPIN_UP, spinner->SpinButton()->GetId());
        up.SetEventObject(spinner->SpinButton());
        spinner->SpinButton()->ProcessWindowEvent(up);
        Drain();
    };
    const auto build = [&](TVX::GUI::eResizeImageMapPanelMode mode) {
        map->SetDimensions(512, 256, 3);
        Unhighlight();
        map->SetMultiSelected(true);
        auto* panel = new TVX::GUI::ResizeImageMapPanel(Region());
        panel->SetMode(mode);
        Populate(panel, map, 1);
        return panel;
    };
    const auto refusal = [](const std::string& what, const std::string& typed) {
        return "! The " + what + " \"" + typed + "\" is not a number of pixels from 2 to 20000; nothing was changed.";
    };
    struct Case {
        const char* what;     // the field typed into
        const char* earlier;  // a plain size typed and left before, or null
        bool arrowFirst;      // an arrow click before the typing
        const char* typed;
        int newSize;          // the size the field shows after the refusal, new map
        const char* newText;
        int resizeSize;       // the same, resizing the 512 x 256 map
        const char* resizeText;
    };
    const Case cases[] = {
        {"width", nullptr, false, "1e9", 2048, "2,048", 512, "512"},
        {"width", nullptr, false, "-5", 2048, "2,048", 512, "512"},
        {"width", nullptr, false, "0", 2048, "2,048", 512, "512"},
        {"width", nullptr, false, "", 2048, "2,048", 512, "512"},
        {"width", nullptr, false, "12abc", 2048, "2,048", 512, "512"},
        {"height", nullptr, false, "1e9", 2048, "2,048", 256, "256"},
        {"height", nullptr, false, "-5", 2048, "2,048", 256, "256"},
        {"height", nullptr, false, "0", 2048, "2,048", 256, "256"},
        {"height", nullptr, false, "", 2048, "2,048", 256, "256"},
        {"height", nullptr, false, "12abc", 2048, "2,048", 256, "256"},
        {"width", "300", false, "1e9", 300, "300", 300, "300"},
        {"height", "1,500", false, "12abc", 1500, "1,500", 1500, "1,500"},
        {"width", nullptr, true, "0", 2049, "2,049", 513, "513"},
        {"height", "300", true, "", 301, "301", 301, "301"},
    };
    for (TVX::GUI::eResizeImageMapPanelMode mode :
         {TVX::GUI::eResizeImageMapPanel_New, TVX::GUI::eResizeImageMapPanel_Resize}) {
        const bool made = mode == TVX::GUI::eResizeImageMapPanel_New;
        for (const Case& c : cases) {
            for (const bool enter : {false, true}) {
                SCOPED_TRACE(std::string(made ? "new: " : "resize: ") + c.what + " '" + c.typed + "'" +
                             (c.earlier ? std::string(" after '") + c.earlier + "'" : "") +
                             (c.arrowFirst ? " and an arrow" : "") + (enter ? ", Enter" : ", focus lost"));
                TVX::GUI::ResizeImageMapPanel* panel = build(mode);
                const bool width = std::string(c.what) == "width";
                TVX::GUI::wxFloatSpinCtrl* spinner = width ? panel->WidthControl() : panel->HeightControl();
                messages.clear();
                if (c.earlier) key(spinner, c.earlier);
                if (c.arrowFirst) arrowUp(spinner);
                EXPECT_EQ(messages, Strings{}) << "a plain size and an arrow are taken quietly";
                keyIn(spinner, c.typed);
                leave(spinner, enter);
                EXPECT_EQ(messages, Strings{refusal(c.what, c.typed)});
                EXPECT_EQ(spinner->TextCtrl()->GetValue().utf8_string(), made ? c.newText : c.resizeText);
                const int shown = made ? c.newSize : c.resizeSize;
                EXPECT_FLOAT_EQ(spinner->GetValue(), static_cast<float>(shown));
                // The field left again, nothing typed since: no second warning.
                leave(spinner, false);
                EXPECT_EQ(messages.size(), 1u);

                // OK takes the size shown, without a warning.
                const int before = MapCount();
                modes.clear();
                messages.clear();
                Click(panel->OkButton());
                EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                                        [](const std::string& line) { return line.rfind("! ", 0) == 0; }),
                          0)
                    << testing::PrintToString(messages);
                EXPECT_EQ(modes, std::vector<int>{2});
                ASSERT_EQ(MapCount(), before + (made ? 1 : 0));
                TKZMMaterialMapSource* result =
                    made ? dynamic_cast<TKZMMaterialMapSource*>(maps->GetMapTree()->Items()[before]) : map;
                ASSERT_NE(result, nullptr);
                const int otherSize = made ? 2048 : (width ? 256 : 512);
                EXPECT_EQ(result->GetWidth(), width ? shown : otherSize);
                EXPECT_EQ(result->GetHeight(), width ? otherSize : shown);
            }
        }
    }

    // A plain size left is kept as typed, and OK makes it.
    TVX::GUI::ResizeImageMapPanel* plain = build(TVX::GUI::eResizeImageMapPanel_Resize);
    messages.clear();
    key(plain->WidthControl(), "1,024");
    key(plain->HeightControl(), "100");
    EXPECT_EQ(messages, Strings{});
    EXPECT_EQ(plain->WidthControl()->TextCtrl()->GetValue(), "1,024");
    EXPECT_EQ(plain->HeightControl()->TextCtrl()->GetValue(), "100");
    Click(plain->OkButton());
    EXPECT_EQ(map->GetWidth(), 1024);
    EXPECT_EQ(map->GetHeight(), 100);

    // Both sizes refused: each is named as its field is left, and each field
    // shows its size again.
    TVX::GUI::ResizeImageMapPanel* panel = build(TVX::GUI::eResizeImageMapPanel_Resize);
    messages.clear();
    key(panel->WidthControl(), "0");
    key(panel->HeightControl(), "1e9");
    EXPECT_EQ(messages, (Strings{refusal("width", "0"), refusal("height", "1e9")}));
    EXPECT_EQ(panel->WidthControl()->TextCtrl()->GetValue(), "512");
    EXPECT_EQ(panel->HeightControl()->TextCtrl()->GetValue(), "256");
    EXPECT_EQ(map->GetWidth(), 512);
    EXPECT_EQ(map->GetHeight(), 256);
}

// Resizing: the highlighted map's size is shown; Cancel changes nothing.
TEST_F(ImageMapPanelsTest, ResizePanelShowsTheMapsSizeAndResizes)
{
    TKZMMaterialMapSource* map = maps->CreateNewImageMap("Small.png", 512, 256);
    ASSERT_NE(map, nullptr);
    const auto build = [&](TVX_Thingy* item) {
        auto* panel = new TVX::GUI::ResizeImageMapPanel(Region());
        panel->SetMode(TVX::GUI::eResizeImageMapPanel_Resize);
        Populate(panel, item, 1);
        return panel;
    };
    TVX::GUI::ResizeImageMapPanel* panel = build(map);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Small.png", "Resize Image Map(s)", "Width", "Height"}));
    EXPECT_EQ(panel->NameControl(), nullptr);
    EXPECT_FLOAT_EQ(panel->WidthControl()->GetValue(), 512.0f);
    EXPECT_FLOAT_EQ(panel->HeightControl()->GetValue(), 256.0f);
    Type(panel->WidthControl(), "128");
    Click(panel->CancelButton());
    EXPECT_EQ(map->GetWidth(), 512);
    EXPECT_EQ(modes, std::vector<int>{2});
    map->SetMultiSelected(true);
    Click(panel->OkButton());
    EXPECT_EQ(map->GetWidth(), 128);
    EXPECT_EQ(map->GetHeight(), 256);

    // Without a map nothing is shown.
    EXPECT_TRUE(build(nullptr)->GetChildren().empty());
}

}  // namespace
