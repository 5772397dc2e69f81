#include "io/TKZMCR2TreeNode.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/KZMErrors.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "io/TVX_CR2Text.h"

namespace {

// The placeholder a "{" line adds until the block's first item names it.
constexpr const char* kAvailable = "<AVAILABLE>";

// Deeper than any character file nests its blocks (they go a few levels
// deep); past it a file is refused before its tree could exhaust the stack
// of the code that walks or frees it.
constexpr int kMaxBlockDepth = 256;

std::string_view Key(const char* parameter, bool ignoreSuffix)
{
    if (!parameter) return {};
    std::string_view text(parameter);
    if (ignoreSuffix) text = text.substr(0, text.find(':'));
    return text;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (KZM_toupper(static_cast<unsigned char>(a[i])) != KZM_toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

bool CommandMatches(const TKZMCR2TreeNode& node, const char* command)
{
    return !command || KZMstrcmpi(node.GetCommand(), command) == 0;
}

// The node's parameter begins, ignoring case, with `prefix`.
bool StartsWith(const TKZMCR2TreeNode& node, std::string_view prefix)
{
    const std::string_view parameter(node.GetParameter());
    return parameter.size() >= prefix.size() && EqualIgnoringCase(parameter.substr(0, prefix.size()), prefix);
}

// The first line terminator of a text; a line feed when it has none.
std::string FirstLineEnd(const std::string& text)
{
    const size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos) return "\n";
    const char pair = text[at] == '\n' ? '\r' : '\n';
    return text.substr(at, at + 1 < text.size() && text[at + 1] == pair ? 2 : 1);
}

bool IsPlaceholder(const TKZMCR2TreeNode* node) { return node->IsPlaceholder(); }

// A placeholder still waiting for its block's first item. One that opened a
// block of its own (a "{" right after another) is an unnamed item: the line
// after its block follows it as the next item.
bool IsAvailable(const TKZMCR2TreeNode* node) { return IsPlaceholder(node) && !node->HasBlock(); }

bool PrintTabs(FILE* file, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::fputc('\t', file) == EOF) return false;
    return true;
}

}  // namespace

TKZMCR2TreeNode::TKZMCR2TreeNode(const char* command, const char* parameter)
    : command(command ? command : ""), parameter(parameter ? parameter : "")
{
}

bool CR2_ParametersEqual(const char* a, const char* b, bool ignoreSuffix)
{
    return EqualIgnoringCase(Key(a ? a : "", ignoreSuffix), Key(b ? b : "", ignoreSuffix));
}

TKZMCR2TreeNode* TKZMCR2TreeNode::Find(const char* command, const char* parameter, bool ignoreSuffix) const
{
    for (TKZMCR2TreeNode* node = GetChild(); node; node = node->GetNext())
        if (CommandMatches(*node, command) &&
            (!parameter || CR2_ParametersEqual(node->GetParameter(), parameter, ignoreSuffix)))
            return node;
    return nullptr;
}

TKZMCR2TreeNode* TKZMCR2TreeNode::FindNext(const char* command, const char* parameter, bool ignoreSuffix) const
{
    for (TKZMCR2TreeNode* node = GetNext(); node; node = node->GetNext())
        if (CommandMatches(*node, command) &&
            (!parameter || CR2_ParametersEqual(node->GetParameter(), parameter, ignoreSuffix)))
            return node;
    return nullptr;
}

TKZMCR2TreeNode* TKZMCR2TreeNode::FindN(const char* command, int n, const char* parameter, bool ignoreSuffix) const
{
    std::string_view key = Key(parameter, ignoreSuffix);
    key = key.substr(0, static_cast<size_t>(std::max(n, 0)));
    for (TKZMCR2TreeNode* node = GetChild(); node; node = node->GetNext())
        if (CommandMatches(*node, command) && (!parameter || StartsWith(*node, key))) return node;
    return nullptr;
}

