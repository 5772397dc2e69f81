/*
 * Builds the viewport menu and the pages it opens in the action panel: layout, display mode,
 * shading, framing, general and quick render options. The pages keep no copy of the settings; each
 * build reads them from the current viewport, its layer, the host settings or the render manager,
 * and turns them into ticks, highlights and spinner values. Most rows come from small local tables
 * that pair text numbers with a command name, so table order is screen order. Changes go out
 * through the named commands and spinner handlers, not through these classes.
 */
#include "panels/TVX_ViewportPanels.h"

#include <wx/checkbox.h>

#include <strings.h>

#include <cstdio>
#include <string>

#include "app/TVX_Application.h"
#include "app/managers/TVX_RenderManager.h"
#include "commands/TVX_NamedCommandGroups.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOHooks.h"
#include "mesh/TKZMMaterial.h"
#include "panels/TVX_PanelControls.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_WindowTags.h"

namespace TVX::GUI {
namespace viewport_panels {

constexpr int kBold = 92;

// Null when there is no viewport manager or it has no current viewport; callers must test the
// result.
TVX_Viewport* Current()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports ? viewports->CurrentViewport() : nullptr;
}

void Heading(BaseWindowUtilities& builder, int caption)
{
    builder.Label(Lang.GetText(caption), nullptr, kBold, -1);
    builder.Separator(nullptr);
}

// A check box of text n (hint n + 1 unless given).
wxCheckBox* Box(BaseWindowUtilities& builder, int caption, int hint, const char* command, bool checked,
                bool enabled = true)
{
    return CheckBox(builder, Lang.GetText(caption), Lang.GetText(hint), command, checked, enabled);
}

}  // namespace viewport_panels

void ViewportMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    TVX_Viewport* viewport = Current();
    // Nothing is built without a viewport, since its name is printed in the heading below.
    if (!viewport) return;
    // One row of the menu. A null command marks a separator, in which case the other fields are
    // not read.
    struct Entry {
        int caption, hint;
        const char* command;
        int mode;  // highlighted while the action panel shows it; 0: never
    };
    const Entry options[] = {
        {506, 507, "SetActionPanelMode_ViewportConfiguration", eActionPanel_ViewportConfiguration},
        {137, 139, "SetActionPanelMode_ViewportDisplayMode", eActionPanel_ViewportDisplayMode},
        {667, 668, "SetActionPanelMode_ViewportShadingOptions", eActionPanel_ViewportShadingOptions},
        {1377, 1378, "SetActionPanelMode_ViewportFramingOptions", eActionPanel_ViewportFramingOptions},
        {1379, 1380, "SetActionPanelMode_ViewportGeneralOptions", eActionPanel_ViewportGeneralOptions},
        {0, 0, nullptr, 0},
        {136, 509, "SetActionPanelMode_ViewportRenderOptions", eActionPanel_ViewportRenderOptions},
        {0, 0, nullptr, 0},
        {965, 966, "CopyViewport", 0},
        {967, 968, "PasteViewport", 0},
        {969, 970, "CopyAllViewports", 0},
        {971, 972, "PasteAllViewports", 0},
    };
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Label("Viewports Menu", nullptr, kBold, -1);
    builder.Separator(nullptr);
    char current[512];
    // Text 119 is used as the format string, so each translation of it must take exactly one
    // string argument. A long viewport name is cut to fit: at most 511 characters and the
    // terminator.
    std::snprintf(current, sizeof current, Lang.GetText(119), viewport->GetName());
    builder.Label(current, nullptr, 90, -1);
    builder.Separator(nullptr);
    for (const Entry& entry : options) {
        if (!entry.command) {
            builder.Separator(nullptr);
            continue;
        }
        // The test for 0 keeps the copy and paste entries, which open no page, from lighting up
        // should the panel's own mode be 0.
        builder.MenuEntry(Lang.GetText(entry.caption), Lang.GetText(entry.hint), menuColorA,
                          entry.mode != 0 && MenuFrame::actionPanelMode == entry.mode, entry.command, true);
    }
    builder.EndCreatingWidgets();
}

// Needs no current viewport and highlights nothing: the entries are plain actions and do not show
// which layout is in use.
void ViewportConfigurationMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 506);
    // The hint is always the text after the caption, so 510 is explained by 511. A new layout
    // needs two neighbouring texts. A null command makes a separator.
    const struct {
        int caption;
        const char* command;
    } layouts[] = {
        {510, "ChangeViewportSetup_FourViewportsB"},   {0, nullptr},
        {512, "ChangeViewportSetup_OneViewport"},      {514, "ChangeViewportSetup_TwoViewportsTall"},
        {516, "ChangeViewportSetup_TwoViewportsWide"}, {518, "ChangeViewportSetup_ThreeViewports"},
        {520, "ChangeViewportSetup_FourViewports"},
    };
    for (const auto& layout : layouts) {
        if (!layout.command) {
            builder.Separator(nullptr);
            continue;
        }
        builder.MenuEntry(Lang.GetText(layout.caption), Lang.GetText(layout.caption + 1), nullptr, false,
                          layout.command, true);
    }
    builder.EndCreatingWidgets();
}

void ViewportDisplayMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    TVX_Viewport* viewport = Current();
    if (!viewport) return;
    // Not tested for null, because Current() has just returned a viewport and can do so only
    // through this manager.
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // A single number, so at most one of the four boxes below is ticked. They are not listed in
    // numeric order: the third box stands for 4 and the fourth for 3.
    const int special = viewports->GetSpecialDisplayMode();
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 137);
    Box(builder, 1588, 1589, "SetViewportHotSelection", special == 1);
    // The only box of the four that can be greyed: it needs a brush image to show.
    Box(builder, 1481, 1482, "SetViewportBrushTile", special == 2, TVX_Tools_HasBrushImage());
    Box(builder, 1717, 1718, "SetViewportResolutionVisualizer", special == 4);
    Box(builder, 1657, 1658, "SetViewportQuickRender", special == 3);
    builder.Separator("");
    // A material lists its channels in their fixed order; the displayable
    // ones each get a box.
    const TKZMMaterial channels;
    // The default-made material serves only as a catalogue of channels. It is not the material of
    // anything in the scene, so its own values do not matter here.
    for (const TKZMMaterialChannel* channel : channels.Channels().items) {
        // Skips empty slots first, then channels whose first display flag is off.
        if (!channel || !channel->displayFlags[0]) continue;
        const std::string caption =
            TVX_Application::GetDisplayNameForChannel(channel->GetName()) + " " + Lang.GetText(1126);
        char hint[1000];
        // Text 140 is a format that receives the caption twice, so a translation may not ask for
        // more than two strings. Longer results are cut at 999 characters.
        std::snprintf(hint, sizeof hint, Lang.GetText(140), caption.c_str(), caption.c_str());
        // Both parts are needed: the viewport must be in mode 3, the texture channel mode, and its
        // channel name must match, ignoring case. A name still stored while another mode is active
        // ticks nothing.
        const bool shown = viewport->DisplayMode == 3 && strcasecmp(viewport->MaterialChannelName.c_str(),
                                                                      channel->GetName()) == 0;
        wxCheckBox* box = CheckBox(builder, caption.c_str(), hint, "SetViewportDisplayTextureChannel", shown, true);
        // All channel boxes run the same command, so the number tagged on the box is what tells
        // them apart. It is derived from the channel's internal name, not from the display name,
        // which is only for reading.
        SetCustomIntToWindow(box, TVX_Tag_ID, string2int(channel->GetName()));
    }
    builder.Separator("");
    // These three boxes and the channel boxes above all read DisplayMode. With 1, 2 and 4 here and
    // 3 there, a tick in one group excludes the other.
    CheckBox(builder, Lang.GetText(1133), Lang.GetText(141), "SetViewportDisplayMode_LayerColors",
             viewport->DisplayMode == 1, true);
    CheckBox(builder, Lang.GetText(1134), Lang.GetText(142), "SetViewportDisplayMode_MaterialColors",
             viewport->DisplayMode == 2, true);
    CheckBox(builder, Lang.GetText(1135), Lang.GetText(143), "SetViewportDisplayMode_SimpleGrey",
             viewport->DisplayMode == 4, true);
    builder.EndCreatingWidgets();
}

void ViewportShadingMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 667);
    TVX_Viewport* viewport = Current();
    const TVX_Layer* layer = viewport ? viewport->GetLayer() : nullptr;
    // Without a viewport or a layer the page still gets its heading, but no boxes.
    if (layer) {
        // Each row names one bit of the layer's flags, and its hint is the next text number, so
        // 718 goes with 719.
        const struct {
            int caption;
            unsigned bit;
            const char* command;
        } options[] = {
            {718, TVX_Layer_Smooth, "SetViewportShadingOption_Smooth"},
            {724, TVX_Layer_WireFrameOverlay, "SetViewportShadingOption_WireFrameOverlay"},
            {726, TVX_Layer_VertexOverlay, "SetViewportShadingOption_VertexOverlay"},
            {1216, TVX_Layer_UseLighting, "SetViewportShadingOption_UseLighting"},
            {728, TVX_Layer_Filter, "SetViewportShadingOption_Filter"},
        };
        // Every bit is tested on its own, so several boxes can be ticked together, unlike the
        // display modes.
        for (const auto& option : options)
            Box(builder, option.caption, option.caption + 1, option.command, (layer->flags & option.bit) != 0);
    }
    builder.EndCreatingWidgets();
}

void ViewportFramingMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    // Left edge of the "( all )" column: an original panel width of 300 puts it at 200. It is
    // worked out once so that the column lines up on every row.
    const int allX = GetOriginalSize(this).GetWidth() - 100;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 1377);
    // The hint has its own column because the three axis rows of a group share one: 988 for
    // centring and 990 for zeroing.
    const struct {
        int caption, hint;
        const char* command;  // "<command>_All" runs it on every viewport
    } rows[] = {
        {45, 46, "FrameViewport_Selection"}, {47, 48, "FrameViewport_Object"}, {49, 50, "FrameViewport_Project"},
        {0, 0, nullptr},
        {126, 988, "CentreViewport_X"},      {127, 988, "CentreViewport_Y"},   {128, 988, "CentreViewport_Z"},
        {0, 0, nullptr},
        {129, 990, "ZeroViewport_X"},        {130, 990, "ZeroViewport_Y"},     {131, 990, "ZeroViewport_Z"},
    };
    for (const auto& row : rows) {
        if (!row.command) {
            builder.Separator(nullptr);
            continue;
        }
        builder.ClickText(Lang.GetText(row.caption), Lang.GetText(row.hint), row.command, true);
        // The first text has already moved the cursor down a line. Going back up and then across
        // puts "( all )" on the same row; the second text then moves the cursor down for the next
        // row.
        builder.Cursor().UndoIncHeight();
        builder.Cursor().SetX(allX);
        // The second command is built from the first: "FrameViewport_Object" gives
        // "FrameViewport_Object_All". A new row therefore needs commands under both names. The
        // null test above must come first, as a std::string cannot be made from a null pointer.
        builder.ClickText("( all )", "perform this operation on all viewports", std::string(row.command) + "_All",
                          true);
    }
    builder.EndCreatingWidgets();
}

void ViewportGeneralMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    TVX_ProjectHostSettings host;
    // Fills host, so it has to run before the origin box below reads NavShowOrigin.
    TVX_CallGetProjectHostSettings(host);
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 1379);
    // Both background colours share hint 1219, so the hint is given for each row and not derived
    // from the caption.
    const struct {
        int caption, hint;
        const char* command;
    } entries[] = {
        {1218, 1219, "ChangeBackgroundColor1"},     {1273, 1219, "ChangeBackgroundColor2"},
        {1698, 1699, "ChangeBothBackgroundColors"}, {1700, 1701, "RevertBackgroundColors"},
        {759, 760, "ChangeWireframeColor"},
    };
    for (const auto& entry : entries)
        builder.ClickText(Lang.GetText(entry.caption), Lang.GetText(entry.hint), entry.command, true);
    builder.Separator(nullptr);
    Box(builder, 981, 982, "SetShowOrigin", host.NavShowOrigin);
    builder.EndCreatingWidgets();
}

void ViewportRenderMenuPanel::PopulateManagerMenu()
{
    using namespace viewport_panels;
    TVX_RenderManager* render = HubManager(&TVX_WorkerManager::RenderManager);
    // Leaves before the heading is made, so without a render manager the page is empty.
    if (!render) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    Heading(builder, 136);
    // Shown as a percentage of the stored value: 0.5 reads as 50, and the limits stand for 0 and
    // 1.
    InterfaceSpinner(builder, Lang.GetText(774), Lang.GetText(775), -1, TVX_QuickRenderQualityChanged,
                     100.0f * render->RenderQuality, 0.0f, 100.0f, true);
    // Scaled by a hundred like the quality, but with wider limits that also allow negative
    // strengths: -1000 to 1000 on screen is -10 to 10 stored, and 1.5 reads as 150.
    InterfaceSpinner(builder, Lang.GetText(776), Lang.GetText(777), -1, TVX_QuickRenderDisplacementStrengthChanged,
                     100.0f * render->GlobalDisplacementStrength, -1000.0f, 1000.0f, true);
    InterfaceSpinner(builder, Lang.GetText(778), Lang.GetText(779), -1, TVX_QuickRenderBumpStrengthChanged,
                     100.0f * render->GlobalBumpStrength, -1000.0f, 1000.0f, true);
    Box(builder, 780, 781, "QuickRenderRenderMixColorsChanged", render->RenderMixColors);
    Box(builder, 782, 783, "QuickRenderRenderDoubleSidedChanged", render->RenderDoubleSided);
    // These captions are literal strings, so they do not change with the language, and the rows
    // get an empty hint. The values are copied as the table is made, so the ticks show the state
    // at this build.
    const struct {
        const char* caption;
        bool value;
        const char* command;
    } maps[] = {
        {"Use color maps", render->RenderColorMaps, "QuickRenderRenderColorMapsChanged"},
        {"Use bump maps", render->RenderBumpMaps, "QuickRenderRenderBumpMapsChanged"},
        {"Use transparency maps", render->RenderTransparencyMaps, "QuickRenderRenderTransparencyMapsChanged"},
        {"Use displacement maps", render->RenderDisplacementMaps, "QuickRenderRenderDisplacementMapsChanged"},
        {"Use specular/glossy maps", render->RenderSpecularMaps, "QuickRenderRenderSpecularMapsChanged"},
        {"Use ambient maps", render->RenderAmbientMaps, "QuickRenderRenderAmbientMapsChanged"},
    };
    for (const auto& map : maps) CheckBox(builder, map.caption, "", map.command, map.value, true);
    builder.EndCreatingWidgets();
}

}  // namespace TVX::GUI
