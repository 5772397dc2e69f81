/*
 * Packs files into one archive and unpacks them again, one entry after the other from front to
 * back. The mode set by Open or Create decides which half works: the two push methods check the
 * name and hand over to WriteEntry, while the two pop methods start with ReadEntryHeader and then
 * consume the content. When reading, position has to match the stream's offset at each entry
 * boundary, because fileSize - position bounds the sizes taken from the archive. Damaged moves
 * position to the end, so later pops fail quietly until another Open.
 */
#include "core/formats/TKZMWadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/KZMFile.h"
#include "core/TOS.h"

namespace {

constexpr size_t kChunk = 1 << 16;            // copy buffer
constexpr int kMaxExtractNumber = 1000000;    // bounds the search for a free file name
constexpr size_t kSizeField = 4;

// The file name without its folders. Backslashes count as separators too, so
// a name from another system never keeps one.
std::string ShortName(const char* path)
{
    const std::string text = path ? path : "";
    const size_t slash = text.find_last_of("/\\");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool IsRegularFile(FILE* file, uint64_t& size)
{
    struct stat info {};
    // Asks the open stream, not the path, so type and size belong to the very file that will be
    // read. The type matters because fopen for reading can succeed on a directory.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = uint64_t(info.st_size);
    return true;
}

using File = KZMFile;

// Creates prefix + N + name for the first N whose file does not exist; the
// exclusive create closes the race between looking and creating.
File CreateNumbered(const std::string& prefix, const std::string& name, std::string& path)
{
    for (int number = 0; number < kMaxExtractNumber; ++number) {
        // With prefix "out/" and name "a.tga" the tries are "out/0a.tga", "out/1a.tga" and so on.
        const std::string candidate = prefix + std::to_string(number) + name;
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            // An existing file moves the search on. Another error, such as a missing folder, would
            // come back for each number, so it ends the search, with the name tried left in path
            // for the caller's message.
            if (errno == EEXIST) continue;
            path = candidate;
            return nullptr;
        }
        FILE* file = fdopen(fd, "wb");
        if (!file) {
            close(fd);
            unlink(candidate.c_str());
            path = candidate;
            return nullptr;
        }
        path = candidate;
        return File(file);
    }
    path = prefix + std::to_string(kMaxExtractNumber) + name;
    return nullptr;
}

}  // namespace

bool TKZMWadFile::IsValidEntryName(const std::string& name)
{
    if (name.empty() || name.size() >= size_t(kNameFieldSize)) return false;
    if (name == "." || name.find("..") != std::string::npos) return false;
    // The unsigned type lets bytes from 0x80 up, as in UTF-8 names, pass; as negative char values
    // they would count as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\') return false;
    return true;
}

bool TKZMWadFile::Open(const char* path)
{
    Close();
    if (!path) return false;
    File opened(fopen(path, "rb"));
    uint64_t size = 0;
    if (!opened || !IsRegularFile(opened.get(), size)) return false;
    file.reset(opened.release());
    mode = Mode::Reading;
    archivePath = path;
    fileSize = size;
    position = 0;
    return true;
}

bool TKZMWadFile::Create(const char* path)
{
    Close();
    if (!path) return false;
    file.reset(fopen(path, "wb"));
    if (!file) return false;
    mode = Mode::Writing;
    archivePath = path;
    writeFailed = false;
    return true;
}

bool TKZMWadFile::Close()
{
    bool complete = true;
    if (file) {
        // Ownership is given up first, so file does not close the stream a second time. The result
        // counts only after writing, where fclose can still fail to deliver buffered bytes.
        const bool closed = fclose(file.release()) == 0;
        if (mode == Mode::Writing) complete = closed && !writeFailed;
    }
    mode = Mode::Closed;
    fileSize = position = 0;
    writeFailed = false;
    return complete;
}

bool TKZMWadFile::AtEnd() const { return mode != Mode::Reading || position >= fileSize; }

// ---------------------------------------------------------------- writing

bool TKZMWadFile::PushFile(const char* path)
{
    if (mode != Mode::Writing || !path) return false;
    File source(fopen(path, "rb"));
    uint64_t size = 0;
    if (!source || !IsRegularFile(source.get(), size)) return false;
    const std::string name = ShortName(path);
    if (!IsValidEntryName(name)) {
        OS.ErrorMessage("The name of the file %s cannot be stored in an archive.", path);
        return false;
    }
    return WriteEntry(name, size, source.get(), nullptr);
}

bool TKZMWadFile::PushFileFromMemory(const char* name, const void* bytes, size_t size)
{
    if (mode != Mode::Writing || !name || (size && !bytes)) return false;
    if (!IsValidEntryName(name)) {
        OS.ErrorMessage("The name %s cannot be stored in an archive.", name);
        return false;
    }
    return WriteEntry(name, size, nullptr, bytes);
}

