/*
 * Gives tests real folders and files on disk, and undoes its changes through destructors. A
 * TempFolder owns one uniquely named folder, and the other helpers build paths in it, list it or
 * read from it. The working folder is state of the whole process, so WorkingDirectory objects must
 * end in reverse order.
 */
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempFolder::TempFolder()
{
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvix-test-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs the string's own writable buffer.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root = pattern + "/";
}

TempFolder::~TempFolder()
{
    // The error_code overload reports failure without throwing, which would end the program from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const
{
    std::string path = Path(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string UnwritableFolder(const TempFolder& folder)
{
    const std::string readOnly = folder.Path("read-only/");
    std::filesystem::create_directory(readOnly);
    chmod(readOnly.c_str(), 0555);
    // The mode is what a user meets; privileges that override it are tested, not assumed.
    const std::string probe = readOnly + "probe";
    // O_EXCL makes sure the probe is a new file, so the unlink below removes nothing else.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return readOnly;
    close(fd);
    unlink(probe.c_str());
    rmdir(readOnly.c_str());
    // A regular file cannot have children, so creating anything under this path fails whatever the
    // privileges.
    return folder.Write("afile", "") + "/sub/";
}

std::vector<std::string> EntriesBelow(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        names.push_back(std::filesystem::relative(entry.path(), folder).string());
    // Directory iteration has no specified order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

WorkingDirectory::WorkingDirectory(const std::string& folder) : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(folder);
}

WorkingDirectory::~WorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

bool AnyParentHoldsAnAnchor(const std::filesystem::path& start)
{
    for (std::filesystem::path p = start;; p = p.parent_path()) {
        if (std::filesystem::exists(p / "Data" / "anchor.dat")) return true;
        // The root is its own parent, which ends the walk: /a/b tries /a/b, /a, then /.
        if (p == p.parent_path()) return false;
    }
}
