/*
 * Keeps an ordered list of folders without repeats and resolves file names against it. LocateFile
 * adds the folder of a file that was given with its path or picked by the user, so later files
 * from the same place are found without asking.
 */
#include "app/TVX_SearchPaths.h"

#include "core/KZMString.h"
#include "core/TOS.h"

TVX_SearchPath::TVX_SearchPath(const char* path, bool recursive) : Path(path ? path : ""), Recursive(recursive)
{
    SetName("%s", "TVX_SearchPath");
    AddLastSlashIfNecessary(Path);
}

bool TVX_SearchPaths::IsPathInList(const char* path) const
{
    if (!path) return false;
    for (const auto& entry : entries)
        if (KZMstrcmpi(entry->Path.c_str(), path) == 0) return true;
    return false;
}

void TVX_SearchPaths::AddPath(const char* path, bool recursive)
{
    if (!path || !*path) return;
    // Compared as it will be stored, so "a/b" and "a/b/" are one folder.
    std::string stored = path;
    AddLastSlashIfNecessary(stored);
    if (IsPathInList(stored.c_str())) return;
    entries.push_back(std::make_unique<TVX_SearchPath>(stored.c_str(), recursive));
}

void TVX_SearchPaths::AddPathFromFileName(const char* fileName, bool recursive)
{
    std::string folder, file;
    SeperateFileName(fileName ? fileName : "", folder, file);
    AddPath(folder.c_str(), recursive);
}

bool TVX_SearchPaths::LocateFile(std::string& name, bool askUser, bool* cancelled)
{
    if (cancelled) *cancelled = false;
    if (name.empty()) return false;
    std::string folder, file;
    SeperateFileName(name.c_str(), folder, file);
    // A bare file name is not accepted here even if it exists in the working folder; it goes on to
    // the list.
    if (TOS::FileExists(name.c_str()) && !folder.empty()) {
        AddPath(folder.c_str(), false);
        return true;
    }
    // Insertion order is the priority: the first folder with a hit wins.
    for (const auto& entry : entries) {
        std::string found;
        if (OS.FindFile(file.c_str(), entry->Path.c_str(), found, entry->Recursive)) {
            name = found;
            return true;
        }
    }
    if (!askUser) return false;
    // The dialog works on a copy, so `name` is unchanged when the user cancels or picks a file
    // that does not exist.
    std::string chosen = name;
    if (OS.LocateFile(chosen, nullptr, cancelled) && TOS::FileExists(chosen.c_str())) {
        name = chosen;
        AddPathFromFileName(name.c_str(), false);
        return true;
    }
    return false;
}
