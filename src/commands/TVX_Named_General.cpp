// The commands every group relies on: the empty ones, import through the
// dispatcher, the updater, the control context menu's two commands, hotkey
// arming and the help search.
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_NamedCommandTable.h"
#include "commands/TVX_NamedCommands.h"
#include "commands/TVX_SitePages.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "tools/TVX_Tool.h"

namespace named_general {

constexpr int kFileMenu = 1001;
constexpr int kImportOptionsPanel = 11;

void DummyEvent(TVX_NamedCommandEvent&) {}
void GeneralOptions(TVX_NamedCommandEvent&) {}

// The File menu, then the import dialog; a file of a known type opens its
// options panel. Cancel says nothing, and an unsupported file has already
// been named by the dialog's own warning, so no second line follows.
void Import(TVX_NamedCommandEvent&)
{
    TVX_SetSecondaryMenuFromEvent(kFileMenu);
    TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr;
    if (io && io->ImportFileDialog()) TVX_SetActionPanelModeFromEvent(kImportOptionsPanel, true);
}

void CheckForUpdates(TVX_NamedCommandEvent&) { TVX_LaunchUpdater(); }

// The context menu of a control needs the control itself: the window
// floor's dispatcher serves the right click. By name there is no control
// and no open menu, so both do nothing.
void ArmHotkeyAssignment(TVX_NamedCommandEvent&) {}
void OnMainContextItemMenuSelected(TVX_NamedCommandEvent&) {}

// Language text `index` with the label in place of its "%s".
std::string WithLabel(int index, const std::string& label)
{
    std::string text = Lang.GetText(index);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, label);
    return text;
}

bool Unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// A query value as forms encode it: a space is "+", every other byte outside
// the unreserved set is "%XX".
std::string EncodeQuery(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            out += '+';
        } else if (Unreserved(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace named_general

void TVX_ArmHotkey(const std::string& label, const std::string& commandName, int id, bool refresh)
{
    using namespace named_general;
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.DisarmHotkeyAssignment();
    if (commandName.empty()) return;
    const std::string prompt = label.empty() ? Lang.GetText(1773) : WithLabel(1771, label);
    const std::string armed = label.empty() ? Lang.GetText(1774) : WithLabel(1772, label);
    if (!App || App->doPromptforHotkeyAssignment) {
        if (!OS.MessageOkCancel("%s", prompt.c_str())) return;
        OS.PrintMessage("%s", armed.c_str());
    } else {
        OS.WarningMessage("%s", armed.c_str());
    }
    frontEnd.ArmHotkeyAssignment(commandName, id);
    if (refresh) frontEnd.UpdateWholeInterface();
}

std::string TVX_HelpSearchAddress(const std::string& toolName, const std::string& label,
                                  const std::string& commandName)
{
    using namespace named_general;
    if (!toolName.empty()) return TVX_SitePage("/main/?s=") + EncodeQuery(toolName);
    if (!commandName.empty()) return TVX_SitePage("/main/?s=") + EncodeQuery(label + " " + commandName);
    return TVX_SitePage("/help.htm");
}

void TVX_SearchForHelp(int toolId, const std::string& label, const std::string& commandName)
{
    TVX_Tool* tool = toolId > 0 ? GetThingyFromID<TVX_Tool>(static_cast<uint32_t>(toolId)) : nullptr;
    const std::string address = TVX_HelpSearchAddress(tool ? tool->GetName() : "", label, commandName);
    OS.LaunchURL(address.c_str());
}

bool TVX_LaunchUpdater()
{
    OS.WarningMessage("Checking for updates is not available on this system: Tarvix is updated with the system's "
                      "package manager.");
    return false;
}

void TVX_RegisterNamedGeneralCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_general;
    registry.Register("DummyEvent", DummyEvent);
    registry.Register("GeneralOptions", GeneralOptions);
    registry.Register("Import", Import);
    registry.Register("CheckForUpdates", CheckForUpdates);
    registry.Register("OnMainContextItemMenuSelected", OnMainContextItemMenuSelected);
    registry.Register("ArmHotkeyAssignment", ArmHotkeyAssignment);
}
