// TOS: the installation folder, arguments, folders, temporary names, files,
// file and colour dialogs, wildcard matching, folder walks and the line reader.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "core/KZMRandom.h"
#include "core/KZMString.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "core/TOSBackend.h"
#include "core/TVX_Installation.h"

namespace fs = std::filesystem;

namespace {

// Set by GetMainPathOnStartup alone; a direct call of FindMainPath reports through its return
// value and leaves this flag as it was.
bool applicationAnchorFound = false;

// Letters of a temporary name; many tries before giving up on a full folder.
constexpr int kTemporaryNameLetters = 10;
// The limit also ends the search in a folder that cannot be looked into, where NameTaken answers
// true for each candidate.
constexpr int kTemporaryNameAttempts = 10000;

// Links are followed, so a link to a regular file counts as a file and a dangling one as nothing.
// The whole type field is compared because the type codes share bits: testing the folder bit alone
// would also accept a block device.
bool StatIs(const char* path, mode_t type)
{
    struct stat info {};
    return path && *path && stat(path, &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// True when something (even a dangling link) already has this name.
bool NameTaken(const std::string& path)
{
    struct stat info {};
    // Only a clear "no such entry" makes a name free. Other errors, such as a folder without
    // search permission, count as taken, so an unknown state never yields a name.
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A folder that other users may write to, such as /tmp.
bool IsSharedFolder(const std::string& folder)
{
    struct stat info {};
    // A folder that is missing or cannot be examined counts as not shared, so GetTemporaryFileName
    // keeps the folder it was given.
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_IWOTH);
}

// Creates every missing folder of `path` with `mode`.
bool MakeFolders(const std::string& path, mode_t mode)
{
    if (path.empty()) return false;
    std::string partial;
    // "/home/u/.x/" comes apart as "/", "home", "u", ".x" and an empty last part, which the loop
    // skips. Folders made before a failure stay behind.
    for (const fs::path& part : fs::path(path)) {
        partial = (fs::path(partial) / part).string();
        if (part.empty() || StatIs(partial.c_str(), S_IFDIR)) continue;
        // EEXIST is accepted because another process may create the folder between the test and
        // mkdir. It can also mean that a plain file has the name, which the final test catches.
        if (mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return StatIs(path.c_str(), S_IFDIR);
}

std::string WithSlash(const char* folder)
{
    std::string text = folder ? folder : "";
    AddLastSlashIfNecessary(text);
    return text;
}

// Consumes the partner of a line terminator: LF after CR, CR after LF. The
// caller holds the stream's lock.
void SwallowPartner(int terminator, FILE* file)
{
    // Looks one byte ahead. After the CR of "a\r\nb" the LF is consumed; after the first LF of
    // "a\n\nb" the second LF is no partner and goes back, so the blank line survives. The stream
    // lock is recursive, so ungetc may take it again on this thread.
    int next = getc_unlocked(file);
    int partner = terminator == '\r' ? '\n' : '\r';
    if (next != partner && next != EOF) ungetc(next, file);
}

// Compares wildcard and text characters ignoring case when `fold`.
bool SameCharacter(char a, char b, bool fold)
{
    // The casts keep bytes above 127, as in UTF-8 names, from reaching the conversion as negative
    // numbers where char is signed.
    return fold ? KZM_toupper(static_cast<unsigned char>(a)) == KZM_toupper(static_cast<unsigned char>(b)) : a == b;
}

// The folder walk: in each folder first its sub-folders (announced, then
// walked), then its own files, each sorted by name so every run visits the
// same order. Linked folders are walked once, so a link loop ends.
struct FolderWalker {
    // The hooks are borrowed pointers and must outlive the walk. Both a null pointer and an empty
    // function are skipped.
    const TOS::FolderHook* onEnterFolder = nullptr;
    const TOS::FolderHook* onLeaveFolder = nullptr;
    const TOS::FileHook* onFile = nullptr;
    bool recurse = true;
    // When false, the first match sets `stopped`, which ends the walk at every level of the
    // recursion.
    bool continueAfterMatch = true;
    bool matchFiles = false;
    std::string pattern;
    std::vector<std::string> matches;
    std::string previousFolder;  // last folder announced; empty at the start
    void* userData = nullptr;

    // False when `root` cannot be opened.
    bool Run(const std::string& root)
    {
        std::error_code error;
        // Opened only to tell a root that cannot be read from an empty one, since Walk itself
        // passes over errors without reporting them.
        fs::directory_iterator probe(root, error);
        if (error) return false;
        // The root is entered before the walk, so a link further down that leads back to it is not
        // walked again.
        visited.insert(fs::weakly_canonical(root, error).string());
        Walk(root);
        return true;
    }

private:
    // Holds resolved paths, so a folder reached under several names through links is one entry.
    std::set<std::string> visited;
    bool stopped = false;

    // `folder` must end in "/", as names are appended to it directly. The whole listing is read
    // before a hook runs or a sub-folder is entered, so files that hooks create here do not join
    // this listing, and deep trees do not keep one open folder handle per level.
    void Walk(const std::string& folder)
    {
        std::vector<std::string> folders, files;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            // A separate error for the type test: with the loop's own `error`, one entry that
            // cannot be examined would end the listing of the whole folder.
            std::error_code typeError;
            std::string name = it->path().filename().string();
            // Links are followed here, so a linked folder is a folder. Whatever is not a folder,
            // dangling links included, goes among the files.
            if (it->is_directory(typeError))
                folders.push_back(name);
            else
                files.push_back(name);
        }
        // Names sort by byte value, so "Z" comes before "a".
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
        for (const std::string& name : folders) {
            if (stopped) return;
            std::string sub = folder + name + "/";
            // Leaving is tied to the next announcement, not to the end of the folder's contents.
            // With a/b/ and c/ below the root the order is: enter a, leave a, enter b, leave b,
            // enter c; RecurseFolders adds the last leave c.
            if (!previousFolder.empty() && onLeaveFolder && *onLeaveFolder)
                (*onLeaveFolder)(previousFolder.c_str(), userData);
            if (onEnterFolder && *onEnterFolder) (*onEnterFolder)(sub.c_str(), userData);
            previousFolder = sub;
            // Without `recurse` the direct sub-folders are still announced but not opened. A
            // folder already visited is likewise announced again but not walked again.
            if (recurse && visited.insert(fs::weakly_canonical(sub, error).string()).second) Walk(sub);
        }
        for (const std::string& name : files) {
            if (stopped) return;
            if (onFile && *onFile) (*onFile)(folder.c_str(), name.c_str(), userData);
            if (matchFiles && TOS::IsWildcardMatch(pattern.c_str(), name.c_str(), 0)) {
                matches.push_back(folder + name);
                if (!continueAfterMatch) stopped = true;
            }
        }
    }
};

}  // namespace

// --- Start-up and arguments ---

void TOS::OnApplicationStartup()
{
    GetMainPathOnStartup(mainPath);
    arguments = GetCommandLineArguments();
    // GetArgument checks its index against this count, so it must change together with the list.
    argumentCount = static_cast<int>(arguments.size());
}

namespace {

// Climbs from `start` (a folder with a trailing "/") to the first folder
// whose Data folder holds the marker; true with that folder in `path`.
bool ClimbToAnchor(std::string start, std::string& path)
{
    // Each pass shortens the text, so the loop ends; "/" itself is still tried before the text
    // becomes empty. `path` is written only on success.
    while (!start.empty()) {
        if (TOS::FileExists((start + "Data/anchor.dat").c_str())) {
            path = start;
            return true;
        }
        // Up one folder: /a/b/ -> /a/ -> / -> empty.
        start.pop_back();
        while (start.size() > 1 && start.back() != '/') start.pop_back();
    }
    return false;
}

}  // namespace

bool TOS::FindMainPath(const std::string& programFolder, const std::string& workingFolder,
                       const std::string& installationFolder, std::string& path, std::string* searched)
{
    // Working on copies leaves the caller's texts without added slashes and lets `path` be the
    // same string as one of the inputs.
    std::string program = programFolder, working = workingFolder, installation = installationFolder;
    for (std::string* folder : {&program, &working, &installation})
        if (!folder->empty()) AddLastSlashIfNecessary(*folder);
    std::vector<std::string> lines;
    // Drops repeated lines, so a program started from its own folder lists that folder once.
    const auto note = [&lines](const std::string& line) {
        if (std::find(lines.begin(), lines.end(), line) == lines.end()) lines.push_back(line);
    };
    bool found = false;
    for (const std::string* start : {&program, &working}) {
        if (start->empty()) continue;
        note(*start + " and the folders above it");
        if (ClimbToAnchor(*start, path)) {
            found = true;
            break;
        }
    }
    // The configured installation is tried as it is: climbing from it could
    // only reach folders that have nothing to do with the program.
    if (!found && !installation.empty()) {
        note(installation);
        if (TOS::FileExists((installation + "Data/anchor.dat").c_str())) {
            path = installation;
            found = true;
        }
    }
    // With no anchor the caller still gets a path, the working folder, which is empty when that
    // was not given. The return value is what tells the two cases apart.
    if (!found) path = working;
    if (searched) {
        *searched = "Searched for Data/anchor.dat in:";
        for (const std::string& line : lines) *searched += "\n" + line;
    }
    return found;
}

namespace {

// An unset value means the default, a set but empty one means "skip this folder"; a plain string
// could not tell these apart.
std::optional<std::string> programFolderOverride;
std::optional<std::string> installationFolderOverride;
std::string mainPathSearch;

}  // namespace

void TOS::SetInstallationFolder(const char* folder)
{
    if (folder)
        installationFolderOverride = folder;
    else
        installationFolderOverride.reset();
}

const std::string& TOS::GetMainPathSearch() { return mainPathSearch; }

void TOS::SetProgramFolder(const char* folder)
{
    if (folder)
        programFolderOverride = folder;
    else
        programFolderOverride.reset();
}

void TOS::GetMainPathOnStartup(std::string& path)
{
    std::error_code error;
    // On failure this is empty, and FindMainPath then skips the working folder.
    const std::string working = fs::current_path(error).string();
    // Beside the program first, so a launch from any folder (a desktop's
    // launcher starts in the home folder) finds its installation.
    std::string program;
    if (programFolderOverride) {
        program = *programFolderOverride;
    } else {
        // The link names the running program file, so for /opt/x/bin/prog the search starts in
        // /opt/x/bin and climbs from there.
        program = fs::read_symlink("/proc/self/exe", error).parent_path().string();
        if (error) program.clear();
    }
    const std::string installation = installationFolderOverride.value_or(TVX_CONFIGURED_INSTALLATION_FOLDER);
    // Flag and search text are set by the same call, so WasAnchorFound and GetMainPathSearch
    // describe the same search.
    applicationAnchorFound = FindMainPath(program, working, installation, path, &mainPathSearch);
}

bool TOS::WasAnchorFound() { return applicationAnchorFound; }

std::vector<std::string> TOS::GetCommandLineArguments()
{
    // The system lists the arguments here with a NUL after each. If the file cannot be read, the
    // list comes back empty.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> result;
    size_t start = 0;
    while (start < all.size()) {
        // "prog\0\0-x\0" gives "prog", "" and "-x": an empty argument keeps its place, so later
        // indexes do not shift.
        size_t end = all.find('\0', start);
        // A last argument without its NUL runs to the end of the data.
        if (end == std::string::npos) end = all.size();
        result.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

const char* TOS::GetArgument(int index) const
{
    // The pointer belongs to the stored string and is void once CleanArguments or another
    // OnApplicationStartup replaces the list.
    return index >= 0 && index < argumentCount ? arguments[static_cast<size_t>(index)].c_str() : nullptr;
}

void TOS::CleanArguments()
{
    arguments.clear();
    arguments.shrink_to_fit();
    argumentCount = 0;
}

// --- Folders and names ---

bool TOS::CreateApplicationDataFolder(std::string& out, const char* name)
{
    std::string config = TOS_GetBackend().GetUserConfigFolder();
    AddLastSlashIfNecessary(config);
    // Without a name the configuration folder is only reported; it is neither created nor tested.
    if (!name || !*name) {
        out = config;
        return true;
    }
    // The name is one folder, never a path that could lead elsewhere.
    if (strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    // From here on `out` is written only when both folders exist, so a failure leaves the caller's
    // text unchanged.
    if (!MakeFolders(config, 0755)) return false;
    std::string folder = config + "." + name + "/";
    if (!MakeFolders(folder, 0755)) return false;
    out = folder;
    return true;
}

bool TOS::GetTemporaryPath(std::string& out)
{
    std::error_code error;
    out = fs::temp_directory_path(error).string();
    // An error covers a temporary folder set in the environment that does not exist; "/tmp" then
    // takes its place, which is why this method has no failing result.
    if (error || out.empty()) out = "/tmp";
    AddLastSlashIfNecessary(out);
    return true;
}

bool TOS::GetDocumentsPath(std::string& out)
{
    out = TOS_GetBackend().GetDocumentsFolder();
    AddLastSlashIfNecessary(out);
    return true;
}

std::string TOS::GetHomePath()
{
    std::string home;
    // A HOME that is set but empty counts as missing.
    if (const char* variable = getenv("HOME"); variable && *variable) {
        home = variable;
    } else {
        passwd entry{};
        passwd* found = nullptr;
        // The strings of `entry` lie inside this buffer, so the folder must be copied into `home`
        // before the block ends.
        std::vector<char> text(16384);
        // A user without an entry gives return value 0 with `found` null, so both must be tested.
        // A lookup that fails, also for want of buffer room, ends at "/" below.
        if (getpwuid_r(getuid(), &entry, text.data(), text.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    if (home.empty()) home = "/";
    AddLastSlashIfNecessary(home);
    return home;
}

bool TOS::GetTemporaryFileName(std::string& out, const char* folder, const char* extension)
{
    out.clear();
    std::string base = WithSlash(folder);
    // The test looks at the folder's permissions, not its name, so any folder writable by everyone
    // is replaced by the private one, not just the system's temporary folder.
    if (IsSharedFolder(base)) base = KZMPrivateTempFolder();
    // An empty base would put the name in whatever the working directory happens to be.
    if (base.empty()) return false;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        std::string candidate = base;
        for (int i = 0; i < kTemporaryNameLetters; ++i) candidate += static_cast<char>('A' + KZMrandom(26));
        candidate += ".";
        // A null extension gives ".tmp"; an empty one leaves the name ending in a dot.
        candidate += extension ? extension : "tmp";
        if (!NameTaken(candidate)) {
            out = candidate;
            return true;
        }
    }
    return false;
}

bool TOS::GetTemporaryFileNameInSystemTemp(std::string& out, const char* extension)
{
    std::string folder = KZMPrivateTempFolder();
    if (folder.empty()) {
        out.clear();
        return false;
    }
    return GetTemporaryFileName(out, folder.c_str(), extension);
}

// --- Files ---

bool TOS::FileExists(const char* path) { return StatIs(path, S_IFREG); }
bool TOS::DirectoryExists(const char* path) { return StatIs(path, S_IFDIR); }

// For a link, unlink removes the link and leaves the file it points to.
bool TOS::OS_DeleteFile(const char* path, bool) { return path && *path && unlink(path) == 0; }

bool TOS::OS_CopyFile(const char* destination, const char* source)
{
    if (!destination || !source || !*destination || !*source) return false;
    std::error_code error;
    // The library takes the source first, the reverse of this method's own parameters.
    return fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error) && !error;
}

bool TOS::RenameFile(const char* target, const char* source)
{
    if (!target || !source || !*target || !*source) return false;
    // The system tests for the target and renames in one step, so a file that appears at the last
    // moment is not replaced.
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
    // These two errors mean that the file system or the kernel does not support the flag. Other
    // errors, an existing target among them, are final and must not reach the plain rename, which
    // would overwrite.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without no-replace renames: test first.
    if (NameTaken(target)) return false;
    return rename(source, target) == 0;
}

bool TOS::MakeFolder(const char* path) { return path && *path && mkdir(path, 0700) == 0; }

bool TOS::OS_MoveFile(const char*, const char*)
{
    ErrorMessage("%s", "TOS::MoveFile() has not been implemented (use wxRenameFile?)");
    return false;
}

void TOS::CreateFileNameWithAppropiateExtension(std::string& out, const char* name, const char* extension)
{
    out = name ? name : "";
    if (!extension || !*extension) return;
    std::string base, current;
    GetExtensionFromFileName(out.c_str(), &base, current);
    // Keeps the user's spelling: "a.OBJ" with extension "obj" stays "a.OBJ", while "a.txt" becomes
    // "a.obj".
    if (!current.empty() && KZMstrcmpi(current.c_str(), extension) == 0) return;
    out = base + "." + extension;
}

// --- Dialogs ---

bool TOS::RunFileDialog(std::string& result, std::string& folder, const TOSFileDialogRequest& request,
                        bool rememberFolder)
{
    // Comes before `result` is emptied, so a call from another thread leaves both texts as they
    // were.
    if (!IsMainThread()) return false;
    result.clear();
    TOSFileDialogRequest shown = request;
    // Before the user has chosen a folder (or after it was removed), the home
    // folder: never the installation, or wherever the program was started.
    if (!DirectoryExists(shown.folder.c_str())) shown.folder = GetHomePath();
    {
        // The inner block ends the guard as soon as the dialog returns, so the close hook has run
        // before the choice is examined.
        TOS_OnDialogOpenClose guard(OnDialogOpen, OnDialogClose);
        result = TOS_GetBackend().ShowFileDialog(shown);
    }
    if (result.empty()) return false;
    // Reached only with a choice, so a cancelled dialog does not move the caller's folder.
    if (rememberFolder) GetPathFromFileName(folder, result.c_str());
    return true;
}

bool TOS::ExecuteOpenFileDialog(std::string& result, std::string& folder, const char*, const char* extension,
                                const char* defaultName, bool rememberFolder)
{
    bool hasExtension = extension && *extension;
    TOSFileDialogRequest request;
    request.title = "Open";
    request.folder = folder;
    request.wildcard = hasExtension ? std::string("*.") + extension : "*.*";
    request.defaultName = defaultName ? defaultName : "";
    request.defaultExtension = hasExtension ? extension : "";
    return RunFileDialog(result, folder, request, rememberFolder);
}

bool TOS::ExecuteSaveFileDialog(std::string& result, std::string& folder, const char*, const char* extension,
                                const char* defaultName, bool rememberFolder)
{
    bool hasExtension = extension && *extension;
    TOSFileDialogRequest request;
    request.save = true;
    request.title = "Save";
    request.folder = folder;
    request.wildcard = hasExtension ? std::string("*.") + extension : "*.*";
    // The proposed name gets the extension before it is shown: "scene.txt" in an OBJ dialog is
    // offered with ".obj". Without an extension the name is passed on unchanged.
    if (defaultName && *defaultName) CreateFileNameWithAppropiateExtension(request.defaultName, defaultName, extension);
    request.defaultExtension = hasExtension ? extension : "";
    if (!RunFileDialog(result, folder, request, rememberFolder)) return false;
    // "out.cr2" typed in a CR2 dialog stays "out.cr2".
    if (hasExtension) {
        // The text is copied because the next call writes `result` while its name argument would
        // point into the same string.
        const std::string chosen = result;
        CreateFileNameWithAppropiateExtension(result, chosen.c_str(), extension);
    }
    return true;
}

bool TOS::ExecuteOpenFileDialogMultipleTypes(std::string& result, std::string& folder, const char* wildcard,
                                             const char* defaultName, bool rememberFolder, int*)
{
    TOSFileDialogRequest request;
    request.title = "Open";
    request.folder = folder;
    request.wildcard = wildcard ? wildcard : "";
    request.defaultName = defaultName ? defaultName : "";
    return RunFileDialog(result, folder, request, rememberFolder);
}

bool TOS::ExecuteSaveFileDialogMultipleTypes(std::string& result, std::string& folder, const char* wildcard,
                                             const char* defaultName, bool rememberFolder, int*)
{
    TOSFileDialogRequest request;
    request.save = true;
    request.title = "Save";
    request.folder = folder;
    // No default extension is set and the result is not corrected afterwards, unlike in
    // ExecuteSaveFileDialog: the wildcard may offer several types.
    request.wildcard = wildcard ? wildcard : "";
    request.defaultName = defaultName ? defaultName : "";
    return RunFileDialog(result, folder, request, rememberFolder);
}

bool TOS::ExecuteColorDialog(float* result, const float* initial)
{
    if (!IsMainThread() || !result) return false;
    unsigned char start[3] = {0, 0, 0};
    unsigned char chosen[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        // A missing initial colour counts as black. The fraction is dropped, so 0.5 gives 127.5,
        // then 127, and accepting it unchanged returns 127/255, about 0.498. The clamp must come
        // before the cast, which is undefined for values outside the byte's range.
        float scaled = 255.0f * (initial ? initial[i] : 0.0f);
        // Integer part, clamped; NaN counts as 0.
        start[i] = !(scaled > 0.0f) ? 0 : scaled >= 255.0f ? 255 : static_cast<unsigned char>(scaled);
    }
    bool valid;
    {
        TOS_OnDialogOpenClose guard(OnDialogOpen, OnDialogClose);
        valid = TOS_GetBackend().ShowColourDialog(start, chosen);
    }
    if (!valid) return false;
    // Holding Shift while closing is how the user throws the choice away.
    if (IsShiftHeldRightNow()) {
        WarningMessage("%s", "Cancelled choosing color (SHIFT key held when closing)");
        return false;
    }
    // The one place that writes `result`, so each refusal above leaves the caller's colour as it
    // was.
    for (int i = 0; i < 3; ++i) result[i] = chosen[i] / 255.0f;
    return true;
}

bool TOS::LocateFile(std::string& path, const char* searchFolder, bool* cancelled)
{
    if (path.empty()) return false;
    if (FileExists(path.c_str())) return true;
    std::string folder, name;
    // Only the bare name is looked for in the search folder; the folder part of the old path is
    // dropped.
    SeperateFileName(path.c_str(), folder, name);
    if (searchFolder && *searchFolder) {
        std::string candidate = WithSlash(searchFolder) + name;
        if (FileExists(candidate.c_str())) {
            path = candidate;
            return true;
        }
    }
    const char* question = "The file '%s' cannot be found. Do you want to find it now?";
    if (cancelled) {
        int answer = MessageYesNoCancel(question, name.c_str());
        // Set to true on Cancel but never reset, so the caller must clear it first. Off the main
        // thread the question answers 2, which also reports a Cancel.
        if (answer == 2) *cancelled = true;
        if (answer != 0) return false;
    } else if (!MessageYesNo(question, name.c_str())) {
        return false;
    }
    // A copy, so the dialog works on its own folder text and the caller's search folder stays as
    // given.
    std::string startFolder = searchFolder ? searchFolder : "";
    // The dialog empties `path` before it opens, so cancelling it leaves `path` empty and not at
    // the old name. `name` is a separate string and survives that.
    if (!ExecuteOpenFileDialog(path, startFolder, nullptr, nullptr, name.c_str(), false)) return false;
    return FileExists(path.c_str());
}

// --- Matching and walking ---

bool TOS::IsWildcardMatch(const char* pattern, const char* text, int caseSensitive)
{
    if (!pattern || !text) return false;
    bool fold = caseSensitive == 0;
    // Greedy with a return to the last '*': the same answers as trying every
    // split at each '*', without the exponential cost of patterns like "*a*a*a*b".
    const char* star = nullptr;
    // Where the text goes on after the run taken by the last '*'; each failed try moves it one
    // byte further.
    const char* resume = nullptr;
    while (*text) {
        // Tested before the plain comparison, so a '*' in the pattern is a wildcard even where the
        // text holds a '*' too.
        if (*pattern == '*') {
            star = pattern++;
            resume = text;
        } else if (*pattern && (*pattern == '?' || SameCharacter(*pattern, *text, fold))) {
            ++pattern;
            ++text;
        } else if (star) {
            // The last '*' takes one more byte and matching restarts behind it. With "*ab" on
            // "aab", 'b' fails against the second 'a', so the '*' takes the first 'a' and "ab"
            // matches the rest. Earlier stars need no second try, so the cost stays within pattern
            // length times text length.
            pattern = star + 1;
            text = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The text is used up, so the match holds only if nothing but stars was left in the pattern.
    return *pattern == 0;
}

bool TOS::RecurseFolders(const char*, const char* folder, bool, const FolderHook& onEnterFolder,
                         const FolderHook& onLeaveFolder, const FileHook& onFile, void* userData)
{
    FolderWalker walker;
    walker.onEnterFolder = &onEnterFolder;
    walker.onLeaveFolder = &onLeaveFolder;
    walker.onFile = &onFile;
    walker.userData = userData;
    if (!walker.Run(WithSlash(folder))) return false;
    // Closes the last announced folder, for which no further announcement came. The root is never
    // announced, so without sub-folders neither folder hook runs.
    if (!walker.previousFolder.empty() && onLeaveFolder) onLeaveFolder(walker.previousFolder.c_str(), userData);
    return true;
}

bool TOS::FindFile(const char* pattern, const char* folder, std::string& result, bool recurse)
{
    result.clear();
    if (!pattern) return false;
    FolderWalker walker;
    walker.recurse = recurse;
    walker.matchFiles = true;
    // A folder's own files come after its sub-folders, so with `recurse` a match in a/ is returned
    // before one directly in `folder`.
    walker.continueAfterMatch = false;
    walker.pattern = pattern;
    if (!walker.Run(WithSlash(folder)) || walker.matches.empty()) return false;
    result = walker.matches.front();
    return true;
}

bool TOS::FindFiles(const char* pattern, const char* folder, KZMList<char*>* list, bool recurse, bool)
{
    if (!pattern || !list) return false;
    FolderWalker walker;
    walker.recurse = recurse;
    walker.matchFiles = true;
    walker.continueAfterMatch = true;
    walker.pattern = pattern;
    if (!walker.Run(WithSlash(folder))) return false;
    // The walker's strings end with this call, so the list gets copies of its own. Entries already
    // in `list` stay.
    for (const std::string& match : walker.matches) {
        char* copy = nullptr;
        KZMCreateString(copy, match.c_str());
        if (copy) list->Append(copy);
    }
    return !walker.matches.empty();
}

// --- The line reader ---

char* TOS::fgets(char* buffer, int size, FILE* file)
{
    if (!buffer || size <= 0) return buffer;
    buffer[0] = 0;
    // With room for the closing NUL alone, nothing is read and the file position does not move.
    if (size == 1 || !file) return buffer;
    // One lock for the whole line instead of one per byte: every text format
    // is read through here, OBJ files of millions of lines among them.
    flockfile(file);
    int stored = 0;
    bool ended = false;
    while (stored < size - 1 && !feof_unlocked(file) && !ferror_unlocked(file)) {
        int c = getc_unlocked(file);
        // At EOF the stream's end or error flag is now set, so `continue` leads to the loop test,
        // which stops. Dropped NUL bytes take no room in the buffer.
        if (c == EOF || c == 0) continue;
        if (c == '\r' || c == '\n') {
            SwallowPartner(c, file);
            ended = true;
            break;
        }
        buffer[stored++] = static_cast<char>(c);
    }
    // A piece that fills the buffer right before its terminator takes the
    // terminator with it; otherwise the next call would return an empty line
    // that is not in the file.
    if (!ended && stored == size - 1) {
        // With size 4 and "abc\ndef", "abc" fills the buffer and the LF is consumed here, so the
        // next call returns "def". With "abcd\n" the 'd' goes back and becomes the next piece.
        int next = getc_unlocked(file);
        if (next == '\r' || next == '\n')
            SwallowPartner(next, file);
        else if (next != EOF)
            ungetc(next, file);
    }
    funlockfile(file);
    buffer[stored] = 0;
    return buffer;
}

bool TOS::ReadLine(std::string& line, FILE* file, size_t limit)
{
    line.clear();
    // A missing file reads like the end of a file: an empty line and true. Callers must ask the
    // stream itself to tell the end from a blank line.
    if (!file) return true;
    flockfile(file);
    // Turns false at the first byte beyond `limit`. With a limit of 3, "abc" is accepted and
    // "abcd" refused; dropped NUL bytes do not count.
    bool fits = true;
    for (int c = getc_unlocked(file); c != EOF; c = getc_unlocked(file)) {
        if (c == 0) continue;
        if (c == '\r' || c == '\n') {
            SwallowPartner(c, file);
            break;
        }
        // The rest of a refused line is still consumed, so the next line starts where the file's does.
        if (line.size() < limit)
            line += static_cast<char>(c);
        else
            fits = false;
    }
    funlockfile(file);
    // The first `limit` bytes were stored before the line proved too long; they are removed so
    // that no caller takes them for a whole line.
    if (!fits) line.clear();
    return fits;
}
