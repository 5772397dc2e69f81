#include "mesh/TKZMObjReader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMWholeFile.h"
#include "core/threads/TThreadCruncher.h"
#include "core/formats/TVX_gzip.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMtlReader.h"
#include "mesh/TKZMObjText.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TKZMPolygonPointAllocator.h"

namespace {

// Texts below this size are parsed on the calling thread: starting the pool
// costs more than it saves there.
constexpr size_t kParallelBytes = size_t{1} << 20;
constexpr size_t kStoredNameLimit = 999;

// The text steps shared with the MTL reader.
using obj_text::ForEachStatement;
using obj_text::IsBlank;
using obj_text::IsFieldEnd;
using obj_text::IsLineEnd;
using obj_text::ParseFloat;
using obj_text::RestOfLine;
using obj_text::SkipBlanks;

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// What a character is to the fields of a face statement: part of a field, a
// blank between fields, or the end of the fields (a line end or '#').
enum FieldClass : uint8_t { Field_Part, Field_Blank, Field_End };
constexpr std::array<uint8_t, 256> kFieldClasses = [] {
    std::array<uint8_t, 256> classes{};
    classes[static_cast<unsigned char>(' ')] = classes[static_cast<unsigned char>('\t')] = Field_Blank;
    classes[static_cast<unsigned char>('\n')] = classes[static_cast<unsigned char>('\r')] = Field_End;
    classes[static_cast<unsigned char>('#')] = Field_End;
    return classes;
}();
inline uint8_t FieldClassOf(char c) { return kFieldClasses[static_cast<unsigned char>(c)]; }

// True when the command at p is exactly `word` (followed by a blank, the
// line's end or the text's end); p then points after it.
inline bool TakeCommand(const char*& p, const char* end, std::string_view word)
{
    if (static_cast<size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0) return false;
    const char* after = p + word.size();
    if (after < end && !IsBlank(*after) && !IsLineEnd(*after)) return false;
    p = after;
    return true;
}

enum class IntResult { Ok, None, Overflow };

// A decimal integer with an optional sign. Overflow (all its digits are
// consumed) when it does not fit 32 bits.
inline IntResult ParseInt(const char*& p, const char* end, int32_t& value)
{
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    if (q >= end || !IsDigit(*q)) return IntResult::None;
    uint64_t magnitude = 0;
    bool overflow = false;
    do {
        magnitude = magnitude * 10 + static_cast<unsigned>(*q - '0');
        if (magnitude > 0x80000000ull) {
            overflow = true;
            magnitude = 0x80000001ull;  // stays small enough to multiply again
        }
        ++q;
    } while (q < end && IsDigit(*q));
    p = q;
    if (overflow || (!negative && magnitude > 0x7fffffffull)) return IntResult::Overflow;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return IntResult::Ok;
}

// Reads up to `count` numbers of a v or vt line into `values` (missing ones
// stay 0, further ones are ignored). False when a number could not be read;
// the numbers before it are kept, as scanf would.
bool ParseNumbers(const char*& p, const char* end, float* values, int count)
{
    for (int i = 0; i < count; ++i) {
        p = SkipBlanks(p, end);
        if (p >= end || IsLineEnd(*p) || *p == '#') return true;
        if (!ParseFloat(p, end, values[i])) return false;
        if (!IsFieldEnd(p, end)) return false;
    }
    return true;
}

// Blank-separated fields of a face statement, up to a comment or the line's
// end; never fewer than the corners the statement can yield. Counting stops
// at 1000: a face with more fields is dropped unless its corners end early.
int CountFields(const char*& p, const char* end)
{
    int fields = 0;
    for (;;) {
        while (p < end && FieldClassOf(*p) == Field_Blank) ++p;
        if (p >= end || FieldClassOf(*p) == Field_End) return fields;
        if (fields < TKZMPolygon_MaxPoints) ++fields;
        while (p < end && FieldClassOf(*p) == Field_Part) ++p;
    }
}

// What a face's indices are resolved and checked against.
struct IndexRange {
    int64_t verticesRead;   // vertices before the face (for negative indices)
    int64_t texturesRead;   // texture vertices before the face
    int64_t vertexCount;    // vertices of the file
    int64_t textureCount;   // texture vertices of the file
};

// Reads the corners of a face statement into the polygon's points (room for
// `capacity`) and sets its count. -1 when the face is accepted, else the
// drop reason (the count is then not set). `cut` tells whether the corner
// list ended at a vertex index 0.
int ParseFaceCorners(const char*& p, const char* end, TKZMPolygon& polygon, int capacity, const IndexRange& range,
                     bool& cut)
{
    TKZMPolygonPoint* points = polygon.points;
    int corners = 0;
    int reason = -1;
    cut = false;
    for (;;) {
        p = SkipBlanks(p, end);
        if (p >= end || IsLineEnd(*p) || *p == '#') break;
        int32_t v = 0;
        int32_t vt = 0;
        int32_t vn = 0;
        const IntResult vResult = ParseInt(p, end, v);
        IntResult vtResult = IntResult::None;
        bool syntax = vResult == IntResult::None;
        if (!syntax && p < end && *p == '/') {
            ++p;
            if (p < end && *p == '/') {
                ++p;
                syntax = ParseInt(p, end, vn) == IntResult::None;
            } else {
                vtResult = ParseInt(p, end, vt);
                syntax = vtResult == IntResult::None;
                if (!syntax && p < end && *p == '/') {
                    ++p;
                    syntax = ParseInt(p, end, vn) == IntResult::None;
                }
            }
        }
        if (syntax || !IsFieldEnd(p, end)) return TKZMObjDrop_NotACorner;
        if (vResult == IntResult::Overflow) return TKZMObjDrop_VertexOutOfRange;
        if (vtResult == IntResult::Overflow) return TKZMObjDrop_TextureOutOfRange;
        if (v == 0) {
            cut = true;
            break;
        }
        if (corners == capacity) return TKZMObjDrop_TooManyCorners;
        // A range error does not hide a later syntax error: the corners are
        // read to the end before an index reason is given.
        const int64_t vertex = v > 0 ? int64_t{v} - 1 : range.verticesRead + v;
        if (reason < 0 && (vertex < 0 || vertex >= range.vertexCount)) reason = TKZMObjDrop_VertexOutOfRange;
        int64_t texture = -1;
        if (range.textureCount > 0 && vt != 0) {
            texture = vt > 0 ? int64_t{vt} - 1 : range.texturesRead + vt;
            if (reason < 0 && (texture < 0 || texture >= range.textureCount)) reason = TKZMObjDrop_TextureOutOfRange;
        }
        points[corners].v = static_cast<int32_t>(vertex);
        points[corners].vt = static_cast<int32_t>(texture);
        points[corners].vn = -1;
        ++corners;
    }
    if (corners < 3) return TKZMObjDrop_TooFewCorners;
    if (reason >= 0) return reason;
    polygon.count = static_cast<int16_t>(corners);
    return -1;
}

enum EventKind : uint8_t { Event_Group, Event_InternalName, Event_Material, Event_Library };

// A naming statement and the number of face statements before it in its
// piece (its text copied: a file's windows are overwritten).
struct Event {
    int64_t slot = 0;
    EventKind kind = Event_Group;
    std::string text;
};

// The group and material in effect from a face slot of a piece on.
struct Change {
    int64_t slot = 0;
    int32_t group = -1;
    int32_t material = -1;
};

// The start of the line after the first line end at or after `target`.
size_t LineBoundary(const char* text, size_t length, size_t target)
{
    if (target == 0) return 0;
    size_t i = target - 1;
    while (i < length && !IsLineEnd(text[i])) ++i;
    return i < length ? i + 1 : length;
}

// Removes the NUL bytes of [data, data + size) in place; the bytes kept.
size_t DropNuls(char* data, size_t size)
{
    char* nul = static_cast<char*>(std::memchr(data, 0, size));
    if (!nul) return size;
    char* to = nul;
    for (const char* from = nul; from < data + size; ++from)
        if (*from != '\0') *to++ = *from;
    return static_cast<size_t>(to - data);
}

// pread of exactly `size` bytes at `offset`; false on an error or at the
// file's end.
bool ReadExactly(int descriptor, char* data, size_t size, size_t offset)
{
    while (size > 0) {
        const ssize_t got = pread(descriptor, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<size_t>(got);
    }
    return true;
}

// What tells a file that changed from the one opened.
TKZMObjParser::FileStamp StampOf(const struct stat& info)
{
    return {static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_ino), static_cast<int64_t>(info.st_dev),
            static_cast<int64_t>(info.st_mtim.tv_sec), static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

const char* const kReasonTexts[TKZMObjDrop_ReasonCount] = {
    "with a corner that is not an index",
    "with fewer than 3 corners",
    "with more than 999 corners",
    "with a vertex index out of range",
    "with a texture index out of range",
    "naming a refused vertex",
};

}  // namespace

// ---- Pieces -------------------------------------------------------------------

struct TKZMObjParser::Piece {
    size_t begin = 0;  // offsets into the text, at line starts
    size_t end = 0;

    // Counting pass.
    int64_t vertices = 0;
    int64_t textures = 0;
    std::vector<uint16_t> capacities;  // corner fields of every face statement
    std::vector<Event> events;
    int64_t lineElements = 0;

    // File order.
    int64_t vertexOffset = 0;
    int64_t textureOffset = 0;
    int64_t slotOffset = 0;
    int32_t startGroup = -1;
    int32_t startMaterial = -1;
    std::vector<Change> changes;

    // Reading pass.
    bool overrun = false;  // more statements than counted: the file changed
    int64_t dropped[TKZMObjDrop_ReasonCount] = {};
    int64_t cut = 0;
    int64_t unreadableNumberLines = 0;
    int64_t nonFiniteTextureLines = 0;
    std::vector<int64_t> refused;  // vertices with a coordinate that is not finite, ascending
};

// One piece's text handed to a pass a window of whole lines at a time: a
// text in memory as it stands, a file read into the worker's buffer (grown
// for a line longer than it). NUL bytes are dropped, as the line reader of
// every text format does.
class TKZMObjParser::Windows {
public:
    Windows(const TKZMObjParser& parser, const Piece& piece, std::vector<char>& buffer)
        : parser(parser), at(piece.begin), end(piece.end), buffer(buffer)
    {
    }

    // The next window [first, last) of whole lines (the text's last line may
    // have no end); false when the piece is done or a read failed (Failed).
    bool Next(const char*& first, const char*& last)
    {
        if (parser.descriptor < 0) return NextInMemory(first, last);
        if (consumed > 0) {
            std::memmove(buffer.data(), buffer.data() + consumed, held - consumed);
            held -= consumed;
            consumed = 0;
        }
        for (;;) {
            if (at == end) {
                if (held == 0) return false;
                first = buffer.data();
                last = first + held;
                consumed = held;
                return true;
            }
            if (held == buffer.size()) buffer.resize(std::max(buffer.size() * 2, kWindowBytes));
            const size_t size = std::min(buffer.size() - held, end - at);
            if (!ReadExactly(parser.descriptor, buffer.data() + held, size, at)) {
                failed = true;
                return false;
            }
            at += size;
            const size_t before = held;
            held += DropNuls(buffer.data() + held, size);
            // The carried bytes hold no line end: only the new ones are looked at.
            for (size_t i = held; i > before; --i)
                if (IsLineEnd(buffer[i - 1])) {
                    first = buffer.data();
                    last = first + i;
                    consumed = i;
                    return true;
                }
        }
    }

    bool Failed() const { return failed; }

    // Bytes a file is read in at a time: with the arrays the pass writes,
    // they stay in the processor's second-level cache.
    static constexpr size_t kWindowBytes = size_t{256} << 10;

private:
    // The whole piece at once, or a copy of it without its NUL bytes.
    bool NextInMemory(const char*& first, const char*& last)
    {
        if (at == end) return false;
        const char* text = parser.text + at;
        const size_t size = end - at;
        at = end;
        if (!std::memchr(text, 0, size)) {
            first = text;
            last = text + size;
            return true;
        }
        buffer.assign(text, text + size);
        first = buffer.data();
        last = first + DropNuls(buffer.data(), size);
        return true;
    }

    const TKZMObjParser& parser;
    size_t at;                 // the next byte to read
    const size_t end;
    std::vector<char>& buffer;
    size_t held = 0;           // bytes in the buffer
    size_t consumed = 0;       // bytes of the buffer handed out as the last window
    bool failed = false;
};

class TKZMObjParser::Counter {
public:
    Counter(Piece& piece, const TKZMObjReadOptions& options) : out(piece), options(options) {}

    void Run(const char* first, const char* last)
    {
        ForEachStatement(first, last, [this](const char*& p, const char* end) {
            switch (*p) {
            case 'v':
                if (TakeCommand(p, end, "v"))
                    ++out.vertices;
                else if (TakeCommand(p, end, "vt"))
                    ++out.textures;
                break;
            case 'f':
                if (TakeCommand(p, end, "f") || TakeCommand(p, end, "fo"))
                    out.capacities.push_back(static_cast<uint16_t>(CountFields(p, end)));
                break;
            case 'l':
                if (TakeCommand(p, end, "l")) ++out.lineElements;
                break;
            case 'g':
                if (TakeCommand(p, end, "g") && !options.oneGroup) AddEvent(Event_Group, RestOfLine(p, end));
                break;
            case 'u':
                if (TakeCommand(p, end, "usemtl")) AddEvent(Event_Material, RestOfLine(p, end));
                break;
            case 'm':
                if (TakeCommand(p, end, "mtllib")) AddEvent(Event_Library, RestOfLine(p, end));
                break;
            case '#':
                if (options.useInternalNames) ReadComment(p, end);
                break;
            default:
                break;
            }
        });
    }

private:
    void AddEvent(EventKind kind, std::string_view text)
    {
        out.events.push_back({static_cast<int64_t>(out.capacities.size()), kind, std::string(text)});
    }

    // "#", blanks, "InternalName:" (any case), blanks, the name.
    void ReadComment(const char*& p, const char* end)
    {
        static constexpr std::string_view kKey = "internalname:";
        const char* q = SkipBlanks(p + 1, end);
        if (static_cast<size_t>(end - q) < kKey.size()) return;
        for (size_t i = 0; i < kKey.size(); ++i) {
            char c = q[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kKey[i]) return;
        }
        q += kKey.size();
        if (q < end && !IsBlank(*q) && !IsLineEnd(*q)) return;
        p = q;
        AddEvent(Event_InternalName, RestOfLine(p, end));
    }

    Piece& out;
    const TKZMObjReadOptions& options;
};

class TKZMObjParser::Reader {
public:
    Reader(Piece& piece, TKZMObjParser& parser, float* positions, float* textures, TKZMPolygon* slots)
        : out(piece),
          parser(parser),
          positions(positions + piece.vertexOffset * 3),
          textures(textures + piece.textureOffset * 2),
          slots(slots),
          vertexCount(parser.vertexCount),
          textureCount(parser.textureCount),
          verticesRead(piece.vertexOffset),
          texturesRead(piece.textureOffset),
          slot(piece.slotOffset),
          group(piece.startGroup),
          material(piece.startMaterial)
    {
    }

    void Run(const char* first, const char* last)
    {
        ForEachStatement(first, last, [this](const char*& p, const char* end) {
            if (*p == 'v') {
                if (TakeCommand(p, end, "v"))
                    ReadVertex(p, end);
                else if (TakeCommand(p, end, "vt"))
                    ReadTextureVertex(p, end);
            } else if (*p == 'f') {
                if (TakeCommand(p, end, "f") || TakeCommand(p, end, "fo")) ReadFace(p, end);
            }
        });
    }

    // Whether the piece held exactly the statements counted.
    bool Matched() const
    {
        return !out.overrun && verticesRead == out.vertexOffset + out.vertices &&
               texturesRead == out.textureOffset + out.textures &&
               slot == out.slotOffset + static_cast<int64_t>(out.capacities.size());
    }

private:
    // A statement past the counted ones (a file changed between the passes)
    // is not written: the arrays were sized from the counts.
    // False for a statement past the counted ones.
    bool ReadNumbers(const char*& p, const char* end, float*& target, int count, int64_t& counter, int64_t limit)
    {
        if (counter == limit) {
            out.overrun = true;
            return false;
        }
        for (int i = 0; i < count; ++i) target[i] = 0.0f;
        if (!ParseNumbers(p, end, target, count)) ++out.unreadableNumberLines;
        target += count;
        ++counter;
        return true;
    }

    // A vertex with a coordinate that is not finite cannot be drawn or
    // bounded: it is refused, and left out once every piece is read.
    void ReadVertex(const char*& p, const char* end)
    {
        const float* vertex = positions;
        const int64_t index = verticesRead;
        if (!ReadNumbers(p, end, positions, 3, verticesRead, out.vertexOffset + out.vertices)) return;
        if (!std::isfinite(vertex[0]) || !std::isfinite(vertex[1]) || !std::isfinite(vertex[2]))
            out.refused.push_back(index);
    }

    void ReadTextureVertex(const char*& p, const char* end)
    {
        float* uv = textures;
        if (!ReadNumbers(p, end, textures, 2, texturesRead, out.textureOffset + out.textures)) return;
        if (std::isfinite(uv[0]) && std::isfinite(uv[1])) return;
        for (int i = 0; i < 2; ++i)
            if (!std::isfinite(uv[i])) uv[i] = 0.0f;
        ++out.nonFiniteTextureLines;
    }

    void ReadFace(const char*& p, const char* end)
    {
        if (slot == out.slotOffset + static_cast<int64_t>(out.capacities.size())) {
            out.overrun = true;
            return;
        }
        while (nextChange < out.changes.size() && out.changes[nextChange].slot + out.slotOffset <= slot) {
            group = out.changes[nextChange].group;
            material = out.changes[nextChange].material;
            ++nextChange;
        }
        TKZMPolygon& polygon = slots[slot];
        polygon.group = group;
        polygon.material = material;
        bool cut = false;
        const int reason = ParseFaceCorners(p, end, polygon, parser.slotCapacity[static_cast<size_t>(slot)],
                                            {verticesRead, texturesRead, vertexCount, textureCount}, cut);
        if (reason < 0 && cut) ++out.cut;
        if (reason >= 0) {
            polygon.count = 0;
            ++out.dropped[reason];
            parser.slotDropped[static_cast<size_t>(slot)] = static_cast<uint8_t>(reason + 1);
        }
        ++slot;
    }

    Piece& out;
    TKZMObjParser& parser;
    float* positions;
    float* textures;
    TKZMPolygon* slots;
    const int64_t vertexCount;
    const int64_t textureCount;
    int64_t verticesRead;
    int64_t texturesRead;
    int64_t slot;
    int32_t group;
    int32_t material;
    size_t nextChange = 0;
};

// ---- Parser -------------------------------------------------------------------

TKZMObjParser::TKZMObjParser() = default;

TKZMObjParser::~TKZMObjParser() { ReleaseText(); }

bool TKZMObjParser::LoadFile(const char* fileName, std::string& error, bool whole)
{
    error.clear();
    ReleaseText();
    if (!fileName || !*fileName) {
        error = "No file name was given.";
        return false;
    }
    size_t size = 0;
    char* data = nullptr;
    if (fileName[std::strlen(fileName) - 1] == 'z') {
        TVX_GZip_TempFile copy;
        FILE* file = copy.OpenFile(fileName, "rb");
        if (!file) {
            error = std::string("Cannot decompress the file ") + fileName + " (it is missing, incomplete or damaged).";
            return false;
        }
        data = KZMReadWholeFile(file, size);
        copy.CloseFile();
    } else {
        FILE* file = fopen(fileName, "rb");
        if (!file) {
            error = std::string("Cannot open the file ") + fileName;
            return false;
        }
        struct stat info {};
        if (!whole && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
            // The passes read the file in windows: its text, larger than the
            // mesh it makes, is never held whole.
            descriptor = dup(fileno(file));
            if (descriptor >= 0) {
                fclose(file);
                opened = StampOf(info);
                length = static_cast<size_t>(info.st_size);
                name = fileName;
                return true;
            }
        }
        data = KZMReadWholeFile(file, size);
        fclose(file);
    }
    if (!data) {
        error = std::string("Cannot read the file ") + fileName;
        return false;
    }
    owned = data;
    text = data;
    length = size;
    return true;
}

void TKZMObjParser::ReleaseText()
{
    KZMfree(owned);
    owned = nullptr;
    text = nullptr;
    length = 0;
    if (descriptor >= 0) close(descriptor);
    descriptor = -1;
    name.clear();
    std::vector<Piece>().swap(pieces);
    std::vector<std::vector<char>>().swap(buffers);
    std::vector<uint16_t>().swap(slotCapacity);
    std::vector<uint8_t>().swap(slotDropped);
}

void TKZMObjParser::UseText(const char* bytes, size_t size)
{
    ReleaseText();
    text = bytes;
    length = size;
}

size_t TKZMObjParser::LineBoundaryAt(size_t target, bool& failed) const
{
    if (descriptor < 0) return LineBoundary(text, length, target);
    if (target == 0) return 0;
    char block[4096];
    for (size_t at = target - 1; at < length; at += sizeof block) {
        const size_t size = std::min(sizeof block, length - at);
        if (!ReadExactly(descriptor, block, size, at)) {
            failed = true;
            return length;
        }
        for (size_t i = 0; i < size; ++i)
            if (IsLineEnd(block[i])) return at + i + 1;
    }
    return length;
}

bool TKZMObjParser::FileUnchanged() const
{
    if (descriptor < 0) return true;
    struct stat now {};
    return fstat(descriptor, &now) == 0 && StampOf(now) == opened;
}

bool TKZMObjParser::Count(const TKZMObjReadOptions& readOptions, std::string& error, TThreadCruncher* threads)
{
    error.clear();
    options = readOptions;
    pool = threads;
    if (!pool) {
        ThreadCruncher_Initialize();
        pool = ThreadCruncher;
    }
    changed = false;
    // Several pieces per slot, taken as workers come free: a worker held back
    // by other programs then delays only its own small piece.
    const int pieceCount = length >= kParallelBytes && pool ? pool->GetSlotCount() * 4 : 1;
    pieces.assign(static_cast<size_t>(pieceCount), Piece());
    bool failed = false;
    std::vector<size_t> boundaries(static_cast<size_t>(pieceCount) + 1, length);
    for (int i = 0; i < pieceCount; ++i) boundaries[static_cast<size_t>(i)] = LineBoundaryAt(length / pieceCount * i, failed);
    for (int i = 0; i < pieceCount; ++i) {
        pieces[static_cast<size_t>(i)].begin = boundaries[static_cast<size_t>(i)];
        pieces[static_cast<size_t>(i)].end = std::max(boundaries[static_cast<size_t>(i)], boundaries[static_cast<size_t>(i) + 1]);
    }
    buffers.assign(static_cast<size_t>(std::max(1, pool ? pool->GetSlotCount() : 1)), std::vector<char>());
    std::atomic<bool> unread{false};
    TKZMRunJobsBalanced(pool, pieceCount, 0, [&](int i, int worker) {
        Piece& piece = pieces[static_cast<size_t>(i)];
        Windows windows(*this, piece, buffers[static_cast<size_t>(worker)]);
        Counter counter(piece, options);
        const char* first = nullptr;
        const char* last = nullptr;
        while (windows.Next(first, last)) counter.Run(first, last);
        if (windows.Failed()) unread = true;
    });
    if (failed || unread) {
        error = "Cannot read the file " + name;
        return false;
    }

    // File order: offsets of every piece and the naming statements.
    std::unordered_map<std::string, int32_t> groups;
    std::unordered_map<std::string, int32_t> materials;
    auto indexOf = [](const std::string& name, std::unordered_map<std::string, int32_t>& table,
                      std::vector<std::string>& names) {
        auto [it, added] = table.try_emplace(name, static_cast<int32_t>(names.size()));
        if (added) names.push_back(name);
        return it->second;
    };
    groupNames.clear();
    materialNames.clear();
    materialLibrary.clear();
    usedMaterials = false;
    report = TKZMObjReport();
    int32_t group = options.oneGroup ? indexOf("default", groups, groupNames) : -1;
    int32_t material = -1;
    bool internalNameSeen = false;
    int64_t vertices = 0;
    int64_t textures = 0;
    int64_t slots = 0;
    for (Piece& piece : pieces) {
        piece.vertexOffset = vertices;
        piece.textureOffset = textures;
        piece.slotOffset = slots;
        piece.startGroup = group;
        piece.startMaterial = material;
        vertices += piece.vertices;
        textures += piece.textures;
        slots += static_cast<int64_t>(piece.capacities.size());
        report.lineElements += piece.lineElements;
        for (const Event& event : piece.events) {
            switch (event.kind) {
            case Event_Group:
                if (internalNameSeen) continue;
                group = indexOf(TKZMObjStoredName(std::string(event.text)), groups, groupNames);
                break;
            case Event_InternalName:
                internalNameSeen = true;
                group = indexOf(TKZMObjStoredName(std::string(event.text)), groups, groupNames);
                break;
            case Event_Material:
                usedMaterials = true;
                material = indexOf(TKZMObjStoredName(std::string(event.text)), materials, materialNames);
                break;
            case Event_Library:
                materialLibrary.assign(event.text);
                continue;
            }
            piece.changes.push_back({event.slot, group, material});
        }
    }
    const char* tooMany = vertices > INT32_MAX           ? "vertices"
                          : textures > INT32_MAX         ? "texture vertices"
                          : slots > INT32_MAX            ? "faces"
                                                         : nullptr;
    if (tooMany) {
        error = std::string("The file has more ") + tooMany + " than a mesh can hold.";
        return false;
    }
    vertexCount = static_cast<int>(vertices);
    textureCount = static_cast<int>(textures);
    report.faceStatements = slots;
    report.vertexStatements = vertices;
    slotCapacity.resize(static_cast<size_t>(slots));
    for (const Piece& piece : pieces)
        std::copy(piece.capacities.begin(), piece.capacities.end(),
                  slotCapacity.begin() + static_cast<std::ptrdiff_t>(piece.slotOffset));
    return true;
}

// Gives the pages of read pieces of a text the parser holds back while the
// rest is still read, so the text and the mesh it turns into are not both
// held whole at the end of a large read. Returning pages makes every
// processor running a thread of the program drop its address cache (on a
// virtual machine under load this costs milliseconds a time), so they go
// back in steps of kReturnStep from the start of the text, never piece by
// piece: a text under two steps gives back nothing before it is freed whole.
class TKZMObjParser::PageReturner {
public:
    PageReturner(const std::vector<Piece>& pieces, const char* text)
        : pieces(pieces), text(text), done(text ? pieces.size() : 0, 0), given(pieces.empty() ? 0 : pieces[0].begin)
    {
    }

    // Piece `index` is read: its text is not looked at again.
    void Done(size_t index)
    {
        if (done.empty()) return;
        size_t from = 0;
        size_t to = 0;
        {
            std::lock_guard guard(lock);
            done[index] = 1;
            while (next < done.size() && done[next]) ++next;
            // The last span goes with the whole text a moment later.
            if (next == done.size() || pieces[next].begin - given < kReturnStep) return;
            from = given;
            to = given = pieces[next].begin;
        }
        KZMGiveBackPages(const_cast<char*>(text) + from, to - from);
    }

private:
    static constexpr size_t kReturnStep = size_t{16} << 20;

    const std::vector<Piece>& pieces;
    const char* text;
    std::mutex lock;
    std::vector<uint8_t> done;  // per piece: read
    size_t next = 0;            // the first piece not read
    size_t given;               // the text before this went back
};

bool TKZMObjParser::Read(float* positions, float* textures, TKZMPolygon* slots)
{
    slotDropped.assign(slotCapacity.size(), 0);
    PageReturner returner(pieces, owned);
    std::atomic<bool> matched{true};
    TKZMRunJobsBalanced(pool, static_cast<int>(pieces.size()), 0, [&](int i, int worker) {
        Piece& piece = pieces[static_cast<size_t>(i)];
        Windows windows(*this, piece, buffers[static_cast<size_t>(worker)]);
        Reader reader(piece, *this, positions, textures, slots);
        const char* first = nullptr;
        const char* last = nullptr;
        while (windows.Next(first, last)) reader.Run(first, last);
        if (windows.Failed() || !reader.Matched()) matched = false;
        returner.Done(static_cast<size_t>(i));
    });
    std::vector<int64_t> refused;
    for (const Piece& piece : pieces) {
        for (int r = 0; r < TKZMObjDrop_ReasonCount; ++r) report.dropped[r] += piece.dropped[r];
        report.facesCutAtZero += piece.cut;
        report.unreadableNumberLines += piece.unreadableNumberLines;
        report.nonFiniteTextureLines += piece.nonFiniteTextureLines;
        refused.insert(refused.end(), piece.refused.begin(), piece.refused.end());
    }
    changed = !matched || !FileUnchanged();
    if (!changed && !refused.empty()) LeaveOutVertices(refused, positions, slots);
    return !changed;
}

void TKZMObjParser::LeaveOutVertices(const std::vector<int64_t>& refused, float* positions, TKZMPolygon* slots)
{
    // Old index -> new index, -1 for a refused vertex. Rare, so on one thread.
    std::vector<int32_t> renumbered(static_cast<size_t>(vertexCount));
    int32_t kept = 0;
    size_t next = 0;
    for (int32_t v = 0; v < vertexCount; ++v) {
        if (next < refused.size() && refused[next] == v) {
            renumbered[static_cast<size_t>(v)] = -1;
            ++next;
            continue;
        }
        if (kept != v) std::memcpy(positions + int64_t{kept} * 3, positions + int64_t{v} * 3, 3 * sizeof(float));
        renumbered[static_cast<size_t>(v)] = kept++;
    }
    for (size_t s = 0; s < slotCapacity.size(); ++s) {
        if (slotDropped[s]) continue;
        TKZMPolygon& polygon = slots[s];
        bool namesRefused = false;
        for (int c = 0; c < polygon.count; ++c) {
            const int32_t to = renumbered[static_cast<size_t>(polygon.points[c].v)];
            namesRefused = namesRefused || to < 0;
            polygon.points[c].v = to;
        }
        if (!namesRefused) continue;
        polygon.count = 0;
        ++report.dropped[TKZMObjDrop_RefusedVertex];
        slotDropped[s] = static_cast<uint8_t>(TKZMObjDrop_RefusedVertex + 1);
    }
    report.refusedVertices = static_cast<int64_t>(refused.size());
    vertexCount = kept;
}

// ---- Report -----------------------------------------------------------------------

int64_t TKZMObjReport::DroppedCount() const
{
    int64_t sum = 0;
    for (int64_t count : dropped) sum += count;
    return sum;
}

std::string TKZMObjReport::Describe(const char* fileName) const
{
    std::string text;
    if (refusedVertices > 0)
        text = "Refused " + std::to_string(refusedVertices) + " of " + std::to_string(vertexStatements) +
               " vertices of " + (fileName ? fileName : "the file") + ": their coordinates are not finite numbers.";
    const int64_t total = DroppedCount();
    if (total > 0) {
        text += std::string(text.empty() ? "" : " ") + "Dropped " + std::to_string(total) + " of " +
                std::to_string(faceStatements) + " faces of " + (fileName ? fileName : "the file") + ":";
        bool first = true;
        for (int i = 0; i < TKZMObjDrop_ReasonCount; ++i) {
            if (dropped[i] == 0) continue;
            text += (first ? " " : ", ") + std::to_string(dropped[i]) + " " + kReasonTexts[i];
            first = false;
        }
        text += ".";
    }
    if (facesCutAtZero > 0)
        text += (text.empty() ? "" : " ") + std::to_string(facesCutAtZero) + " faces end early at a vertex index 0.";
    if (unreadableNumberLines > 0)
        text += (text.empty() ? "" : " ") + std::to_string(unreadableNumberLines) +
                " vertex lines hold numbers that could not be read (read as 0).";
    if (nonFiniteTextureLines > 0)
        text += (text.empty() ? "" : " ") + std::to_string(nonFiniteTextureLines) +
                " texture vertex lines hold numbers that are not finite (read as 0).";
    return text;
}

// ---- Plain arrays -------------------------------------------------------------------

namespace {

bool ParseIntoData(TKZMObjParser& parser, const TKZMObjReadOptions& options, TKZMObjData& out, std::string& error,
                   TThreadCruncher* pool)
{
    out = TKZMObjData();
    if (!parser.Count(options, error, pool)) return false;
    const int slots = parser.FaceSlotCount();
    out.positions.resize(static_cast<size_t>(parser.VertexCount()) * 3);
    out.textureVertices.resize(static_cast<size_t>(parser.TextureVertexCount()) * 2);
    out.faces.resize(static_cast<size_t>(slots));
    size_t corners = 0;
    for (int s = 0; s < slots; ++s) corners += static_cast<size_t>(parser.SlotCapacity(s));
    out.corners.resize(corners);
    corners = 0;
    for (int s = 0; s < slots; ++s) {
        TKZMPolygon& face = out.faces[static_cast<size_t>(s)];
        face.Init();
        face.points = out.corners.data() + corners;
        corners += static_cast<size_t>(parser.SlotCapacity(s));
    }
    if (!parser.Read(out.positions.data(), out.textureVertices.data(), out.faces.data())) {
        error = "The file changed while it was read.";
        return false;
    }
    out.positions.resize(static_cast<size_t>(parser.VertexCount()) * 3);  // refused vertices were left out
    size_t kept = 0;
    for (int s = 0; s < slots; ++s)
        if (!parser.DroppedSlot(s)) out.faces[kept++] = out.faces[static_cast<size_t>(s)];
    out.faces.resize(kept);
    out.groupNames = parser.GroupNames();
    out.materialNames = parser.MaterialNames();
    out.materialLibrary = parser.MaterialLibrary();
    out.usedMaterials = parser.UsedMaterials();
    out.report = parser.Report();
    return true;
}

}  // namespace

bool TKZMParseObjText(const char* text, size_t length, const TKZMObjReadOptions& options, TKZMObjData& out,
                      std::string& error, TThreadCruncher* pool)
{
    TKZMObjParser parser;
    parser.UseText(text, length);
    if (ParseIntoData(parser, options, out, error, pool)) return true;
    out = TKZMObjData();
    return false;
}

bool TKZMReadObjFile(const char* fileName, const TKZMObjReadOptions& options, TKZMObjData& out, std::string& error,
                     TThreadCruncher* pool)
{
    TKZMObjParser parser;
    out = TKZMObjData();
    // A file that changed while it was read in windows is read again whole,
    // as it stands then.
    for (const bool whole : {false, true}) {
        if (!parser.LoadFile(fileName, error, whole)) return false;
        if (ParseIntoData(parser, options, out, error, pool)) return true;
        out = TKZMObjData();
        if (!parser.FileChanged()) break;
    }
    return false;
}

// ---- Helpers ------------------------------------------------------------------------

std::string TKZMObjStoredName(const std::string& text)
{
    if (text.empty()) return "default";
    std::string name = text.substr(0, kStoredNameLimit);
    for (char& c : name)
        if (c == '%' || c == '/' || c == ':' || c == '\\') c = '_';
    return name;
}

// ---- Reading into a mesh ---------------------------------------------------------------

namespace {

// The file group's name: the file name without folder and extension; without
// folder when that is empty; the whole name when that is empty too.
std::string FileGroupName(const char* fileName)
{
    std::string name;
    GetShortNameFromFileName(name, fileName, true);
    if (name.empty()) GetShortNameFromFileName(name, fileName, false);
    if (name.empty()) name = fileName;
    return name;
}

// A new material with its seven channels, named `name`, with `index` as its
// material index (-1: not meant to have one). The caller adds it to a list.
TKZMMaterial* NewMaterial(const char* name, int index)
{
    auto* material = new TKZMMaterial;
    material->SetName("%s", name);
    material->materialIndex = index;
    return material;
}

// Sizes the mesh and lets the parser write straight into it; then the
// dropped faces are removed. Group and material indices are moved past the
// groups and materials the mesh had before. -1 when the file changed while
// it was read (the mesh is then emptied).
int FillMesh(TKZMObjParser& parser, TKZMPolyMesh& mesh, int groupOffset, int materialOffset)
{
    const int slots = parser.FaceSlotCount();
    // Records the mesh keeps through Create still hold their blocks.
    const size_t held = std::min(mesh.polygons.size(), static_cast<size_t>(slots));
    mesh.Create(parser.VertexCount(), parser.TextureVertexCount(), parser.VertexCount(), slots);
    if (held == 0) {
        TKZMGivePolygonsPoints(mesh.polygons.data(), parser.SlotCapacities(), slots);
    } else {
        // Each old block goes back just before its record takes a new one.
        for (int s = 0; s < slots; ++s)
            mesh.polygons[static_cast<size_t>(s)].SetCountUninitialised(parser.SlotCapacity(s));
    }
    if (!parser.Read(mesh.baseVertices.data, mesh.textureVertices.data, mesh.polygons.data())) {
        mesh.Create(0, 0, 0, 0);
        return -1;
    }
    // Refused vertices were left out: the mesh is sized again for the ones
    // kept, everything made for the counted ones with it (its records and the
    // kept positions stay).
    if (parser.VertexCount() < mesh.GetVertexCount())
        mesh.Create(parser.VertexCount(), parser.TextureVertexCount(), parser.VertexCount(), slots);
    // Nothing to drop or renumber (a file read into an empty mesh): every
    // slot stays as the reader wrote it.
    if (parser.Report().DroppedCount() == 0 && groupOffset == 0 && materialOffset == 0) return slots;
    int kept = 0;
    for (int s = 0; s < slots; ++s) {
        TKZMPolygon& polygon = mesh.polygons[static_cast<size_t>(s)];
        if (parser.DroppedSlot(s)) {
            polygon.DestroyPoints();
            continue;
        }
        if (polygon.group >= 0) polygon.group += groupOffset;
        if (polygon.material >= 0) polygon.material += materialOffset;
        if (kept != s) {
            mesh.polygons[static_cast<size_t>(kept)] = polygon;
            polygon.Init();  // moved: the record must not return the points again
        }
        ++kept;
    }
    if (kept < slots) mesh.SetPolygonCount(kept);
    return kept;
}

}  // namespace

bool LoadObjData(const char* fileName, TKZMPolyMesh* mesh, bool separateGroupMaterials, bool skip, bool oneGroup,
                 bool useInternalNames)
{
    if (!fileName || !*fileName || skip || !mesh) return false;
    TKZMObjReadOptions options;
    options.oneGroup = oneGroup;
    options.useInternalNames = useInternalNames;
    TKZMObjParser parser;
    std::string error;
    const int groupOffset = mesh->groups->Count();
    const int materialOffset = mesh->materials->Count();
    int polygonCount = -1;
    // A file that changed while it was read in windows is read again whole,
    // as it stands then.
    for (const bool whole : {false, true}) {
        try {
            if (!parser.LoadFile(fileName, error, whole) || (OS.DoProgress(), !parser.Count(options, error))) {
                OS.WarningMessage("%s", error.c_str());
                return false;
            }
        } catch (const std::bad_alloc&) {
            OS.WarningMessage("Not enough memory to read the file %s", fileName);
            return false;
        }
        if (parser.VertexCount() == 0) {
            OS.WarningMessage("%s", Lang.GetText(1069));
            return false;
        }
        try {
            polygonCount = FillMesh(parser, *mesh, groupOffset, materialOffset);
        } catch (const std::exception&) {
            mesh->Create(0, 0, 0, 0);
            OS.WarningMessage("Not enough memory to read the file %s", fileName);
            return false;
        }
        if (polygonCount >= 0) break;
    }
    if (polygonCount < 0) {
        OS.WarningMessage("The file %s changed while it was read.", fileName);
        return false;
    }
    // The mesh holds all of it now: the text goes before the mesh's own
    // tables are built.
    parser.ReleaseText();
    OS.DoProgress();

    for (const std::string& name : parser.GroupNames()) {
        auto* group = new TKZMGroup2;
        group->SetName("%s", name.c_str());
        group->groupIndex = mesh->groups->Count();
        mesh->groups->AddItem(group);
    }
    for (const std::string& name : parser.MaterialNames())
        mesh->materials->AddItem(NewMaterial(name.c_str(), mesh->materials->Count()));

    const TKZMObjReport& report = parser.Report();
    auto* fileGroup = new TKZMGroup;
    fileGroup->SetName("%s", FileGroupName(fileName).c_str());
    fileGroup->firstVertex = fileGroup->firstNormal = 0;
    fileGroup->lastVertex = fileGroup->lastNormal = parser.VertexCount() - 1;
    fileGroup->firstTextureVertex = 0;
    fileGroup->lastTextureVertex = parser.TextureVertexCount() - 1;
    fileGroup->firstPolygon = 0;
    fileGroup->lastPolygon = polygonCount - 1;
    fileGroup->firstLine = 0;
    fileGroup->lastLine = static_cast<int32_t>(std::min<int64_t>(report.lineElements, INT32_MAX)) - 1;
    mesh->fileGroups->Append(fileGroup);

    if (!parser.UsedMaterials()) {
        // A file without materials gets one, named after it, for all its polygons.
        const int index = mesh->materials->Count();
        mesh->materials->AddItem(NewMaterial(fileGroup->GetName(), -1));
        for (TKZMPolygon& polygon : mesh->polygons) polygon.material = index;
    }
    mesh->mtlLibraryName = parser.MaterialLibrary();
    if (separateGroupMaterials)
        LoadMTLFileForSeparatedGroups(mesh, fileName);
    else
        LoadMTLFile(mesh, fileName);

    const std::string problems = report.Describe(fileName);
    if (!problems.empty()) OS.WarningMessage("%s", problems.c_str());
    mesh->AfterRawBuild();
    OS.DoProgress();
    return true;
}

bool LoadMTLFile(TKZMPolyMesh* mesh, const char* objFileName)
{
    if (!mesh || mesh->mtlLibraryName.empty()) return false;
    const std::string path = TKZMMtlPath(objFileName, mesh->mtlLibraryName);
    if (path.empty()) return false;
    if (TKZMReadMtlFile(path.c_str(), *mesh->materials)) return true;
    OS.WarningMessage("Cannot open the material file %s", path.c_str());
    return false;
}

bool LoadMTLFileForSeparatedGroups(TKZMPolyMesh*, const char*) { return false; }

bool LoadObjPolygon(const char* text, int material, int group, TKZMPolygon& polygon, int verticesRead,
                    int texturesRead, int vertexCount, int textureVertexCount)
{
    polygon.DestroyPoints();
    if (!text) return false;
    const char* end = text + std::strlen(text);
    const char* fields = text;
    polygon.SetCount(CountFields(fields, end));
    polygon.material = material;
    polygon.group = group;
    bool cut = false;
    const char* p = text;
    const int capacity = polygon.count;
    if (ParseFaceCorners(p, end, polygon, capacity, {verticesRead, texturesRead, vertexCount, textureVertexCount},
                         cut) >= 0) {
        polygon.DestroyPoints();
        return false;
    }
    return true;
}

bool LoadFacePoint(const char* text, int& v, int& vt, int& vn)
{
    if (!text) return false;
    const char* p = AdvanceToFirstPoint(text);
    const char* end = p + std::strlen(p);
    int32_t values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p >= end || *p != '/') return false;
            ++p;
        }
        if (ParseInt(p, end, values[i]) != IntResult::Ok) return false;
    }
    v = values[0] - 1;
    vt = values[1] - 1;
    vn = values[2] - 1;
    return true;
}

const char* AdvanceToFirstPoint(const char* text)
{
    while (*text && IsBlank(*text)) ++text;
    return text;
}

const char* AdvanceToNextPoint(const char* text)
{
    while (*text && !IsBlank(*text)) ++text;
    return AdvanceToFirstPoint(text);
}

int GetNextNonWhiteSpace(const char* text)
{
    for (int i = 0; text && text[i]; ++i)
        if (!IsBlank(text[i])) return i;
    return -1;
}

int GetNextWhiteSpace(const char* text)
{
    for (int i = 0; text && text[i]; ++i)
        if (IsBlank(text[i])) return i;
    return -1;
}

void LoadObjException(const char* format, ...)
{
    // The exception's own limit: 999 characters and the terminator.
    char text[1000];
    va_list args;
    text[0] = '\0';
    va_start(args, format);
    if (format) vsnprintf(text, sizeof text, format, args);
    va_end(args);
    KZMThrowException("%s", text);
}
