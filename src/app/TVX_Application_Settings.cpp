// The settings file of the per-user settings folder and the file lookup
// through the search paths.
//
// The file is lines of a key, a tab and a value. Every key written is read
// back, under the one file name both directions use; numbers are written and
// read in the C locale whatever the user's locale is.

#include <cstdio>
#include <memory>
#include <string>

#include "app/TVX_Application.h"
#include "core/KZMFile.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"

namespace {

constexpr int kTextDriverNotice = 413;
// Lines longer than this come back in pieces, each read as a line.
constexpr int kLineBuffer = 255;

// The toolkit application object's two flags, keyed by the part of their
// accessor after the arrow and matched exactly.
const char* RescaleMenuFrameKey() { return GetParameterNameAfterPointer("app()->rescaleMenuFrame"); }
const char* PromptForHotkeyKey() { return GetParameterNameAfterPointer("app()->doPromptforHotkeyAssignment"); }

using File = KZMFile;

void WriteInt(FILE* file, const char* key, long long value) { fprintf(file, "%s\t%lld\n", key, value); }
void WriteFloat(FILE* file, const char* key, double value, int decimals)
{
    fprintf(file, "%s\t%s\n", key, TVX_FormatFixed(value, decimals).c_str());
}
void WriteText(FILE* file, const char* key, const std::string& text) { fprintf(file, "%s\t%s\n", key, text.c_str()); }

bool Is(const std::string& key, const char* name) { return KZMstrcmpi(key.c_str(), name) == 0; }

// A folder setting takes the value only when the folder exists.
void ReadFolder(std::string& field, const std::string& value)
{
    if (TOS::DirectoryExists(value.c_str())) field = value;
}

}  // namespace

std::string TVX_Application::GetSettingsFileName() const { return SettingsFolder + ApplicationName + "_v5.ini"; }

void TVX_Application::LoadSettings()
{
    if (SettingsFolder.empty()) return;
    const std::string name = GetSettingsFileName();
    File file(fopen(name.c_str(), "rb"));
    if (!file) {
        // The earlier product's file, in its own settings folder beside ours
        // (named by the same convention, so it can be found).
        std::string config;
        if (OS.CreateApplicationDataFolder(config, "")) {
            const std::string earlier = config + ".Velmora/Velmora_v1.ini";
            if (TOS::FileExists(earlier.c_str())) OS.OS_CopyFile(name.c_str(), earlier.c_str());
        }
        file.reset(fopen(name.c_str(), "rb"));
        if (!file) return;
    }
    UserSearchPaths.Empty();
    char line[kLineBuffer];
    while (!feof(file.get()) && !ferror(file.get())) {
        TOS::fgets(line, kLineBuffer, file.get());
        std::string key, value;
        GetCommandAndParameter(line, key, value);
        if (key.empty()) continue;
        const int number = TVX_TextToInt(value.c_str());
        const float real = static_cast<float>(TVX_TextToDouble(value.c_str()));
        if (Is(key, "InterfaceBrightness")) InterfaceBrightness = real;
        else if (key == RescaleMenuFrameKey()) rescaleMenuFrame = number != 0;
        else if (key == PromptForHotkeyKey()) doPromptforHotkeyAssignment = number != 0;
        else if (Is(key, "ContinuousZoom")) ContinuousZoom = number != 0;
        else if (Is(key, "TabletPressureVariesStrength")) TabletPressureVariesStrength = number != 0;
        else if (Is(key, "TabletPressureVariesPseudoSize")) TabletPressureVariesPseudoSize = number != 0;
        else if (Is(key, "TabletPressureVariesDensity")) TabletPressureVariesDensity = number != 0;
        else if (Is(key, "TabletPressureVariesHardness")) TabletPressureVariesHardness = number != 0;
        else if (Is(key, "TabletSensitivity")) TabletSensitivity = real;
        else if (Is(key, "MouseWheelSensitivity")) MouseWheelSensitivity = real;
        else if (Is(key, "TabletCutoff")) TabletCutoff = real;
        else if (Is(key, "ImportPath")) ReadFolder(ImportPath, value);
        else if (Is(key, "ExportPath")) ReadFolder(ExportPath, value);
        else if (Is(key, "ImagesPath")) ReadFolder(ImagesPath, value);
        else if (Is(key, "ProjectsPath")) ReadFolder(ProjectsPath, value);
        else if (Is(key, "AutoSaveFileName")) AutoSaveFileName = value;
        else if (Is(key, "SearchPath")) UserSearchPaths.AddPath(value.c_str(), false);
        else if (Is(key, "RecursiveSearchPath")) UserSearchPaths.AddPath(value.c_str(), true);
        else if (Is(key, "RunCount")) RunCount = number;
        else if (Is(key, "Hints")) Hints = number != 0;
        else if (Is(key, "UndoLimit")) UndoLimit = number < 0 ? 0 : number;
        else if (Is(key, "LoadDefaultProject")) LoadDefaultProject = number != 0;
    }
    AddLastSlashIfNecessary(ImportPath);
    AddLastSlashIfNecessary(ExportPath);
    AddLastSlashIfNecessary(ImagesPath);
    AddLastSlashIfNecessary(ProjectsPath);
    file.reset();
    if (RunCount == 0) OS.Message("%s", Lang.GetText(kTextDriverNotice));
}

