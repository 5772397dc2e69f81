#pragma once
// What the exports share: the atomic save of a finished text, the product
// icon copied beside a file, the line that names a file once it is written,
// and their texts. (Numbers are written with KZMAppendFixed and
// KZMAppendInt, whatever the user's locale.)
//
// Threads: the text helpers anywhere; the save on any thread for different
// files (no messages); the icon copy and TVX_SayExported on the GUI thread
// (they print).

#include <initializer_list>
#include <string>

// `count` tab characters.
void TVX_AppendTabs(std::string& out, int count);
// `tabs` tab characters, `text` and a line feed.
void TVX_AppendLine(std::string& out, int tabs, const std::string& text);

// Replaces (or creates) `path` with `bytes` atomically (KZMAtomicFile.h):
// false, with `path` untouched, when it could not be done.
bool TVX_SaveExportFile(const std::string& path, const std::string& bytes);

// Prints "Exported the <kind> file <path>": said only once the file is
// complete at `path`, naming it as it was written.
void TVX_SayExported(const char* kind, const std::string& path);

// The product icon (the installation's "Data/Tarvix-Icon-91-91.PNG") copied
// to `outputPath` with its extension replaced by ".png", so the host
// program's library shows it beside the file, and "Exported the icon file
// <copy>" printed. Only a new file is made: an existing file of that name
// (the user's own picture, or an earlier copy) is left alone. False, and
// nothing printed, when nothing was copied.
bool TVX_CopyProductIconBeside(const std::string& outputPath);

// Language text `number` with its "%s" filled by `value` (a file name, a
// material name); the text itself is never used as a format.
std::string TVX_TextWith(int number, const std::string& value);
// The same with its "%s" placeholders filled by `values` in order.
std::string TVX_TextWith(int number, std::initializer_list<std::string> values);
// The same with its "%d" filled by `value`.
std::string TVX_TextWith(int number, long long value);
