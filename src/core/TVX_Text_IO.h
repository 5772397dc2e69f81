#pragma once
// The text-block format of the project, preset and set files, and the two
// encodings of large arrays inside it.
//
// A file is a tree of blocks:
//     name<TAB>value            header line (the value is often empty)
//     {
//     <TAB>key<TAB>value        key lines, one TAB deeper
//     <TAB>nested<TAB>          nested blocks, to any depth
//     <TAB>{
//     ...
//     <TAB>}
//     }
// Every line written here starts with TextFileIndent TABs and ends with one
// line-feed. Arrays are either a Base64 block (a "Size" key and lines of 80
// Base64 characters) or a zlib block ("rawDataSize", "compressedDataSize",
// the raw compressed bytes between the lines "DATA_BEGIN" and "DATA_END"),
// chosen by the process-wide binary switch. Files holding zlib blocks must be
// opened in binary mode.
//
// Numbers are written and read the same whatever the user's locale.
//
// Threads: the main thread only. TextFileIndent and the binary switch are
// plain globals, and blocks must be opened and closed in strict nesting order.
//
// Every file read here is untrusted: a broken or hostile file gives a failure
// (false or null, counted by TVX_TextBlocksRefused for an array block), never
// a message, an exception, an overflow, a crash or an allocation larger than
// the file can fill. Saying what a failure means is for the reader of the
// whole file, which knows the file's name.

#include <concepts>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// Depth of the writer: the number of TABs before every written line. Opening
// a block raises it, closing lowers it; 0 at start and after a complete file.
// Writers of a whole file may set it directly (a negative depth writes no TABs).
extern int TextFileIndent;

// The binary switch: array writers of the classes write zlib blocks while it
// is set and Base64 blocks otherwise. Off at start; the project writer sets it
// while it writes and the application clears it at every idle pass.
void SetSaveAsBinaryFile(bool value);
bool SaveAsBinaryFile();

// Largest array either block holds: its Base64 text still counts in a signed
// 32-bit "Size" (4 x ceil(n / 3) <= 2147483647), so every file this program
// writes can be read back. A 20000 x 20000 map of 4 bytes per pixel fits.
inline constexpr size_t TVX_TextArray_MaxBytes = 1610612733;

// Lines are read whole, up to this many characters. No line a writer of this
// program makes comes near it (names hold 999 characters, paths and folder
// paths a few thousand, arrays 80 a line); a longer line is refused rather
// than cut, so its tail can never be read as a line of its own.
inline constexpr size_t TVX_TextLine_MaxLength = size_t(16) << 20;

// --- Writing ---------------------------------------------------------------

// TextFileIndent TABs.
void TVX_WriteTextFileIndent(FILE* file);
// One key line at the current depth: key, TAB, value, line-feed. Texts are
// written as they are, except that CR and LF become spaces so a text can never
// break the line structure. Floats are written like "%.*f" in the C locale.
void TVX_WriteKeyInt(FILE* file, const char* key, long long value);
// A float given to the integer writer would lose its fraction without a word.
template <std::floating_point T>
void TVX_WriteKeyInt(FILE* file, const char* key, T value) = delete;
void TVX_WriteKeyText(FILE* file, const char* key, const char* text);
void TVX_WriteKeyFloat(FILE* file, const char* key, double value, int decimals = 8);
// `count` values separated by single spaces ("%.8f %.8f %.8f").
void TVX_WriteKeyFloats(FILE* file, const char* key, const float* values, int count, int decimals = 8);
// A 4 x 4 matrix: key, TAB, the 16 values each written "%.8f" and followed by
// one blank (the last too), line-feed.
void TVX_WriteKeyMatrix(FILE* file, const char* key, const float* matrix);
// `value` like "%.*f" in the C locale ("nan", "inf" and "-inf" as printf gives them).
std::string TVX_FormatFixed(double value, int decimals);

