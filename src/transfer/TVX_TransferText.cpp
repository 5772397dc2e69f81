/*
 * Cuts a configuration line into command and argument, and screens name parts before they are
 * joined to a folder.
 */
#include "transfer/TVX_TransferText.h"

#include <cctype>

namespace {
// The cast matters: isspace is undefined for negative char values.
bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trimmed(const std::string& text, size_t from)
{
    size_t begin = from;
    while (begin < text.size() && Space(text[begin])) ++begin;
    size_t end = text.size();
    while (end > begin && Space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
}  // namespace

void TVX_SplitCommandLine(const std::string& line, std::string& command, std::string& argument)
{
    const std::string text = Trimmed(line, 0);
    size_t end = 0;
    while (end < text.size() && !Space(text[end])) ++end;
    command = text.substr(0, end);
    // "  load a b.obj " yields "load" and "a b.obj"; a blank line yields two empty strings.
    argument = Trimmed(text, end);
}

bool TVX_IsPlainFileNamePart(const std::string& part)
{
    return part.find('/') == std::string::npos && part.find('\\') == std::string::npos &&
           part.find("..") == std::string::npos;
}
