#include "io/TVX_CR2Parser.h"

#include <algorithm>
#include <cstdio>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/KZMWholeFile.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TOS.h"
#include "io/TVX_CR2StringResources.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

bool Is(std::string_view word, const char* keyword)
{
    const size_t length = std::char_traits<char>::length(keyword);
    return word.size() == length && KZMstrncmpi(word.data(), keyword, static_cast<unsigned>(length)) == 0;
}

bool StartsWith(std::string_view text, const char* prefix)
{
    const size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && KZMstrncmpi(text.data(), prefix, static_cast<unsigned>(length)) == 0;
}

// A parameter with its double quotes made blanks, trimmed.
std::string Unquoted(std::string_view parameter)
{
    std::string value(parameter);
    for (char& c : value)
        if (c == '"') c = ' ';
    return std::string(TVX_Trim(value));
}

int ReadInt(const std::string& text)
{
    int value = 0;
    return TVX_ScanInt(text.c_str(), value) ? value : 0;
}

// One material line of the figure block: the channel it sets and how.
void ApplyMaterialLine(TKZMMaterial& material, std::string_view command, const std::string& parameter,
                       const std::string& baseFolder)
{
    auto map = [&](const char* channelName) {
        if (TKZMMaterialChannel* channel = material.GetChannelFromName(channelName)) {
            std::string path = parameter;
            ConvertPoserPath(path, baseFolder);
            channel->SetMapFileName(path.c_str());
        }
    };
    auto amount = [&](const char* channelName) {
        if (TKZMMaterialChannel* channel = material.GetChannelFromName(channelName)) {
            float value = 0;
            if (TVX_ScanFloats(parameter.c_str(), &value, 1) == 1) channel->strength = value;
        }
    };
    if (Is(command, "textureMap")) {
        map("Color");
    } else if (Is(command, "KdColor")) {
        float rgb[3];
        if (TKZMMaterialChannel* channel = material.GetChannelFromName("Color"))
            if (TVX_ScanFloats(parameter.c_str(), rgb, 3) == 3) std::copy(rgb, rgb + 3, channel->color);
    } else if (Is(command, "bumpMap")) {
        map("Bump");
    } else if (Is(command, "bumpStrength")) {
        amount("Bump");
    } else if (Is(command, "reflectionMap")) {
        map("Reflection");
    } else if (Is(command, "transparencyMap")) {
        map("Transparency");
    } else if (Is(command, "tMax")) {
        amount("Transparency");
    }
}

// The state of the morph channel being read.
struct Channel {
    std::string name;
    std::string fullBodyDial;
    float weight = 1.0f;
    int expectedVertices = 0;  // "numbDeltas"
    int deltaCount = 0;        // "indexes"
};

const TKZMGroup2* GroupOf(const TKZMPolyMesh& mesh, const std::string& actor)
{
    for (int g = 0; mesh.groups && g < mesh.groups->Count(); ++g) {
        const TKZMGroup2* group = mesh.groups->GetGroup(g);
        if (group && Morph_NamesEqual(group->GetName(), actor.c_str())) return group;
    }
    return nullptr;
}

// A channel's block of deltas, noted by the pass and read after it.
struct PendingMorph {
    TVX_CR2Morph morph;
    const TKZMGroup2* group = nullptr;
    int count = 0;           // deltas to keep at most
    size_t begin = 0, end = 0;  // its lines in the parser's text (the "{" line on, up to its "}")
};

// What the pass hands the sink, in file order: an actor (morph < 0) or a
// noted channel.
struct SinkEvent {
    std::string actor;
    int morph = -1;
};

// A "deltas" line: notes where its block's lines lie, to be read into a
// morph with the others once the pass has ended (or passes it over, leaving
// its lines to the main loop).
void NoteDeltas(TVX_CR2Parser& parser, const TKZMPolyMesh& mesh, const Channel& channel,
                TVX_CR2ReadSummary& summary, std::vector<PendingMorph>& pending, std::vector<SinkEvent>& events)
{
    const TKZMGroup2* group = GroupOf(mesh, parser.actorName);
    if (!group || channel.expectedVertices <= 0) return;
    const int count = std::clamp(channel.deltaCount, 0, channel.expectedVertices);
    if (count == 0) return;
    if (channel.expectedVertices != group->GetVertexMapSize()) {
        OS.WarningMessage("%s", TVX_TextWith(294, {channel.name, parser.actorName}).c_str());
        summary.countMismatch = true;
        return;
    }
    PendingMorph noted;
    noted.morph.actor = parser.actorName;
    noted.morph.channel = channel.name;
    noted.morph.fullBodyDial = channel.fullBodyDial;
    noted.morph.weight = channel.weight;
    noted.group = group;
    noted.count = count;
    // The "deltas" line itself is the first tested, so its "{" is read and
    // ignored; the block ends at the first line "}".
    noted.begin = parser.Offset();
    std::string_view line;
    while (true) {
        parser.SkipPlainLines();
        noted.end = parser.Offset();
        if (!parser.ReadLine(line) || line == "}") break;
    }
    events.push_back({std::string(), static_cast<int>(pending.size())});
    pending.push_back(std::move(noted));
}