// A block as a scope object. With `write` true the constructor writes the
// header line (name, TAB, value) and the line "{" at the current depth and
// raises TextFileIndent; the destructor lowers it and writes the line "}".
// With `write` false neither does anything, so a writer can leave a block out.
// Null texts are written as empty texts.
class TStartTextFileBlock {
public:
    TStartTextFileBlock(const char* name, const char* value, FILE* file, bool write);
    ~TStartTextFileBlock();
    TStartTextFileBlock(const TStartTextFileBlock&) = delete;
    TStartTextFileBlock& operator=(const TStartTextFileBlock&) = delete;

private:
    FILE* file;   // not owned
    bool opened;  // this object wrote the header and owes the closing line
};

// The part of `text` after its last '>' (the whole text without one): turns
// accessor texts such as "ToolManager()->MirrorX" into the key "MirrorX".
// Points into `text`; an empty text for null.
const char* GetParameterNameAfterPointer(const char* text);

// --- Reading ---------------------------------------------------------------

// Reads the lines of a text file whole with TOS::ReadLine (CR, LF, CR LF and
// LF CR end a line; NUL bytes are dropped). One reader per reading function;
// it is not tied to one file.
class TVX_TextLineReader {
public:
    // Reads the next line and removes spaces, tabs and line-feeds at both
    // ends. False, with an empty line, when the file was already at its end;
    // a line that ends at the end of the file without a line-feed is a line.
    // A line longer than TVX_TextLine_MaxLength is read past and counted
    // (TVX_TextLinesRefused) and comes back empty.
    bool Read(FILE* file);
    // The current (trimmed) line.
    const char* Line() const { return line.c_str(); }
    bool LineIs(const char* text) const;
    // The key/value split of the current line (GetCommandAndParameter).
    void Split(std::string& key, std::string& value) const;

private:
    std::string line;
};

// How many lines the readers of this thread have refused as too long so far
// (the line reader and the Base64 block reader). A reader of a whole file
// compares the count before and after and refuses the file when it grew.
size_t TVX_TextLinesRefused();
// How many array blocks (Base64 or zlib) the block readers of this thread
// have refused as broken so far: cut short, damaged or with impossible
// sizes. A reader of a whole file compares the count before and after, as
// for lines, and refuses the file when it grew.
size_t TVX_TextBlocksRefused();

// Skips the rest of a block whose "{" line was just read: counts the keys
// "{" and "}" until the matching "}" (or the end of the file). zlib data met
// on the way is stepped over by its "compressedDataSize", so binary bytes are
// never taken for braces. On return the reader holds the last line read.
void TVX_SkipTextFileBlock(FILE* file, TVX_TextLineReader& reader);

// Numbers of key values, locale-free. Integers follow atoi (leading white
// space, a sign, digits; anything else stops the number; no digits give 0),
// clamped to the int range. Doubles follow strtod in the C locale.
int TVX_TextToInt(const char* text);
double TVX_TextToDouble(const char* text);
// Reads up to `count` numbers separated by white space into `values`; returns
// how many were read (the rest of `values` is left as it was).
int TVX_TextToFloats(const char* text, float* values, int count);

// --- Array blocks ------------------------------------------------------------

// Writes `byteCount` bytes as a Base64 block named `name` at the current depth:
//     name<TAB> / { / <TAB>Size<TAB>n / Base64 lines of 80 characters (no
//     indentation; one empty line for 0 bytes) / }
// where n is the number of Base64 characters. Gives progress pulses.
// False, with nothing written, for null data of a non-zero size or an array
// over TVX_TextArray_MaxBytes; false when a write failed.
bool SaveBinaryDataToTextFile(FILE* file, const void* data, size_t byteCount, const char* name);

