#pragma once
// What the character and pose-file exports share: the atomic save of a
// finished text, the product icon copied beside a file, and their texts.
// (Numbers are written with KZMAppendFixed and KZMAppendInt, whatever the
// user's locale.)
//
// Threads: the text helpers anywhere; the save and icon copy on any thread
// for different files (no messages).

#include <initializer_list>
#include <string>

// `count` tab characters.
void TVX_AppendTabs(std::string& out, int count);
// `tabs` tab characters, `text` and a line feed.
void TVX_AppendLine(std::string& out, int tabs, const std::string& text);

// Replaces (or creates) `path` with `bytes` atomically (KZMAtomicFile.h):
// false, with `path` untouched, when it could not be done.
bool TVX_SaveExportFile(const std::string& path, const std::string& bytes);

// The product icon (the installation's "Data/Tarvix-Icon-91-91.PNG") copied
// to `outputPath` with its extension replaced by ".png", so the host
// program's library shows it beside the file. Only a new file is made: an
// existing file of that name (the user's own picture, or an earlier copy) is
// left alone. False when nothing was copied.
bool TVX_CopyProductIconBeside(const std::string& outputPath);

// Language text `number` with its "%s" filled by `value` (a file name, a
// material name); the text itself is never used as a format.
std::string TVX_TextWith(int number, const std::string& value);
// The same with its "%s" placeholders filled by `values` in order.
std::string TVX_TextWith(int number, std::initializer_list<std::string> values);
// The same with its "%d" filled by `value`.
std::string TVX_TextWith(int number, long long value);
