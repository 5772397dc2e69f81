#pragma once
// Search folders for support files: texture maps named by meshes and
// character files, geometry files named by character files. The application
// object keeps two lists: the user's (from the settings file, then the data
// folder) and the project's (folders of files imported in this project).
//
// Threads: the GUI thread (LocateFile may ask the user).

#include <memory>
#include <string>

#include "core/KZMList.h"
#include "core/TVX_Thingy.h"

class TVX_SearchPath : public virtual TVX_Thingy {
public:
    // A slash is appended to `path` when it has none.
    TVX_SearchPath(const char* path, bool recursive);
    ~TVX_SearchPath() override = default;

    std::string Path;  // always ends in "/"
    bool Recursive = false;
};

class TVX_SearchPaths {
public:
    TVX_SearchPaths() = default;
    ~TVX_SearchPaths() { Empty(); }
    TVX_SearchPaths(const TVX_SearchPaths&) = delete;
    TVX_SearchPaths& operator=(const TVX_SearchPaths&) = delete;

    int Count() const { return static_cast<int>(entries.size()); }
    const TVX_SearchPath* Get(int index) const
    {
        return index >= 0 && index < Count() ? entries[static_cast<size_t>(index)].get() : nullptr;
    }
    // Removes (and deletes) every entry.
    void Empty() { entries.clear(); }
    // An entry whose path equals `path` ignoring case (the path as stored, with its slash).
    bool IsPathInList(const char* path) const;
    // Appends an entry unless `path` is empty or listed already.
    void AddPath(const char* path, bool recursive);
    // The folder part of `fileName` (up to its last "/"), unless empty or listed.
    void AddPathFromFileName(const char* fileName, bool recursive);
    // Makes `name` an existing file: when it exists with a folder part, that
    // folder is listed and true returned; else each entry is searched (with
    // its sub-folders when recursive) for the file part, and the first hit
    // replaces `name`; else, with `askUser`, the user may find it (its folder
    // is listed then) or cancel (reported through `cancelled`).
    bool LocateFile(std::string& name, bool askUser, bool* cancelled);

private:
    std::vector<std::unique_ptr<TVX_SearchPath>> entries;  // owned, in insertion order
};