// Content comes from bytes when it is not null, otherwise from source. An empty entry from memory
// may have both null; size is then 0 and the copy loop does not run.
bool TKZMWadFile::WriteEntry(const std::string& name, uint64_t size, FILE* source, const void* bytes)
{
    if (size > std::numeric_limits<uint32_t>::max()) {
        OS.ErrorMessage("The file %s is too large for an archive.", name.c_str());
        return false;
    }
    FILE* out = file.get();
    const off_t start = ftello(out);
    unsigned char head[kNameFieldSize + kSizeField] = {};
    std::memcpy(head, name.data(), name.size());
    // Low byte first whatever the machine's byte order: size 1000 (0x3e8) is stored as e8 03 00
    // 00.
    for (size_t i = 0; i < kSizeField; ++i) head[kNameFieldSize + i] = static_cast<unsigned char>((size >> (8 * i)) & 0xff);
    bool ok = start >= 0 && fwrite(head, 1, sizeof head, out) == sizeof head;
    if (bytes) {
        ok = ok && (size == 0 || fwrite(bytes, 1, size_t(size), out) == size_t(size));
    } else {
        std::vector<unsigned char> buffer(kChunk);
        for (uint64_t left = size; ok && left > 0;) {
            const size_t piece = size_t(std::min<uint64_t>(left, kChunk));
            // A source that shrank since it was measured would leave the size field wrong.
            ok = fread(buffer.data(), 1, piece, source) == piece && fwrite(buffer.data(), 1, piece, out) == piece;
            left -= piece;
        }
    }
    // Flushing here brings a full disk to light while start is still known, so this entry alone
    // can be cut off.
    ok = ok && fflush(out) == 0;
    if (ok) return true;
    // Cut the archive back to where this entry began, so it stays readable.
    fflush(out);
    // ftruncate changes the length but not the write position, so the seek back is needed; without
    // it the next entry would begin past the cut and leave a gap of zeros. If the cut or the seek
    // fails, writeFailed makes Close return false.
    if (start < 0 || ftruncate(fileno(out), start) != 0 || fseeko(out, start, SEEK_SET) != 0) writeFailed = true;
    OS.ErrorMessage("Cannot write to the archive %s.", archivePath.c_str());
    return false;
}

// ---------------------------------------------------------------- reading

void TKZMWadFile::Damaged(const char* what)
{
    OS.ErrorMessage("The archive %s is damaged: %s", archivePath.c_str(), what);
    position = fileSize;  // where the next entry would start is unknown
}

bool TKZMWadFile::SkipContent(uint32_t size)
{
    // A seek past the end of a file can succeed, so this relies on ReadEntryHeader having checked
    // size against the bytes left.
    if (fseeko(file.get(), off_t(size), SEEK_CUR) != 0) {
        Damaged("it cannot be read.");
        return false;
    }
    position += size;
    return true;
}

bool TKZMWadFile::ReadEntryHeader(std::string& name, uint32_t& size)
{
    if (AtEnd()) return false;
    unsigned char head[kNameFieldSize + kSizeField];
    const uint64_t remaining = fileSize - position;
    if (remaining < kNameFieldSize) {
        Damaged("an entry's name is cut short.");
        return false;
    }
    if (fread(head, 1, kNameFieldSize, file.get()) != kNameFieldSize) {
        Damaged("it cannot be read.");
        return false;
    }
    const void* end = std::memchr(head, 0, kNameFieldSize);
    if (!end) {
        Damaged("an entry's name has no end.");
        return false;
    }
    if (remaining < sizeof head || fread(head + kNameFieldSize, 1, kSizeField, file.get()) != kSizeField) {
        Damaged("an entry is cut short.");
        return false;
    }
    position += sizeof head;
    size = 0;
    for (size_t i = 0; i < kSizeField; ++i) size |= uint32_t(head[kNameFieldSize + i]) << (8 * i);
    // At least 260 bytes were left before position advanced by 260, so the subtraction cannot
    // wrap. In a 300-byte archive read from position 0, 40 bytes remain and a size of 41 is
    // refused.
    if (size > fileSize - position) {
        Damaged("an entry is cut short.");
        return false;
    }
    const std::string entry(reinterpret_cast<const char*>(head), static_cast<const unsigned char*>(end) - head);
    if (!IsValidEntryName(entry)) {
        OS.ErrorMessage("The archive %s holds an entry with an unsafe name; it was skipped.", archivePath.c_str());
        SkipContent(size);
        return false;
    }
    name = entry;
    return true;
}

bool TKZMWadFile::PopFileToMemory(std::string& name, std::vector<unsigned char>& bytes)
{
    name.clear();
    bytes.clear();
    std::string entry;
    uint32_t size = 0;
    if (!ReadEntryHeader(entry, size)) return false;
    std::vector<unsigned char> content(size);
    if (size && fread(content.data(), 1, size, file.get()) != size) {
        Damaged("an entry is cut short.");
        return false;
    }
    position += size;
    name = std::move(entry);
    bytes = std::move(content);
    return true;
}

bool TKZMWadFile::PopFile(const char* prefix, std::string& name, std::string& path)
{
    name.clear();
    path.clear();
    std::string entry;
    uint32_t size = 0;
    if (!ReadEntryHeader(entry, size)) return false;

    std::string target;
    File out = CreateNumbered(prefix ? prefix : "", entry, target);
    if (!out) {
        OS.ErrorMessage("Cannot create the file %s.", target.c_str());
        // The content is still unread, so it is skipped for the next call to find the following
        // header.
        SkipContent(size);
        return false;
    }
    std::vector<unsigned char> buffer(std::min<size_t>(size, kChunk));
    bool written = true;
    for (uint32_t left = size; left > 0;) {
        const size_t piece = std::min<size_t>(left, kChunk);
        if (fread(buffer.data(), 1, piece, file.get()) != piece) {
            out.reset();
            unlink(target.c_str());
            Damaged("an entry is cut short.");
            return false;
        }
        position += piece;
        left -= uint32_t(piece);
        // After a failed write the loop goes on reading without writing, so the archive ends up at
        // the next entry and later pops still work.
        if (written && fwrite(buffer.data(), 1, piece, out.get()) != piece) written = false;
    }
    // fclose stands first so that it runs even after a failed write; in the other order && would
    // skip it and the released stream would stay open.
    written = (fclose(out.release()) == 0) && written;
    if (!written) {
        unlink(target.c_str());
        OS.ErrorMessage("Cannot write the file %s.", target.c_str());
        return false;
    }
    name = std::move(entry);
    path = std::move(target);
    return true;
}
