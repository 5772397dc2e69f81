/*
 * Holds one hook slot for each service the window needs, and behind each slot a base object that
 * answers when nothing is installed. The accessors call the slot and dereference its result, so
 * callers need no null check; the assign functions swap the object behind it. A few base answers
 * that need real code are also defined here.
 */
#include "window/TVX_WindowServices.h"

#include <wx/frame.h>

#include "core/KZMHook.h"
#include "core/KZMString.h"
#include "tools/TVX_ToolInput.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// Case is ignored but the whole text must match: "obj" is found, ".obj" is not. Null matches
// nothing.
bool ExtensionIn(const char* extension, std::initializer_list<const char*> types)
{
    if (!extension) return false;
    for (const char* type : types)
        if (KZMstrcmpi(extension, type) == 0) return true;
    return false;
}

// The base answers: a program without the floor behind the interface.
TVX_HostApplication baseApplication;
// These objects stand above the hooks so that they are constructed before the slots that hand out
// their addresses.
TVX_HostViewports baseViewports;
TVX_HostTools baseTools;
TVX_HostImport baseImport;
TVX_HostCommands baseCommands;
TVX_HostMenuFrame baseMenuFrame;
TVX_HostTiling baseTiling;

KZMHook<TVX_HostApplication*()> application("window/application", [] { return &baseApplication; });
KZMHook<TVX_HostViewports*()> viewports("window/viewports", [] { return &baseViewports; });
KZMHook<TVX_HostTools*()> tools("window/tools", [] { return &baseTools; });
KZMHook<TVX_HostImport*()> import("window/import", [] { return &baseImport; });
KZMHook<TVX_HostCommands*()> commands("window/commands", [] { return &baseCommands; });
KZMHook<TVX_HostMenuFrame*()> menuFrame("window/menuFrame", [] { return &baseMenuFrame; });
KZMHook<TVX_HostTiling*()> tiling("window/tiling", [] { return &baseTiling; });

// The pointer is captured by value and the object is not copied, so it has to live as long as it
// is installed. Null installs an empty function, which returns the slot to its base answer.
template <class T>
void Install(KZMHook<T*()>& hook, T* object)
{
    if (object)
        hook.Install([object] { return object; });
    else
        hook.Install({});
}

}  // namespace

// Created on the first call and shared by all hosts that don't override Input, so a press and its
// release meet the same state even if the host changes between them.
TVX_ToolInput& TVX_HostTools::Input()
{
    static TVX_ToolInput input;
    return input;
}

wxWindow* TVX_HostMenuFrame::Window()
{
    // Searched anew on each call, among direct children only. The title must match exactly, so
    // changing it where the frame is created means changing it here too.
    TVX::GUI::MainWindow* main = TVX_WindowWrapper_GetMainWindow();
    if (!main) return nullptr;
    for (wxWindow* child : main->GetChildren())
        if (auto* frame = dynamic_cast<wxFrame*>(child); frame && frame->GetTitle() == "Tarvix Menu") return frame;
    return nullptr;
}

bool TVX_HostImport::IsObjectImportType(const char* extension)
{
    return ExtensionIn(extension, {"OBJ", "SelSet", "MorSet", "DisplayGroupSet", "CR2", "CRZ"});
}

bool TVX_HostImport::IsImageImportType(const char* extension)
{
    return ExtensionIn(extension, {"PNG", "BMP", "JPG", "JPEG", "TGA", "TIF", "TIFF"});
}

// The slot is asked on every call. Call the accessor again rather than keeping its reference,
// which would still name the former object after a new one is assigned.
TVX_HostApplication& TVX_App() { return *application(); }
TVX_HostViewports& TVX_Viewports() { return *viewports(); }
TVX_HostTools& TVX_Tools() { return *tools(); }
TVX_HostImport& TVX_Import() { return *import(); }
TVX_HostCommands& TVX_Commands() { return *commands(); }
TVX_HostMenuFrame& TVX_MenuFrame() { return *menuFrame(); }
TVX_HostTiling& TVX_Tiling() { return *tiling(); }

void TVX_AssignHostApplication(TVX_HostApplication* object) { Install(application, object); }
void TVX_AssignHostViewports(TVX_HostViewports* object) { Install(viewports, object); }
void TVX_AssignHostTools(TVX_HostTools* object) { Install(tools, object); }
void TVX_AssignHostImport(TVX_HostImport* object) { Install(import, object); }
void TVX_AssignHostCommands(TVX_HostCommands* object) { Install(commands, object); }
void TVX_AssignHostMenuFrame(TVX_HostMenuFrame* object) { Install(menuFrame, object); }
void TVX_AssignHostTiling(TVX_HostTiling* object) { Install(tiling, object); }