void TVX_Application::SaveSettings()
{
    if (SettingsFolder.empty()) return;
    File file(fopen(GetSettingsFileName().c_str(), "wb"));
    if (!file) return;
    FILE* out = file.get();
    WriteFloat(out, "InterfaceBrightness", InterfaceBrightness, 2);
    TVX_WriteTextFileIndent(out);
    WriteInt(out, RescaleMenuFrameKey(), rescaleMenuFrame);
    TVX_WriteTextFileIndent(out);
    WriteInt(out, PromptForHotkeyKey(), doPromptforHotkeyAssignment);
    WriteInt(out, "ContinuousZoom", ContinuousZoom);
    WriteInt(out, "TabletPressureVariesStrength", TabletPressureVariesStrength);
    WriteInt(out, "TabletPressureVariesPseudoSize", TabletPressureVariesPseudoSize);
    WriteInt(out, "TabletPressureVariesDensity", TabletPressureVariesDensity);
    WriteInt(out, "TabletPressureVariesHardness", TabletPressureVariesHardness);
    WriteFloat(out, "TabletSensitivity", TabletSensitivity, 6);
    WriteFloat(out, "MouseWheelSensitivity", MouseWheelSensitivity, 6);
    WriteFloat(out, "TabletCutoff", TabletCutoff, 6);
    WriteText(out, "ImportPath", ImportPath);
    WriteText(out, "ExportPath", ExportPath);
    WriteText(out, "ImagesPath", ImagesPath);
    WriteText(out, "ProjectsPath", ProjectsPath);
    WriteText(out, "AutoSaveFileName", AutoSaveFileName);
    for (int i = 0; i < UserSearchPaths.Count(); ++i) {
        const TVX_SearchPath* entry = UserSearchPaths.Get(i);
        WriteText(out, entry->Recursive ? "RecursiveSearchPath" : "SearchPath", entry->Path);
    }
    WriteInt(out, "RunCount", RunCount);
    WriteInt(out, "Hints", Hints);
    WriteInt(out, "UndoLimit", UndoLimit);
    WriteInt(out, "LoadDefaultProject", LoadDefaultProject);
}

bool TVX_Application::LocateFile(std::string& name, bool askUser, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    if (name.empty()) return false;
    // Relative names are taken from the installation folder (without making
    // it the process's working folder).
    if (name[0] != '/') {
        const std::string inInstall = OS.GetMainPath() + name;
        if (TOS::FileExists(inInstall.c_str())) {
            name = inInstall;
            return true;
        }
    } else if (TOS::FileExists(name.c_str())) {
        return true;
    }
    if (UserSearchPaths.LocateFile(name, false, nullptr)) return true;
    return ProjectSearchPaths.LocateFile(name, askUser, cancelled);
}
