#pragma once
// A character file as a tree. Character files (CR2, and CRZ when compressed)
// are lines of a keyword and its value, grouped into nested blocks by lines
// that hold a single "{" or "}". ImportCR2Tree turns such a file into a tree
// of TKZMCR2TreeNode, the finders look nodes up, and PrintTree writes a tree
// back. The morph write-back and the joint rigging edit characters this way;
// the import reads the file with its own line parser.
//
// A tree read from a file has a root with an empty command and parameter and
// its block flag set; the root's children are the items of the file's
// outermost block, in file order, and every node's children are the items of
// the block that followed its line.
//
// Lines are kept whole, however long, and as bytes: a file read and printed
// again keeps every keyword, value and block in order, re-indented with tabs.
// A tree read with its actor blocks kept separate also remembers where each
// line stood in the file, so that PrintCR2TreeKeepingLayout can write the
// file back byte for byte except where the tree was changed.
//
// Not thread-safe: a tree belongs to one thread at a time.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/TKZMTreeNode.h"

class TKZMCR2TreeNode : public TKZMTreeNode {
public:
    TKZMCR2TreeNode(const char* command, const char* parameter);
    ~TKZMCR2TreeNode() override = default;

    // The first word of the line and the rest of it without white space at
    // either end (empty when the line held only the command).
    const char* GetCommand() const { return command.c_str(); }
    const char* GetParameter() const { return parameter.c_str(); }
    // Either marks the line as changed: it is printed anew, in its old place.
    void SetCommand(const char* text);
    void SetParameter(const char* text);
    // Free for the caller; never freed by the tree. Null when made.
    void* GetData() const { return data; }
    void SetData(void* value) { data = value; }
    // Set when a "{" line followed this node in the file (also when that block
    // was empty, so it survives printing).
    bool HasBlock() const { return hasBlock; }
    void SetHasBlock(bool value) { hasBlock = value; }
    // Made by a "{" line that no item line named (a block that opened right
    // after another's "{"): it stands for its block alone and has no line.
    bool IsPlaceholder() const { return placeholder; }
    // Set on a root read from a file that ended inside a block (its
    // outermost block never closed), as a file cut short does: the tree
    // holds what was read.
    bool EndsInsideABlock() const { return endsInsideBlock; }

    TKZMCR2TreeNode* GetParent() const { return Cast(TKZMTreeNode::GetParent()); }
    TKZMCR2TreeNode* GetChild() const { return Cast(TKZMTreeNode::GetChild()); }
    TKZMCR2TreeNode* GetNext() const { return Cast(TKZMTreeNode::GetNext()); }
    TKZMCR2TreeNode* GetPrev() const { return Cast(TKZMTreeNode::GetPrev()); }
    // Counts nodes in pre-order from this node along its sibling chain.
    TKZMCR2TreeNode* GetItem(int n) { return Cast(TKZMTreeNode::GetItem(n)); }

    // The finders return the first match or null. Commands compare ignoring
    // case; a null command or parameter matches every node.
    // Among the children; parameters by CR2_ParametersEqual.
    TKZMCR2TreeNode* Find(const char* command, const char* parameter, bool ignoreSuffix) const;
    // Among the siblings after this node; parameters by CR2_ParametersEqual.
    TKZMCR2TreeNode* FindNext(const char* command, const char* parameter, bool ignoreSuffix) const;
    // Among the children; a node's parameter must begin (ignoring case) with
    // the first min(n, key length) characters of `parameter`.
    TKZMCR2TreeNode* FindN(const char* command, int n, const char* parameter, bool ignoreSuffix) const;
    // Among the children; command and parameter as wildcard patterns ("*"
    // any run, "?" any one character, case ignored).
    TKZMCR2TreeNode* FindWithWildCard(const char* commandPattern, const char* parameterPattern) const;
    // The sibling chain from `first` and every subtree below it, depth first
    // (a node before its children, its children before its next sibling); a
    // node's parameter must begin with the key of `parameter`.
    static TKZMCR2TreeNode* RecursivelyFind(TKZMCR2TreeNode* first, const char* command, const char* parameter,
                                            bool ignoreSuffix);

