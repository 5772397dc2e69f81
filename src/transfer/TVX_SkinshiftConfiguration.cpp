/*
 * Builds a list of figure pairs by searching data folders for "settings.ini" files, and answers
 * which pair fits two given names. Init empties the list and passes each file found to LoadConfig,
 * which derives the folder from the path and has Load fill in the names. The selection and the
 * validity checks then scan that list from the front, so they find nothing until it has been
 * loaded.
 */
#include "transfer/TVX_SkinshiftConfiguration.h"

#include <strings.h>

#include <cstdio>

#include "app/TVX_Application.h"
#include "core/KZMList.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/TOSBackend.h"
#include "transfer/TVX_TransferText.h"

namespace TVX::GUI {
SkinshiftMasterConfiguration skinshiftMasterConfiguration;
}

namespace {

std::string WithSlash(std::string folder)
{
    // An empty folder stays empty: a lone "/" would turn a relative path into one from the root.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// A null name matches nothing.
bool SameName(const std::string& a, const char* b) { return b && strcasecmp(a.c_str(), b) == 0; }

}  // namespace

std::string TVX_UserSkinshiftDataFolder()
{
    // Beside the user's settings; the configuration folder itself before start-up made them.
    if (App && !App->SettingsFolder.empty()) return WithSlash(App->SettingsFolder) + "SkinshiftData/";
    return WithSlash(TOS_GetBackend().GetUserConfigFolder()) + "SkinshiftData/";
}

std::string TVX_InstalledSkinshiftDataFolder() { return WithSlash(OS.GetMainPath()) + "SkinshiftData/"; }

void SkinshiftConfiguration::Load(const char* path)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return;
    std::string line;
    for (;;) {
        const bool ok = TOS::ReadLine(line, file, 254);
        if (ok && !line.empty()) {
            std::string key, value;
            TVX_SplitCommandLine(line, key, value);
            if (strcasecmp(key.c_str(), "sourceObj") == 0) sourceObj = value;
            else if (strcasecmp(key.c_str(), "destObj") == 0) destObj = value;
        }
        // Tested after the line is handled, so text read together with the end of the file still
        // counts.
        if (feof(file) || ferror(file)) break;
    }
    fclose(file);
}

void SkinshiftMasterConfiguration::Init()
{
    // The order decides between duplicates: the user's configuration for a pair comes before the
    // installed one and is selected first.
    Init({TVX_UserSkinshiftDataFolder(), TVX_InstalledSkinshiftDataFolder()});
}

void SkinshiftMasterConfiguration::Init(const std::vector<std::string>& dataFolders)
{
    // Destroys the old configurations, so pointers taken earlier from Get or CurrentConfig dangle
    // after this call.
    Clean();
    for (const std::string& folder : dataFolders) {
        KZMList<char*> found;
        OS.FindFiles("settings.ini", WithSlash(folder).c_str(), &found, true);
        for (int i = 0; i < found.Count(); ++i) {
            LoadConfig(found[i]);
            // The list holds bare pointers, so each path is freed here once LoadConfig has copied
            // what it needs.
            KZMFreeString(found[i]);
        }
    }
}

void SkinshiftMasterConfiguration::LoadConfig(const char* path)
{
    auto config = std::make_unique<SkinshiftConfiguration>();
    const std::string full = path ? path : "";
    const size_t slash = full.find_last_of('/');
    // "a/b/settings.ini" gives "a/b/"; a path without a slash gives "./".
    config->folder = slash == std::string::npos ? std::string("./") : full.substr(0, slash + 1);
    config->Load(path);
    configurations.push_back(std::move(config));
}

void SkinshiftMasterConfiguration::Clean()
{
    current = nullptr;
    configurations.clear();
}

bool SkinshiftMasterConfiguration::SelectCurrentConfiguration(const char* sourceName, const char* destName)
{
    current = nullptr;
    for (const auto& config : configurations)
        if (SameName(config->sourceObj, sourceName) && SameName(config->destObj, destName)) {
            // The list keeps ownership; the pointer survives later additions because the vector
            // moves only its unique_ptrs, not the configurations.
            current = config.get();
            return true;
        }
    return false;
}

bool SkinshiftMasterConfiguration::IsSourceObjectValid(const char* name) const
{
    for (const auto& config : configurations)
        if (SameName(config->sourceObj, name)) return true;
    return false;
}

bool SkinshiftMasterConfiguration::IsDestObjectValid(const char* name) const
{
    for (const auto& config : configurations)
        if (SameName(config->destObj, name)) return true;
    return false;
}

SkinshiftConfiguration* SkinshiftMasterConfiguration::Get(int index) const
{
    return index >= 0 && index < Count() ? configurations[static_cast<size_t>(index)].get() : nullptr;
}