// Reads a noted block's "d" lines: the vertex (through the part's map) and
// its offset, while the channel's count is not reached.
void ReadDeltas(std::string_view text, PendingMorph& noted)
{
    const TKZMGroup2& group = *noted.group;
    const int groupCount = group.GetVertexMapSize();
    std::vector<TVX_CR2Delta>& deltas = noted.morph.deltas;
    deltas.reserve(static_cast<size_t>(noted.count));
    TVX_CR2Lines lines(text.substr(noted.begin, noted.end - noted.begin));
    std::string_view line;
    while (lines.Next(line)) {
        line = TVX_Trim(line);
        if (line.size() < 2 || line[0] != 'd' || (line[1] != ' ' && line[1] != '\t')) continue;
        if (static_cast<int>(deltas.size()) >= noted.count) break;
        const char* end = line.data() + line.size();
        const char* rest = nullptr;
        int index = 0;
        TVX_CR2Delta delta{};
        if (!TVX_ScanInt(line.data() + 2, end, index, &rest) || TVX_ScanFloats(rest, end, delta.delta, 3) != 3)
            continue;
        if (index < 0 || index >= groupCount || group.GetIgnoreVertexMap(index)) continue;
        delta.vertex = group.GetVertexMap(index);
        deltas.push_back(delta);
    }
}

}  // namespace

void TVX_CR2Parser::Free::operator()(char* block) const { KZMfree(block); }

TVX_CR2Parser::TVX_CR2Parser(const std::string& fileName)
{
    // A plain file is read into a large block of its own, as the OBJ reader
    // reads its file: a string would first be written all over with zeros
    // on this thread, where the pieces read on the pool are the block's
    // first writes, and the block's whole 2 MiB pages take a fault each
    // instead of one per 4 KiB.
    if (!TVX_IsCompressedCharacterName(fileName))
        if (FILE* file = std::fopen(fileName.c_str(), "rb")) {
            size_t size = 0;
            read.reset(KZMReadWholeFile(file, size));
            std::fclose(file);
            if (read) {
                open = true;
                view = std::string_view(read.get(), size);
            }
        }
    if (!open) {
        open = TVX_ReadCharacterText(fileName.c_str(), text);
        if (!open) text.clear();
        view = text;
    }
    lines = TVX_CR2Lines(view);
}

TVX_CR2Parser::TVX_CR2Parser(FromText source) : text(std::move(source.text)), view(text), open(true)
{
    lines = TVX_CR2Lines(view);
}

void TVX_CR2Parser::Rewind()
{
    lines.Rewind();
    depth = 0;
    inActor = inFigure = inMaterial = false;
}

bool TVX_CR2Parser::ReadLine(std::string_view& line)
{
    if (!lines.Next(line)) {
        line = {};
        depthAtEnd = depth;
        return false;
    }
    line = TVX_Trim(line);
    ConsiderLine(line);
    return true;
}

void TVX_CR2Parser::ConsiderLine(std::string_view line)
{
    // Most lines (the deltas above all) start with a word this tracking
    // never looks at.
    size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t' || line[first] == '\n')) ++first;
    if (first == line.size()) return;
    switch (line[first]) {
    case 'a': case 'A': case 'f': case 'F': case 'm': case 'M': case '{': case '}': break;
    default: return;
    }
    std::string_view command, parameter;
    TVX_SplitCommand(line, command, parameter);
    if (Is(command, "actor")) {
        inActor = true;
        actorName = std::string(TVX_Trim(line.substr(std::min<size_t>(6, line.size()))));
        actorDepth = depth;
    } else if (Is(command, "figureResFile")) {
        figureResourceFile = Unquoted(parameter);
    } else if (Is(command, "figure")) {
        inFigure = true;
        figureDepth = depth;
    } else if (Is(command, "material")) {
        inMaterial = true;
        materialDepth = depth;
    } else if (line == "{") {
        ++depth;
    } else if (line == "}") {
        --depth;
        if (depth < 0) KZMThrowException("Error reading the CR2 file ( '}' found without a matching '{' ");
        if (actorDepth == depth) inActor = false;
        if (figureDepth == depth) inFigure = false;
        if (materialDepth == depth) inMaterial = false;
    }
}

