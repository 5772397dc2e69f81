#pragma once
// A private temporary folder for one test, removed with everything in it.

#include <filesystem>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, with a trailing "/".
    const std::string& Root() const { return root; }
    // The folder joined with a relative name.
    std::string Path(const std::string& name) const { return root + name; }
    // Writes bytes to a file below the folder (creating sub-folders) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::string root;
};

// A folder below `folder` that takes no new file, with a trailing "/": one
// of mode 0555, or, when this process writes there all the same (as root
// does), a folder named below a regular file ("<folder>/afile/sub/").
std::string UnwritableFolder(const TempFolder& folder);

// Everything below `folder` (files and folders, at any depth) as paths
// relative to it, sorted.
std::vector<std::string> EntriesBelow(const std::string& folder);

// The bytes of a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Makes `folder` the working folder while it lives, then goes back.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& folder);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous;
};

// True when `start` or a folder above it holds Data/anchor.dat (then a test
// of a missing installation folder cannot run there).
bool AnyParentHoldsAnAnchor(const std::filesystem::path& start);
