#include "panels/TVX_ResizeImageMapPanel.h"

#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <string>
#include <tuple>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/TVX_PanelControls.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_FloatSpinCtrl.h"

namespace TVX::GUI {
namespace resize_map {

constexpr int kBold = 92;
constexpr int kItemPanel = 2;

TVX_MapManager* Maps() { return HubManager(&TVX_WorkerManager::MapManager); }

void BackToTheItemPanel()
{
    TVX_FrontEnd().SetActionPanelMode(kItemPanel);
    TVX_FrontEnd().UpdateWholeInterface();
}

}  // namespace resize_map

void ResizeImageMapPanel::PopulateParameters(TVX_Thingy* item, int count)
{
    using namespace resize_map;
    const bool resize = mode == eResizeImageMapPanel_Resize;
    if (resize) DisplayBasicInformation(item, count);
    int mapWidth = KZMDefaultTextureSize, mapHeight = KZMDefaultTextureSize;
    auto* map = dynamic_cast<TKZMMaterialMapSource*>(item);
    if (resize && !map) return;

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    if (resize) {
        builder.Label("Resize Image Map(s)", "Resize Image Map(s)", kBold, -1);
        mapWidth = map->GetWidth();
        mapHeight = map->GetHeight();
    } else {
        builder.Label("Create New Image Map", "Create New Image Map", kBold, -1);
        std::string name;
        GetUniqueMapName(Lang.GetText(1065), name);
        nameControl = TextCtrl(builder, "Name", "", "", name.c_str(), true);
        KeepNaturalSizeBesideLabel(nameControl);  // the row's 16 pixels hide an underscore
    }
    builder.Separator(nullptr);
    const auto maximum = static_cast<float>(TVX_MAX_TEXTURE_SIZE);
    refusalsAtOkPress.reset();
    for (auto [field, label, size, what] : {std::tuple{&width, "Width", mapWidth, "width"},
                                            std::tuple{&height, "Height", mapHeight, "height"}}) {
        field->what = what;
        field->spinner =
            InterfaceSpinner(builder, label, "", -1, nullptr, static_cast<float>(size), 2.0f, maximum, true);
        field->typed.reset();
        field->accepted = field->spinner->GetValue();
        FollowTyping(*field);
    }
    builder.Separator(nullptr);
    std::tie(okButton, cancelButton) = DoubleButtons(builder, "OK", "", "Cancel", "");
    okButton->Bind(wxEVT_BUTTON, &ResizeImageMapPanel::OnOkClicked, this);
    // GTK gives the button the focus as it is pressed, after this handler:
    // a refusal between the press and the click came from that press.
    okButton->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        refusalsAtOkPress = refusals;
        event.Skip();
    });
    // A press released off the button clicks nothing; a later click is the user's own.
    okButton->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        CallAfter([this] { refusalsAtOkPress.reset(); });
        event.Skip();
    });
    cancelButton->Bind(wxEVT_BUTTON, &ResizeImageMapPanel::OnCancelClicked, this);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