// Reads a Base64 block whose header line the caller has read, through its
// closing "}". Returns a new KZMalloc block of `byteCount` bytes (at least one
// byte is allocated, so an empty array is not null), which the caller frees
// with KZMfree or KZMBase64_Dispose. Null and `byteCount` 0 when memory ran
// out. Null and `byteCount` 0, with no message and the block counted
// (TVX_TextBlocksRefused), for a broken block: a character outside the
// Base64 alphabet, a missing, negative or impossible "Size" (larger than the
// rest of the file or not a whole number of four-character groups), more or
// fewer characters than "Size", fill characters before the end, or a block
// that ends before its "}". The file then stands somewhere inside the block.
void* LoadBinaryDataArrayFromTextFile(FILE* file, int& byteCount);

// Writes `byteCount` bytes as a zlib block (level 1, zlib format) named `name`:
//     name<TAB> / { / <TAB>rawDataSize<TAB>n / <TAB>compressedDataSize<TAB>m /
//     DATA_BEGIN / m raw bytes / LF DATA_END / }
// False, with nothing written, for null data of a non-zero size, an array over
// TVX_TextArray_MaxBytes or a failed compression; false when a write failed.
bool SaveBinaryDataToTextFile_GZipped(FILE* file, const void* data, size_t byteCount, const char* name);

// Reads a zlib block whose header line the caller has read, through its
// closing "}". With `allocate` the array comes back in `data` (a new KZMalloc
// block of at least one byte; the caller frees it) and its size in
// `byteCount`; on failure `data` is null and `byteCount` 0. Without
// `allocate`, `data` is the caller's buffer of `byteCount` bytes and the
// block's "rawDataSize" must equal `byteCount`; on failure the buffer is left
// as it was. False, with no message and the block counted
// (TVX_TextBlocksRefused), when "DATA_BEGIN" is missing, a size is
// missing, not a number, negative, over TVX_TextArray_MaxBytes, larger than
// the rest of the file or impossible for zlib, when the data is cut short,
// corrupt or yields fewer bytes than announced, when anything but a line-feed
// and "DATA_END" follows the data, when the block ends before its "}" or
// (caller's buffer) "rawDataSize" is not `byteCount`; false, not counted,
// when no memory could be had for the decompressed array. Decompressed bytes
// beyond "rawDataSize" are checked and ignored.
bool LoadBinaryDataArrayFromTextFile_GZipped(FILE* file, void*& data, int& byteCount, bool allocate);
// The caller-buffer form.
bool LoadBinaryDataArrayFromTextFile_GZipped(FILE* file, void* buffer, int byteCount);

// --- Base64 (standard alphabet, '=' fill, no line breaks) -------------------

// 4 x (n / 3), plus 4 when n is not a multiple of 3.
size_t KZMBase64_GetEncodedBufferSize(size_t n);
// 3 x (n / 4), plus 3 when n is not a multiple of 4.
size_t KZMBase64_GetDecodedBufferSize(size_t n);
// A new KZMalloc block of exactly KZMBase64_GetEncodedBufferSize(n)
// characters, not NUL-terminated (at least one byte is allocated); null and
// `outLength` 0 when memory ran out. Large arrays are encoded on the worker
// pool; the result does not depend on the number of threads.
char* KZMBase64_Encode(const void* data, size_t n, size_t& outLength);
// Decodes groups of four characters into a new KZMalloc block of
// KZMBase64_GetDecodedBufferSize(n) bytes (at least one allocated). A group
// always yields its first byte, its second when a third character is there
// and is not '=', its third when a fourth is there and is not '='; decoding
// stops at the first '=' in the third or fourth place. `outLength` is the
// number of bytes produced. Characters outside the alphabet decode as 61:
// readers check the text first. Null and `outLength` 0 when memory ran out.
unsigned char* KZMBase64_Decode(const char* text, size_t n, size_t& outLength);
// True when each of the n characters is a letter, a digit, '+', '/' or '='.
bool KZMBase64_VerifyEncodedData(const char* text, size_t n);
// Frees a block of the functions above (and of the Base64 block reader); null is allowed.
void KZMBase64_Dispose(void* buffer);
