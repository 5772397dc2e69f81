/*
 * Helpers the exports share: they build indented text in a caller's string, save the finished
 * bytes in one atomic replacement, and put names and numbers into language texts by plain search
 * and replace.
 */
#include "io/TVX_ExportFiles.h"

#include "core/KZMAtomicFile.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"

// A count below zero adds nothing; cast unchecked to size_t it would become an enormous length.
void TVX_AppendTabs(std::string& out, int count) { out.append(static_cast<size_t>(count > 0 ? count : 0), '\t'); }

void TVX_AppendLine(std::string& out, int tabs, const std::string& text)
{
    TVX_AppendTabs(out, tabs);
    out += text;
    out += '\n';
}

bool TVX_SaveExportFile(const std::string& path, const std::string& bytes)
{
    return KZMReplaceFileAtomically(path, bytes);
}

void TVX_SayExported(const char* kind, const std::string& path)
{
    OS.PrintMessage("Exported the %s file %s", kind, path.c_str());
}

bool TVX_CopyProductIconBeside(const std::string& outputPath)
{
    std::string target = outputPath;
    RemoveExtensionFromFileName(target);
    target += ".png";
    const std::string icon = OS.GetMainPath() + "Data/Tarvix-Icon-91-91.PNG";
    if (!KZMCopyFileIfAbsent(target.c_str(), icon.c_str())) return false;
    TVX_SayExported("icon", target);
    return true;
}

// The braces pick the initializer_list overload; a plain value would make this function call
// itself.
std::string TVX_TextWith(int number, const std::string& value) { return TVX_TextWith(number, {value}); }

std::string TVX_TextWith(int number, std::initializer_list<std::string> values)
{
    // A loaded language file could hold any placeholder.
    std::string text = Lang.GetText(number);
    size_t from = 0;
    for (const std::string& value : values) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        // The search goes on behind the inserted value, so a file named "a%s.obj" does not get its
        // own "%s" filled by the next value. Values left over once the placeholders run out are
        // dropped.
        from = at + value.size();
    }
    return text;
}

std::string TVX_TextWith(int number, long long value)
{
    std::string text = Lang.GetText(number);
    std::string digits;
    KZMAppendInt(digits, value);
    if (const size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, digits);
    return text;
}