TKZMCR2TreeNode* TKZMCR2TreeNode::FindWithWildCard(const char* commandPattern, const char* parameterPattern) const
{
    for (TKZMCR2TreeNode* node = GetChild(); node; node = node->GetNext())
        if ((!commandPattern || TOS::IsWildcardMatch(commandPattern, node->GetCommand(), 0)) &&
            (!parameterPattern || TOS::IsWildcardMatch(parameterPattern, node->GetParameter(), 0)))
            return node;
    return nullptr;
}

TKZMCR2TreeNode* TKZMCR2TreeNode::RecursivelyFind(TKZMCR2TreeNode* first, const char* command,
                                                  const char* parameter, bool ignoreSuffix)
{
    const std::string_view key = Key(parameter, ignoreSuffix);
    // An explicit stack: a hostile file may nest blocks deeper than the
    // machine stack would allow recursion.
    std::vector<TKZMCR2TreeNode*> pending;
    if (first) pending.push_back(first);
    while (!pending.empty()) {
        TKZMCR2TreeNode* node = pending.back();
        pending.pop_back();
        if (CommandMatches(*node, command) && (!parameter || StartsWith(*node, key))) return node;
        // Children before the next sibling.
        if (TKZMCR2TreeNode* next = node->GetNext()) pending.push_back(next);
        if (TKZMCR2TreeNode* child = node->GetChild()) pending.push_back(child);
    }
    return nullptr;
}

void TKZMCR2TreeNode::SetCommand(const char* text)
{
    command = text ? text : "";
    lineChanged = true;
}

void TKZMCR2TreeNode::SetParameter(const char* text)
{
    parameter = text ? text : "";
    lineChanged = true;
}

std::unique_ptr<TKZMCR2TreeNode> ImportCR2Tree(const char* fileName, bool keepSeparate)
{
    if (!fileName || !*fileName) return nullptr;
    std::string text;
    if (!TVX_ReadCharacterText(fileName, text)) return nullptr;
    return ImportCR2TreeFromText(std::move(text), keepSeparate);
}

