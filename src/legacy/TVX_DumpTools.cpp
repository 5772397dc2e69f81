/*
 * Writes developer dumps: menu and tool hints as HTML fragments, interface textures as PNG files
 * and an image's bytes as a C array. For the hints, the menu walk and the tool list walk both pass
 * each item to PrintItemToHTMLFiles, which writes a link to the list file and the text to the hint
 * file. The link and the text are tied by an anchor made from the hint's number. The last hint and
 * its anchor are kept in globals, so neighbouring items with the same hint share one text; both
 * walks clear them at their start. A false result from an item stops the whole walk.
 */
#include "legacy/TVX_DumpTools.h"

#include <cstring>

#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Menu.h"
#include "mesh/TKZMImageMap.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"

std::string TabString;
std::string LastHint;
std::string LastHintNumStr;

namespace dump_tools {

constexpr const char* kNotNumbered = "Please turn on the AddNumber option to the language file";

// Splits "number.text" at the first "."; false without one.
bool SplitNumbered(const std::string& text, std::string& number, std::string& rest)
{
    // Only the first full stop splits: "12.Save as..." gives "12" and "Save as...".
    const size_t dot = text.find('.');
    if (dot == std::string::npos) return false;
    number = text.substr(0, dot);
    rest = text.substr(dot + 1);
    return true;
}

std::string Text(const char* text) { return text ? text : ""; }

}  // namespace dump_tools

// "a[b]c" becomes "ac". A "[" that is never closed drops the rest of the text, while a "]" outside
// a tag is kept.
void RemoveTagsFromString(std::string& text)
{
    std::string out;
    bool inTag = false;
    for (char c : text) {
        if (!inTag && c == '[') inTag = true;
        else if (inTag && c == ']') inTag = false;
        else if (!inTag) out += c;
    }
    text = out;
}

// The returned reference is the shared TabString, so the next call changes it; use the text before
// calling again.
const std::string& GetTabString(int depth)
{
    TabString.clear();
    for (int i = 0; i < depth; ++i) TabString += "    ";
    return TabString;
}

void ConvertHintToHTML(std::string& text)
{
    const size_t firstBreak = text.find('\n');
    const std::string firstLine = text.substr(0, firstBreak);
    // A title is made bold only when a line break follows it, as the closing tag is written at
    // that break.
    const bool boldTitle = firstBreak != std::string::npos && firstLine.find("[b]") == std::string::npos;
    std::string out = boldTitle ? "<b>" : "";
    bool inFirstLine = true;
    // "12.Move\nDrag" becomes "<b>Move</b></br>", then "Drag</br>", then the empty "</br>" line.
    // Digits and full stops after the first line stay.
    for (char c : text) {
        if (c == '[') {
            out += '<';
        } else if (c == ']') {
            out += '>';
        } else if (c == '\n') {
            if (inFirstLine && boldTitle) out += "</b>";
            out += "</br>\n";
            inFirstLine = false;
        } else if (inFirstLine && ((c >= '0' && c <= '9') || c == '.')) {
            continue;
        } else {
            out += c;
        }
    }
    // Closes a last line that has no line break of its own; an empty text gets only the final
    // "</br>".
    if (!text.empty() && text.back() != '\n') out += "</br>\n";
    out += "</br>\n";
    text = out;
}

bool PrintItemToHTMLFiles(std::FILE* listFile, std::FILE* hintFile, TKZMThingy* item, int depth, const char* page)
{
    using namespace dump_tools;
    if (!item) return true;
    std::string name = Text(item->GetName()), hint = Text(item->GetHint());
    // Tags go first, so that mark-up in front of the number does not end up in the anchor.
    RemoveTagsFromString(name);
    RemoveTagsFromString(hint);
    if (name.empty()) return true;
    std::string nameNumber, caption;
    if (!SplitNumbered(name, nameNumber, caption)) {
        OS.ErrorMessage("%s", kNotNumbered);
        return false;
    }
    // An item without a caption or hint is skipped as a success, with no list entry and no change
    // to the last hint.
    if (hint.empty()) return true;
    std::string number, hintText;
    if (!SplitNumbered(hint, number, hintText)) {
        OS.ErrorMessage("%s", kNotNumbered);
        return false;
    }
    // Hints are compared without their numbers. After "7.Pan", an item with "9.Pan" links to GT-7
    // and writes no second text.
    const bool written = hintText == LastHint;
    const std::string anchor = written ? LastHintNumStr : number;
    LastHint = hintText;
    LastHintNumStr = anchor;
    if (listFile)
        std::fprintf(listFile, "%s<li type=\"disc\"><a href=\"%s#GT-%s\">%s</a></li>\n", GetTabString(depth).c_str(),
                     page ? page : "", anchor.c_str(), caption.c_str());
    if (!written && hintFile) {
        // Starts again from the raw hint, because hintText has already lost the tags that are to
        // become HTML.
        std::string html = Text(item->GetHint());
        ConvertHintToHTML(html);
        std::fprintf(hintFile, "<a name=\"GT-%s\" id=\"GT-%s\">%s</a>\n", anchor.c_str(), anchor.c_str(), html.c_str());
    }
    return true;
}

