#pragma once
// Skinshift configurations: each names a source and a destination figure and
// lives in a folder of its own that holds a "settings.ini" and the transfer
// engine's files for that pair ("DestMapGroups.txt", the bleed index files
// and one "S2D_<group>" correspondence file per map group).
//
// Configurations are searched below two "SkinshiftData" folders: the user's
// own (beside the user's settings, where the program writes the
// correspondence files it makes) and then the installation's. The program
// never writes into the installation folder.
//
// Threads: the GUI thread.

#include <memory>
#include <string>
#include <vector>

class SkinshiftConfiguration {
public:
    // Reads "settings.ini": each line's first word is the key, the rest (trimmed)
    // the value; "sourceObj" and "destObj" (any letter case) set the names, the
    // last line of a key wins, every other line is ignored. A file that cannot
    // be opened changes nothing and reports nothing.
    void Load(const char* path);

    std::string folder;     // the folder of its "settings.ini", with a trailing "/"
    std::string sourceObj;  // the source figure's name
    std::string destObj;    // the destination figure's name
};

class SkinshiftMasterConfiguration {
public:
    // Empties the list, then loads every "settings.ini" found (recursively)
    // below the user's SkinshiftData folder and then the installation's.
    void Init();
    // The same over the given data folders, in order (each with or without a
    // trailing "/"); a missing folder adds nothing.
    void Init(const std::vector<std::string>& dataFolders);
    // One configuration from the file at `path`, appended also when the file
    // could not be read.
    void LoadConfig(const char* path);
    // No current configuration, an empty list.
    void Clean();
    // The first configuration that pairs the two names (whole, any letter case)
    // becomes the current one; false, with none current, when none does.
    bool SelectCurrentConfiguration(const char* sourceName, const char* destName);
    SkinshiftConfiguration* CurrentConfig() const { return current; }
    bool IsSourceObjectValid(const char* name) const;
    bool IsDestObjectValid(const char* name) const;

    int Count() const { return static_cast<int>(configurations.size()); }
    SkinshiftConfiguration* Get(int index) const;

private:
    std::vector<std::unique_ptr<SkinshiftConfiguration>> configurations;  // in the order found
    SkinshiftConfiguration* current = nullptr;
};

// The user's "SkinshiftData" folder (in the application's settings folder,
// or the user configuration folder before the application started), and the installation's (installation folder +
// "SkinshiftData/"); both with a trailing "/".
std::string TVX_UserSkinshiftDataFolder();
std::string TVX_InstalledSkinshiftDataFolder();

namespace TVX::GUI {
// The configurations of the run: empty until the Skinshift wizard's first page
// calls Init.
extern SkinshiftMasterConfiguration skinshiftMasterConfiguration;
}  // namespace TVX::GUI
