#pragma once
// Developer dump tools, reached by no menu, command or hot key: the hint
// dumper that turns the captions and hints of the GL menus and of the tool
// lists into HTML fragments for a web help page, a dumper that saves every
// interface graphic as a PNG file, and one that writes an image map as a C
// header with its pixel bytes.
//
// They write only into the folder or file they are given, never beside the
// installation, and a fault (a text without its number, a file that cannot
// be made) is reported and ends the dump, never the program.
//
// The hint dumper expects numbered texts: every caption and hint it reads
// has the form number, ".", text (the language table's number prefix).
//
// Threads: GUI thread only.

#include <cstdio>
#include <string>

class TGui_Node;
class TKZMImageMap;
class TKZMThingy;
class TVX_ToolList;

// The hint dumper's state: the indentation of the current depth (four
// blanks a level), the last hint written (after its number) and the anchor
// it was written under.
extern std::string TabString;
extern std::string LastHint;
extern std::string LastHintNumStr;

// Removes every run from "[" to the next "]", both included.
void RemoveTagsFromString(std::string& text);
// TabString set to four blanks `depth` times; returns it.
const std::string& GetTabString(int depth);
// One hint's mark-up as HTML: "[" and "]" become "<" and ">", the first line
// is bold (unless it has its own "[b]") and loses its digits and full
// stops, each line ends with "</br>", and one empty "</br>" line ends it.
void ConvertHintToHTML(std::string& text);
// One item's list entry (with a list file) and hint (unless the same hint
// was written just before, which shares its anchor). False when its caption
// or hint has no number: nothing more should be written then.
bool PrintItemToHTMLFiles(std::FILE* listFile, std::FILE* hintFile, TKZMThingy* item, int depth, const char* page);
// One GL menu level from `node` on and its sub-menus. A button whose caption
// holds text 51 ("Viewports") continues the hints in a second hint file,
// "Menu-Hints-ColB.dat" in `folder` (which `hintFile` then names). False at
// the first fault (reported).
bool DumpMenuItemsRecurse(std::FILE* listFile, std::FILE*& hintFile, TGui_Node* node, int depth, const char* page,
                          const std::string& folder);
// One tool list with its tools and their parameters' hints. False at the
// first fault.
bool DumpToolList(std::FILE* listFile, std::FILE* hintFile, TVX_ToolList* list, int depth, const char* page);
// After asking, saves every interface graphic as "<folder><name>.PNG";
// `folder` ends with "/". False when not asked to or nothing was saved.
bool OutputAllInterfaceGraphics(const std::string& folder);
// A 4-bytes-per-pixel map as a C header (see the .cpp); false for other
// maps and for a file that cannot be written.
bool DumpGLTextureToHFile(TKZMImageMap* map, const char* prefix, const char* path);