bool DumpMenuItemsRecurse(std::FILE* listFile, std::FILE*& hintFile, TGui_Node* node, int depth, const char* page,
                          const std::string& folder)
{
    if (listFile) std::fprintf(listFile, "%s<ul>\n", GetTabString(depth).c_str());
    LastHint.clear();
    LastHintNumStr.clear();
    for (; node; node = node->nextSibling) {
        auto* button = dynamic_cast<TGui_Button*>(node);
        // The level ends at the first node that is not a button; siblings after it are not
        // visited.
        if (!button) break;
        if (std::strstr(dump_tools::Text(button->GetName()).c_str(), Lang.GetText(51))) {
            if (hintFile) std::fclose(hintFile);
            const std::string path = folder + "Menu-Hints-ColB.dat";
            // The file pointer is passed by reference, so after the switch the outer levels also
            // write to the new file, and the caller ends up holding that one to close.
            hintFile = std::fopen(path.c_str(), "w");
            if (!hintFile) {
                OS.ErrorMessage("Cannot create the file %s", path.c_str());
                return false;
            }
        }
        if (TGui_Menu* menu = button->GetPopupMenu()) {
            if (hintFile) std::fprintf(hintFile, "<hr>\n");
            if (!PrintItemToHTMLFiles(listFile, hintFile, button, depth + 1, page)) return false;
            // The popup event runs before the children are read, so whatever it changes in the
            // menu shows in the dump.
            if (menu->popupEvent) KZMProcessEventNow(menu->popupEvent.get());
            if (!DumpMenuItemsRecurse(listFile, hintFile, menu->firstChild, depth + 2, page, folder)) return false;
        } else if (!PrintItemToHTMLFiles(nullptr, hintFile, button, depth + 1, page)) {
            return false;
        }
    }
    if (listFile) std::fprintf(listFile, "%s</ul>\n", GetTabString(depth).c_str());
    return true;
}

bool DumpToolList(std::FILE* listFile, std::FILE* hintFile, TVX_ToolList* list, int depth, const char* page)
{
    if (!list) return true;
    std::string name = dump_tools::Text(list->GetName()), hint = dump_tools::Text(list->GetHint());
    ConvertHintToHTML(name);
    ConvertHintToHTML(hint);
    if (listFile) std::fprintf(listFile, "<b>%s</b>\n%s<ul>\n", name.c_str(), GetTabString(depth).c_str());
    if (hintFile) std::fprintf(hintFile, "%s</br>\n", hint.c_str());
    LastHint.clear();
    LastHintNumStr.clear();
    for (int i = 0; i < list->Count(); ++i) {
        TVX_Tool* tool = (*list)[i];
        if (!tool) continue;
        if (tool->iconImage && hintFile)
            std::fprintf(hintFile, "<img align=\"absmiddle\" src=\"Tarvix-Interface-Graphics/%s.png\"> ",
                         tool->iconImage->GetName());
        if (!PrintItemToHTMLFiles(listFile, hintFile, tool, depth + 1, page)) return false;
        // Parameters are refreshed before their hints are read. They go to the hint file only,
        // below their tool.
        tool->UpdateAllParameters();
        for (int p = 0; p < tool->parameters.Count(); ++p)
            if (!PrintItemToHTMLFiles(nullptr, hintFile, tool->parameters[p], depth + 2, page)) return false;
        if (hintFile) std::fprintf(hintFile, "<hr><br>\n");
    }
    if (listFile) std::fprintf(listFile, "%s</ul><br>\n", GetTabString(depth).c_str());
    return true;
}

bool OutputAllInterfaceGraphics(const std::string& folder)
{
    if (!OS.MessageYesNo("Output all interface graphics to\n\n%s", folder.c_str())) return false;
    int saved = 0;
    for (int i = 0; i < TVX_GetTextureCount(); ++i) {
        TVX_GL_Texture* texture = KZMglut_Textures_GetTexture(i);
        // Textures that hold no pixels in memory are passed over, as are those the image map
        // cannot be made from.
        if (!texture || !texture->pixels) continue;
        TKZMImageMap map;
        const int depth = texture->GetColorDepth();
        if (!map.CreateWithPixelData(texture->pixels, texture->width, texture->height, static_cast<char>(depth), false))
            continue;
        const std::string path = folder + texture->GetName() + ".PNG";
        saved += map.ExportFile(path.c_str());
    }
    return saved > 0;
}

bool DumpGLTextureToHFile(TKZMImageMap* map, const char* prefix, const char* path)
{
    // Checked before the file is opened, so a refused map does not empty an existing file.
    if (!map || map->GetBytesPerPixel() != 4 || !map->GetPixels()) return false;
    std::FILE* file = std::fopen(path, "w");
    if (!file) return false;
    std::fprintf(file, "#pragma once\n\n");
    // The prefix starts each constant's name and must suit a C identifier: "Logo" gives LogoWidth,
    // LogoHeight, LogoColorDepth and LogoData.
    std::fprintf(file, "const int %sWidth = %d;\n", prefix, map->GetWidth());
    std::fprintf(file, "const int %sHeight = %d;\n", prefix, map->GetHeight());
    std::fprintf(file, "const int %sColorDepth = %d;\n", prefix, map->GetBytesPerPixel());
    std::fprintf(file, "\nconst unsigned char %sData[] = {\n", prefix);
    const unsigned char* pixels = map->GetPixels();
    // The cast comes first so that the product is formed in size_t. A 2 by 3 map gives 24 bytes.
    const size_t count = static_cast<size_t>(map->GetWidth()) * map->GetHeight() * 4;
    for (size_t i = 0; i < count; ++i) {
        std::fprintf(file, "0x%02X", pixels[i]);
        if (i + 1 < count) std::fprintf(file, ",");
        // Breaks the line after 80 bytes, which is 20 pixels.
        if ((i + 1) % 80 == 0) std::fprintf(file, "\n");
    }
    std::fprintf(file, "};\n");
    // The error flag has to be read before fclose, which ends the stream's life.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