std::unique_ptr<TKZMCR2TreeNode> ImportCR2TreeFromText(std::string text, bool keepSeparate)
{    // Offsets are 32-bit; a larger text is read without its layout. A merged
    // tree has no layout either: its blocks no longer follow the file.
    const bool keepLayout = keepSeparate && text.size() < TKZMCR2TreeNode::kNoSpan;
    size_t spanStart = 0;  // where the next recorded span begins
    auto span = [&](size_t end) {
        const auto begin = static_cast<uint32_t>(spanStart);
        spanStart = end;
        return begin;
    };

    std::unique_ptr<TKZMCR2TreeNode> root;
    TKZMCR2TreeNode* current = nullptr;
    int depth = 0;  // blocks open around the current node
    TVX_CR2Lines lines(text);
    std::string_view line, commandText, parameterText;
    std::string command, parameter;
    size_t begin = 0, end = 0;
    while (lines.Next(line, begin, end)) {
        TVX_SplitCommand(line, commandText, parameterText);
        command.assign(commandText);
        parameter.assign(parameterText);
        if (command.empty()) continue;
        if (command[0] == '{') {
            if (!root) {
                root = std::make_unique<TKZMCR2TreeNode>("", "");
                root->SetHasBlock(true);
                current = root.get();
            }
            if (!current) KZMThrowException("Error parsing the file (CurrentNode == NULL) (1)");
            if (++depth > kMaxBlockDepth)
                KZMThrowException("Error parsing the file (blocks nested deeper than %d)", kMaxBlockDepth);
            if (keepLayout) {
                TKZMCR2TreeNode::SourceSpans& spans = current->spans;
                if (spans.closeBegin != TKZMCR2TreeNode::kNoSpan) {
                    // A second block of the same item: its items join the
                    // first block's. The braces between the two go with the
                    // next span, so they are printed where they stood.
                    spanStart = spans.closeBegin;
                    spans.closeBegin = TKZMCR2TreeNode::kNoSpan;
                } else {
                    spans.openBegin = span(end);
                    spans.openEnd = static_cast<uint32_t>(end);
                }
            }
            auto* placeholder = new TKZMCR2TreeNode(kAvailable, "");
            placeholder->placeholder = true;
            current->LinkChild(placeholder);
            current->SetHasBlock(true);
            current = placeholder;
        } else if (command[0] == '}') {
            if (!current) KZMThrowException("Error parsing the file (CurrentNode == NULL) (2)");
            --depth;
            TKZMCR2TreeNode* parent = current->GetParent();
            if (keepLayout) {
                parent->spans.closeBegin = span(end);
                parent->spans.closeEnd = static_cast<uint32_t>(end);
            }
            if (IsAvailable(current)) {
                // An empty block: its owner keeps the block flag, so it is
                // printed.
                current->Unlink();
                delete current;
            }
            // Back at the root, the outermost block has closed: what follows
            // is ignored, and a further brace is an error.
            current = parent == root.get() ? nullptr : parent;
        } else if (!current) {
            continue;  // before the first block or after the outermost one
        } else {
            const bool repeatable =
                KZMstrcmpi(command.c_str(), "actor") == 0 || KZMstrcmpi(command.c_str(), "prop") == 0;
            TKZMCR2TreeNode* earlier =
                !keepSeparate && repeatable ? root->Find(command.c_str(), parameter.c_str(), true) : nullptr;
            if (earlier) {
                // The next block is appended to the earlier one's children,
                // and the item after it is inserted right after the earlier one.
                current = earlier;
                continue;
            }
            if (IsAvailable(current)) {
                current->SetCommand(command.c_str());
                current->SetParameter(parameter.c_str());
            } else {
                auto* node = new TKZMCR2TreeNode(command.c_str(), parameter.c_str());
                current->LinkNext(node);
                current = node;
            }
            current->lineChanged = false;
            current->placeholder = false;
            if (keepLayout) {
                TKZMCR2TreeNode::SourceSpans& spans = current->spans;
                spans.lineBegin = span(end);
                size_t first = begin, last = end;
                while (last > first && (text[last - 1] == '\n' || text[last - 1] == '\r')) --last;
                while (first < last && CharIsWhitespace(static_cast<unsigned char>(text[first]))) ++first;
                while (last > first && CharIsWhitespace(static_cast<unsigned char>(text[last - 1]))) --last;
                spans.textBegin = static_cast<uint32_t>(first);
                spans.textEnd = static_cast<uint32_t>(last);
                spans.lineEnd = static_cast<uint32_t>(end);
            }
        }
    }
    // Until the outermost block closes, `current` is inside it.
    if (root) root->endsInsideBlock = current != nullptr;
    if (root && keepLayout) {
        auto source = std::make_unique<TKZMCR2TreeNode::SourceText>();
        source->suffixBegin = static_cast<uint32_t>(spanStart);
        source->lineEnd = FirstLineEnd(text);
        source->bytes = std::move(text);
        root->source = std::move(source);
    }
    return root;
}

bool PrintTree(FILE* file, const TKZMCR2TreeNode* first, int depth)
{
    if (!file) return false;
    // (node, depth) pairs, so a deep tree does not recurse.
    struct Frame {
        const TKZMCR2TreeNode* node;
        int depth;
    };
    std::vector<Frame> stack;
    bool ok = PrintTabs(file, depth) && std::fputs("{\n", file) != EOF;
    stack.push_back({first, depth});
    while (ok && !stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.node) {
            ok = PrintTabs(file, frame.depth) && std::fputs("}\n", file) != EOF;
            stack.pop_back();
            continue;
        }
        const TKZMCR2TreeNode* node = frame.node;
        const int level = frame.depth;
        frame.node = node->GetNext();
        // A placeholder never had a line of its own: only its block is printed.
        if (!IsPlaceholder(node))
            ok = PrintTabs(file, level + 1) && std::fputs(node->GetCommand(), file) != EOF &&
                 std::fputc(' ', file) != EOF && std::fputs(node->GetParameter(), file) != EOF &&
                 std::fputc('\n', file) != EOF;
        if (ok && (node->HasBlock() || node->GetChild())) {
            ok = PrintTabs(file, level + 1) && std::fputs("{\n", file) != EOF;
            stack.push_back({node->GetChild(), level + 1});
        }
    }
    return ok && !std::ferror(file);
}