void TVX_CR2Parser::PrePass()
{
    Rewind();
    std::string_view line, command, parameter;
    while (figureResourceFile.empty() || figureName.empty() || rootActor.empty()) {
        SkipPlainLines();
        if (!ReadLine(line)) break;
        if (!inFigure || depth != 2) continue;
        TVX_SplitCommand(line, command, parameter);
        if (Is(command, "name"))
            figureName = parameter;
        else if (Is(command, "root"))
            rootActor = parameter;
    }
    Rewind();
}

TVX_CR2ReadSummary TVX_ReadCR2Character(TVX_CR2Parser& parser, TKZMPolyMesh& mesh, const std::string& baseFolder,
                                        bool importMorphs, TVX_CR2MorphSink* sink)
{
    TVX_CR2ReadSummary summary;
    if (!sink) importMorphs = false;
    parser.Rewind();
    bool skip = false;          // the current actor's channels are not imported
    Channel channel;
    // The sink hears of actors and channels in file order once the pass has
    // ended and the channels' deltas were read, block by block on the
    // worker pool (most of a character's text is its deltas).
    std::vector<PendingMorph> pending;
    std::vector<SinkEvent> events;
    TKZMMaterial* material = nullptr;
    std::string_view line, command, parameterText;
    while (true) {
        const bool wasInActor = parser.inActor;
        parser.SkipPlainLines();
        if (!parser.ReadLine(line)) break;
        TVX_SplitCommand(line, command, parameterText);
        if (parser.inActor) {
            if (!wasInActor) {
                skip = false;
                if (importMorphs) events.push_back({parser.actorName, -1});
            }
            if (Is(command, "geomCustom")) {
                summary.customActors.insert(parser.actorName);
                skip = true;
            } else if (Is(command, "name") && summary.customActors.count(parser.actorName)) {
                skip = true;
                continue;
            }
            if (!skip && importMorphs) {
                if (Is(command, "targetGeom")) {
                    channel = Channel();
                    channel.name = Unquoted(parameterText);
                } else if (Is(command, "valueOpDeltaAdd")) {
                    std::string_view figure, actor, dial;
                    parser.ReadLine(figure);
                    parser.ReadLine(actor);
                    if (StartsWith(actor, "BODY")) {
                        parser.ReadLine(dial);
                        channel.fullBodyDial = std::string(dial);
                    }
                } else if (Is(command, "deltaAddDelta")) {
                    if (!channel.fullBodyDial.empty()) {
                        float weight = 0;
                        TVX_ScanFloats(std::string(parameterText).c_str(), &weight, 1);
                        channel.weight = weight;
                    }
                } else if (Is(command, "numbDeltas")) {
                    channel.expectedVertices = ReadInt(Unquoted(parameterText));
                } else if (Is(command, "indexes")) {
                    channel.deltaCount = ReadInt(Unquoted(parameterText));
                } else if (Is(command, "deltas")) {
                    NoteDeltas(parser, mesh, channel, summary, pending, events);
                }
            }
        }
        if (parser.inFigure) {
            if (Is(command, "material") && parser.depth == 2) {
                material = nullptr;
                const std::string name = Unquoted(parameterText);
                for (int m = 0; mesh.materials && m < mesh.materials->Count() && !material; ++m) {
                    TKZMMaterial* candidate = mesh.materials->Get(m);
                    if (candidate && Morph_NamesEqual(candidate->GetName(), name.c_str())) material = candidate;
                }
            } else if (parser.inMaterial && material) {
                ApplyMaterialLine(*material, command, Unquoted(parameterText), baseFolder);
            }
        }
    }
    // A character cut short would give channels cut short, or none.
    summary.cutShort = parser.depthAtEnd > 0;
    if (events.empty() || summary.cutShort) return summary;
    TKZMRunJobsBalanced(nullptr, static_cast<int>(pending.size()),
                        [&](int m) { ReadDeltas(parser.Text(), pending[static_cast<size_t>(m)]); });
    for (SinkEvent& event : events) {
        if (event.morph < 0) {
            sink->OnActor(event.actor);
            continue;
        }
        TVX_CR2Morph& morph = pending[static_cast<size_t>(event.morph)].morph;
        if (!morph.deltas.empty()) sink->OnMorph(morph);
    }
    sink->OnPassEnd();
    return summary;
}