    // Where the node's line and its block's braces stood in the file, as
    // byte offsets into the root's copy of it (kNoSpan for a node made
    // since, or a brace the file did not have). A span runs from the end of
    // the span before it, so it holds the blank and ignored lines that
    // preceded its line, and ends after the line's terminator.
    static constexpr uint32_t kNoSpan = UINT32_MAX;
    struct SourceSpans {
        uint32_t lineBegin = kNoSpan, textBegin = 0, textEnd = 0, lineEnd = 0;  // text: trimmed line
        uint32_t openBegin = kNoSpan, openEnd = 0;
        uint32_t closeBegin = kNoSpan, closeEnd = 0;
    };
    // The file a root was read from, for printing it with its own layout.
    struct SourceText {
        std::string bytes;             // the whole file (decompressed)
        uint32_t suffixBegin = 0;      // what follows the outermost block
        std::string lineEnd = "\n";    // the file's first line terminator, for new lines
    };

private:
    friend std::unique_ptr<TKZMCR2TreeNode> ImportCR2TreeFromText(std::string, bool);
    friend bool PrintCR2TreeKeepingLayout(std::string&, const TKZMCR2TreeNode&);
    static TKZMCR2TreeNode* Cast(TKZMTreeNode* node) { return static_cast<TKZMCR2TreeNode*>(node); }

    std::string command;
    std::string parameter;
    void* data = nullptr;  // not owned
    bool hasBlock = false;
    bool lineChanged = false;             // command or parameter set since the line was read
    bool placeholder = false;             // made by a "{" line and not named since (a file's own
                                          // "<AVAILABLE>" line is no placeholder)
    bool endsInsideBlock = false;         // a root whose file ended inside a block
    SourceSpans spans;
    std::unique_ptr<SourceText> source;   // a root read from a file with its layout kept; else null
};

// True when the texts are equal ignoring case; with `ignoreSuffix` each is
// first cut at its first colon, so "hip:1" equals "hip:2" and "hip". Null
// texts compare as empty.
bool CR2_ParametersEqual(const char* a, const char* b, bool ignoreSuffix);

// Reads a character file into a new tree (the caller owns the root). A name
// ending in "z" or "Z" is decompressed first (gzip or zlib) in memory. With
// `keepSeparate` every repeated "actor" or "prop" block stays its own node;
// without it a repeated block (same name before the colon) is merged into the
// first one. Null, with nothing shown, for an empty name, a file that cannot
// be read or decompressed, or one without any "{" line. A file that ends
// inside a block gives the tree read so far, marked (EndsInsideABlock). A
// brace met when the outermost block is already closed (or before it
// opened, for "}") raises "Error parsing the file (CurrentNode == NULL) (1)"
// or "(2)" through KZMThrowException; nothing is leaked.
std::unique_ptr<TKZMCR2TreeNode> ImportCR2Tree(const char* fileName, bool keepSeparate);
// The same for the text of a character file already in memory.
std::unique_ptr<TKZMCR2TreeNode> ImportCR2TreeFromText(std::string text, bool keepSeparate);

// A "{" line right after another opens a block of an unnamed item: the item
// keeps its block (and prints as the block alone), so nothing read is lost.
//
// Writes the sibling chain from `first` as a block at `depth`: depth tabs and
// "{", then for each node depth + 1 tabs, its command, a blank, its parameter
// (the blank is written also before an empty one) and, when it has a block or
// children, its children as a block at depth + 1; then depth tabs and "}".
// Lines end with a line feed. False when a write failed.
bool PrintTree(FILE* file, const TKZMCR2TreeNode* first, int depth);

// Appends the whole tree below `root` to `out` as the file it was read from:
// every line, brace, blank line and line end that the tree still holds is
// copied from the file, so an unchanged tree gives the file byte for byte.
// A changed line keeps its indentation, its trailing blanks and its line end
// around the new command and parameter (with one blank between them); new
// nodes and braces are written as PrintTree writes them (a tab per level,
// the file's own line terminator). A root without a kept layout (a merged
// tree, one made in memory) is printed as PrintTree prints it, framed by its
// own braces. False only for a root that is not a root (it has a parent).
bool PrintCR2TreeKeepingLayout(std::string& out, const TKZMCR2TreeNode& root);