bool PrintCR2TreeKeepingLayout(std::string& out, const TKZMCR2TreeNode& root)
{
    if (root.GetParent()) return false;
    using Spans = TKZMCR2TreeNode::SourceSpans;
    const TKZMCR2TreeNode::SourceText* source = root.source.get();
    const std::string newLine = source ? source->lineEnd : "\n";
    // A copied last line of the file may lack its terminator: one is added
    // only when something follows it.
    bool pendingBreak = false;
    auto begin = [&] {
        if (pendingBreak) out += newLine;
        pendingBreak = false;
    };
    auto copy = [&](uint32_t from, uint32_t to) {
        if (to <= from) return;
        begin();
        out.append(source->bytes, from, to - from);
        pendingBreak = out.back() != '\n' && out.back() != '\r';
    };
    auto written = [&](int tabs, const char* text) {
        begin();
        out.append(static_cast<size_t>(tabs), '\t');
        out += text;
        out += newLine;
    };
    auto line = [&](const TKZMCR2TreeNode& node, int depth) {
        const Spans& spans = node.spans;
        if (!source || spans.lineBegin == TKZMCR2TreeNode::kNoSpan) {
            begin();
            out.append(static_cast<size_t>(depth + 1), '\t');
            out += node.command;
            out += ' ';
            out += node.parameter;
            out += newLine;
        } else if (!node.lineChanged) {
            copy(spans.lineBegin, spans.lineEnd);
        } else {
            begin();
            const std::string& bytes = source->bytes;
            out.append(bytes, spans.lineBegin, spans.textBegin - spans.lineBegin);
            out += node.command;
            out += ' ';
            out += node.parameter;
            out.append(bytes, spans.textEnd, spans.lineEnd - spans.textEnd);
            pendingBreak = out.back() != '\n' && out.back() != '\r';
        }
    };
    auto brace = [&](uint32_t from, uint32_t to, int depth, const char* text) {
        if (source && from != TKZMCR2TreeNode::kNoSpan)
            copy(from, to);
        else
            written(depth, text);
    };
    // What follows the last line read. A block the file left open ends after
    // it, so the braces added to close such blocks come after that text.
    bool suffixWritten = !source;
    auto suffix = [&] {
        if (!suffixWritten) copy(source->suffixBegin, static_cast<uint32_t>(source->bytes.size()));
        suffixWritten = true;
    };
    auto close = [&](const TKZMCR2TreeNode& owner, int depth) {
        const Spans& spans = owner.spans;
        const bool leftOpen = spans.closeBegin == TKZMCR2TreeNode::kNoSpan &&
                              (spans.openBegin != TKZMCR2TreeNode::kNoSpan || &owner == &root);
        if (leftOpen) suffix();
        brace(spans.closeBegin, spans.closeEnd, depth, "}");
    };

    struct Frame {
        const TKZMCR2TreeNode* next;   // the next node of the block to print
        int depth;                     // the block's depth
        const TKZMCR2TreeNode* owner;  // the node whose block it is
    };
    std::vector<Frame> stack;
    brace(root.spans.openBegin, root.spans.openEnd, 0, "{");
    stack.push_back({root.GetChild(), 0, &root});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (!frame.next) {
            close(*frame.owner, frame.depth);
            stack.pop_back();
            continue;
        }
        const TKZMCR2TreeNode* node = frame.next;
        const int depth = frame.depth;
        frame.next = node->GetNext();
        if (!IsPlaceholder(node)) line(*node, depth);
        if (node->HasBlock() || node->GetChild()) {
            brace(node->spans.openBegin, node->spans.openEnd, depth + 1, "{");
            stack.push_back({node->GetChild(), depth + 1, node});
        }
    }
    suffix();
    return true;
}