std::optional<int> ResizeImageMapPanel::PlainSize(const std::string& text, int maximum)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    const std::string number = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const size_t point = number.find('.');
    const std::string whole = number.substr(0, point);
    if (point != std::string::npos) {
        const std::string fraction = number.substr(point + 1);
        if (fraction.empty() || fraction.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    }
    // Digits, or groups of three after a first group of one to three.
    std::string digits;
    const size_t comma = whole.find(',');
    if (comma == std::string::npos) {
        digits = whole;
    } else {
        if (comma == 0 || comma > 3) return std::nullopt;
        for (size_t at = comma; at < whole.size(); at += 4)
            if (whole[at] != ',' || whole.size() < at + 4) return std::nullopt;
        for (char c : whole)
            if (c != ',') digits += c;
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (digits.size() > 9) return std::nullopt;  // far beyond any maximum
    const int pixels = std::stoi(digits);
    if (pixels < 2 || pixels > maximum) return std::nullopt;
    return pixels;
}

void ResizeImageMapPanel::FollowTyping(SizeField& field)
{
    wxFloatSpinCtrl* spinner = field.spinner;
    // Bound after the spinner's own handlers, so these run first: the
    // spinner's value is still the one from before the event.
    spinner->TextCtrl()->Bind(wxEVT_TEXT, [spinner, &field](wxCommandEvent& event) {
        if (!field.typed) field.accepted = spinner->GetValue();  // a typing starts from what the field showed
        field.typed = spinner->TextCtrl()->GetValue().utf8_string();
        event.Skip();  // the spinner reads it too
    });
    // Checked before the spinner rewrites the field with its own reading
    // ("2" for "1e9"), which the user would otherwise see without a word.
    spinner->TextCtrl()->Bind(wxEVT_TEXT_ENTER, [this, &field](wxCommandEvent& event) {
        EndTyping(field);
        event.Skip();
    });
    spinner->TextCtrl()->Bind(wxEVT_KILL_FOCUS, [this, &field](wxFocusEvent& event) {
        EndTyping(field);
        event.Skip();
    });
    const auto arrow = [&field](wxSpinEvent& event) {
        field.typed.reset();
        event.Skip();
    };
    spinner->SpinButton()->Bind(wxEVT_SPIN_UP, arrow);
    spinner->SpinButton()->Bind(wxEVT_SPIN_DOWN, arrow);
}

void ResizeImageMapPanel::EndTyping(SizeField& field)
{
    if (!field.typed) return;
    float value = 0;
    if (PlainSize(*field.typed, TVX_MAX_TEXTURE_SIZE) &&
        FloatSpin_Parse(field.typed->c_str(), field.spinner->GetMin(), field.spinner->GetMax(), value)) {
        field.accepted = value;
        return;
    }
    RefuseTyped(field);
    ++refusals;
}

void ResizeImageMapPanel::RefuseTyped(SizeField& field)
{
    OS.WarningMessage("The %s \"%s\" is not a number of pixels from 2 to %d; nothing was changed.", field.what,
                      field.typed->c_str(), TVX_MAX_TEXTURE_SIZE);
    field.spinner->SetValue(field.accepted);
    field.spinner->UpdateText();
    field.typed.reset();
}

std::optional<int> ResizeImageMapPanel::SizeOf(SizeField& field)
{
    // Whole pixels: a fraction is cut off.
    if (!field.typed) return static_cast<int>(field.spinner->GetValue());
    const std::optional<int> pixels = PlainSize(*field.typed, TVX_MAX_TEXTURE_SIZE);
    if (!pixels) RefuseTyped(field);
    return pixels;
}

void ResizeImageMapPanel::OnOkClicked(wxCommandEvent&)
{
    using namespace resize_map;
    if (!width.spinner || !height.spinner) return;
    // The press on OK took the focus from a field and so refused its typing:
    // the click is that refusal, already said.
    if (refusalsAtOkPress && *refusalsAtOkPress != refusals) return;
    // Both fields are checked, so that each refused one shows its size again.
    const std::optional<int> typedW = SizeOf(width);
    const std::optional<int> typedH = SizeOf(height);
    if (!typedW || !typedH) return;
    TVX_MapManager* maps = Maps();
    if (mode == eResizeImageMapPanel_New) {
        const std::string name = nameControl ? nameControl->GetValue().utf8_string() : std::string();
        if (!maps || !maps->CreateNewImageMap(name.c_str(), *typedW, *typedH)) return;
    } else if (mode == eResizeImageMapPanel_Resize) {
        if (!maps || !maps->ResizeImageMaps(*typedW, *typedH)) return;
    }
    BackToTheItemPanel();
}

void ResizeImageMapPanel::OnCancelClicked(wxCommandEvent&) { TVX_FrontEnd().SetActionPanelMode(resize_map::kItemPanel); }

}  // namespace TVX::GUI
