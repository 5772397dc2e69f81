#pragma once
// The character import's reader: one forward pass over the lines of a
// character file with a little block tracking (no tree). It follows the
// depth of the braces and whether the current line lies in an actor, the
// figure or a material block, and knows the figure's geometry file.
//
// TVX_ReadCR2Character is the import's pass over the file: it reads each
// actor's morph channels into morphs (handed to a sink, which makes the
// scene's morphs of them) and applies the figure's material settings to the
// mesh's materials.
//
// The file is read whole into memory (decompressed in memory when its name
// ends in "z"); lines are never cut, whatever their length.
//
// Threads: one parser per import, on one thread; TVX_ReadCR2Character reads
// the channels' deltas on the worker pool and calls its sink on the calling
// thread. Warnings through OS.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/TVX_CR2Text.h"

class TKZMPolyMesh;

class TVX_CR2Parser {
public:
    // Reads the file; IsOpen() says whether that worked.
    explicit TVX_CR2Parser(const std::string& fileName);
    // Reads a text already in memory (always open).
    struct FromText {
        std::string text;
    };
    explicit TVX_CR2Parser(FromText source);
    TVX_CR2Parser(const TVX_CR2Parser&) = delete;
    TVX_CR2Parser& operator=(const TVX_CR2Parser&) = delete;

    bool IsOpen() const { return open; }
    // The file's text (decompressed).
    std::string_view Text() const { return view; }

    // Reads from the start until the figure's geometry file, name and root
    // actor are known (name and root from the figure block's own lines) or
    // the file ends (then depthAtEnd is known); then back to the start with
    // the depth and flags reset.
    void PrePass();
    // The next line, trimmed, after ConsiderLine has seen it. False (and an
    // empty line) at the end of the file.
    bool ReadLine(std::string_view& line);
    // The block tracking of one trimmed line: "actor", "figureResFile",
    // "figure" and "material" (first word, any case) set their state; a line
    // "{" adds one to the depth, "}" takes one off and ends each block whose
    // line stood at the new depth. A "}" below depth 0 raises "Error reading
    // the CR2 file ( '}' found without a matching '{' " (KZMThrowException).
    void ConsiderLine(std::string_view line);
    // Back to the first line; depth 0, no block open.
    void Rewind();
    // Where the next line starts in Text().
    size_t Offset() const { return lines.Offset(); }
    // Passes over lines no reader looks at (TVX_CR2Lines::SkipPlainLines);
    // the block tracking would change nothing for them.
    void SkipPlainLines() { lines.SkipPlainLines(); }

    int depth = 0;                 // "{" lines minus "}" lines so far
    // The depth at the end of the text, once a line was asked for there (-1
    // before). Above 0 the text ends inside a block: the file was cut short.
    int depthAtEnd = -1;
    std::string actorName;         // of the last "actor" line (hip:1)
    int actorDepth = 0;
    bool inActor = false;
    int figureDepth = 0;
    bool inFigure = false;
    int materialDepth = 0;
    bool inMaterial = false;
    std::string figureResourceFile;  // of the last "figureResFile" line, quotes removed
    std::string figureName;          // the figure block's "name" and "root", from the pre-pass
    std::string rootActor;

private:
    struct Free {
        void operator()(char* block) const;
    };
    std::string text;                   // a text given, or decompressed
    std::unique_ptr<char[], Free> read;  // a plain file's bytes, as read
    std::string_view view;              // the one of the two in use
    bool open = false;
    TVX_CR2Lines lines{std::string_view()};
};

// One morph delta: a mesh vertex and its offset (16 bytes, as the scene's
// compressed morph records).
struct TVX_CR2Delta {
    int32_t vertex;
    float delta[3];
};

// A morph channel read from the file.
struct TVX_CR2Morph {
    std::string actor;           // the actor it belongs to (hip:1)
    std::string channel;         // its name, from "targetGeom"
    std::string fullBodyDial;    // the whole-figure dial that drives it; empty when none
    float weight = 1.0f;         // its share of that dial ("deltaAddDelta")
    std::vector<TVX_CR2Delta> deltas;  // in file order, mesh vertex numbers
};

// Where the pass hands what it found: the scene import makes morph groups and
// morphs of it.
class TVX_CR2MorphSink {
public:
    virtual ~TVX_CR2MorphSink() = default;
    // An "actor" line (only while morphs are imported).
    virtual void OnActor(const std::string& actorName) = 0;
    // A channel with at least one delta; the sink may take the deltas.
    virtual void OnMorph(TVX_CR2Morph& morph) = 0;
    // After the pass's last OnMorph, while every morph it handed over is
    // still alive (and its deltas where the sink left them).
    virtual void OnPassEnd() {}
};

// What the pass met that the import reports at its end.
struct TVX_CR2ReadSummary {
    bool cutShort = false;                // the text ends inside a block: the sink heard nothing
    bool countMismatch = false;           // a channel's count did not match its part (warned each)
    std::set<std::string> customActors;   // actors with their own geometry ("geomCustom")
};

// The import's pass over the whole file (from its start): with `importMorphs`
// every actor's channels become morphs for `sink` (deltas of a part's local
// vertices, mapped to mesh vertices through the part's polygon group; the
// part's group must have its vertex map); always, the figure's material
// lines set the channels of the mesh's matching materials, map paths
// converted with ConvertPoserPath against `baseFolder` (the character file's
// folder). Channels that cannot be used are passed over: an actor without a
// group, a count of 0 or less, a count that differs from the part's vertices
// (the warning "The morph '%s' in '%s' is out of sync. It may not work
// properly as a result."), an actor with custom geometry. A delta is kept
// when the channel's delta count is not reached, its index lies in the part
// and no earlier part owns that vertex. The sink hears of every actor and
// channel in file order once the pass over the text has ended, unless the
// text ends inside a block (cutShort: the file was cut short, and the
// material lines before its end have been applied all the same).
TVX_CR2ReadSummary TVX_ReadCR2Character(TVX_CR2Parser& parser, TKZMPolyMesh& mesh, const std::string& baseFolder,
                                        bool importMorphs, TVX_CR2MorphSink* sink);
