#include "panels/TVX_ResizeImageMapPanel.h"

#include <wx/button.h>
#include <wx/textctrl.h>

#include <string>
#include <tuple>

#include "app/TVX_Hub.h"
#include "app/TVX_MapManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/TKZMLanguage.h"
#include "core/TVX_GL_Texture.h"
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
    int width = KZMDefaultTextureSize, height = KZMDefaultTextureSize;
    auto* map = dynamic_cast<TKZMMaterialMapSource*>(item);
    if (resize && !map) return;

    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    if (resize) {
        builder.Label("Resize Image Map(s)", "Resize Image Map(s)", kBold, -1);
        width = map->GetWidth();
        height = map->GetHeight();
    } else {
        builder.Label("Create New Image Map", "Create New Image Map", kBold, -1);
        std::string name;
        GetUniqueMapName(Lang.GetText(1065), name);
        nameControl = TextCtrl(builder, "Name", "", "", name.c_str(), true);
        KeepNaturalSizeBesideLabel(nameControl);  // the row's 16 pixels hide an underscore
    }
    builder.Separator(nullptr);
    const auto maximum = static_cast<float>(TVX_MAX_TEXTURE_SIZE);
    widthControl = InterfaceSpinner(builder, "Width", "", -1, nullptr, static_cast<float>(width), 2.0f, maximum, true);
    heightControl =
        InterfaceSpinner(builder, "Height", "", -1, nullptr, static_cast<float>(height), 2.0f, maximum, true);
    builder.Separator(nullptr);
    std::tie(okButton, cancelButton) = DoubleButtons(builder, "OK", "", "Cancel", "");
    okButton->Bind(wxEVT_BUTTON, &ResizeImageMapPanel::OnOkClicked, this);
    cancelButton->Bind(wxEVT_BUTTON, &ResizeImageMapPanel::OnCancelClicked, this);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ResizeImageMapPanel::OnOkClicked(wxCommandEvent&)
{
    using namespace resize_map;
    if (!widthControl || !heightControl) return;
    // Whole pixels: a typed fraction is cut off.
    const int width = static_cast<int>(widthControl->GetValue());
    const int height = static_cast<int>(heightControl->GetValue());
    TVX_MapManager* maps = Maps();
    if (mode == eResizeImageMapPanel_New) {
        const std::string name = nameControl ? nameControl->GetValue().utf8_string() : std::string();
        if (!maps || !maps->CreateNewImageMap(name.c_str(), width, height)) return;
    } else if (mode == eResizeImageMapPanel_Resize) {
        if (!maps || !maps->ResizeImageMaps(width, height)) return;
    }
    BackToTheItemPanel();
}

void ResizeImageMapPanel::OnCancelClicked(wxCommandEvent&) { TVX_FrontEnd().SetActionPanelMode(resize_map::kItemPanel); }

}  // namespace TVX::GUI
