/*
 * Puts a mesh's morph, material and geometry-file changes into the tree of a character file and
 * saves that tree under another name. TVX_ReadCR2ForWriteBack supplies the tree, the functions in
 * between edit its nodes in place, and TVX_WriteCR2ForWriteBack prints it. TVX_LinkGroupsToActors
 * has to run on the same tree before TVX_InjectMorphChannels, because the node pointers it stores
 * in the mesh groups decide where the deltas go. Values that already say the same are left alone,
 * so lines without a change keep their text.
 */
#include "io/TVX_CR2WriteBack.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/KZMErrors.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_CR2StringResources.h"
#include "io/TVX_CR2Text.h"
#include "io/TVX_ExportFiles.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"

namespace {

// Shorter deltas are taken for no movement.
constexpr double kSmallestDelta = 1e-30;

bool Moves(const float* delta)
{
    // Squared in double on purpose: a component of 1e-20 squares to 1e-40 and one of 1e-30 to
    // 1e-60, which float would blur or flush to zero. A NaN component makes the comparison false
    // and so counts as no movement.
    const double x = delta[0], y = delta[1], z = delta[2];
    return std::sqrt(x * x + y * y + z * z) > kSmallestDelta;
}

// The first top-level "actor" item from `first` on (`first` included) whose
// name is, before its colon, "body" (any case).
TKZMCR2TreeNode* FindBodyActor(TKZMCR2TreeNode* first)
{
    // A null `first` gives null, which TVX_AddBodyDial relies on when the tree has no channel
    // section.
    for (TKZMCR2TreeNode* node = first; node; node = node->GetNext())
        if (KZMstrcmpi(node->GetCommand(), "actor") == 0 && CR2_ParametersEqual(node->GetParameter(), "body", true))
            return node;
    return nullptr;
}

// Inserts `node` as the first child of `parent`.
TKZMCR2TreeNode* InsertFirst(TKZMCR2TreeNode* parent, TKZMCR2TreeNode* node)
{
    // LinkPrev needs a sibling to stand before, so a parent without children takes the node
    // through LinkChild instead.
    if (TKZMCR2TreeNode* first = parent->GetChild())
        first->LinkPrev(node);
    else
        parent->LinkChild(node);
    parent->SetHasBlock(true);
    return node;
}

// A "keys" block holding "static 0" and "k 0 0".
void AddKeys(TKZMCR2TreeNode* parent)
{
    TKZMCR2TreeNode* keys = CreateCR2Node(parent, "keys", "");
    keys->SetHasBlock(true);
    CreateCR2Node(keys, "static", "0");
    CreateCR2Node(keys, "k", "0 0");
}

// The lines a dial and a morph channel open with: its name, neutral value,
// limits (-limit..limit), tracking scale and a single key at 0.
void AddDialLines(TKZMCR2TreeNode* dial, const char* name, const char* min, const char* max,
                  const char* trackingScale)
{
    CreateCR2Node(dial, "name", name);
    CreateCR2Node(dial, "initValue", "0");
    CreateCR2Node(dial, "hidden", "0");
    CreateCR2Node(dial, "forceLimits", "4");
    CreateCR2Node(dial, "min", min);
    CreateCR2Node(dial, "max", max);
    CreateCR2Node(dial, "trackingScale", trackingScale);
    AddKeys(dial);
    CreateCR2Node(dial, "interpStyleLocked", "0");
}

// A name written as the first word of a line of its own.
bool CanStartLine(const std::string& text)
{
    // The length 3 is given because the set contains a NUL, which would otherwise end the literal
    // early. A line break inside a name would split its line in two, and a leading brace would
    // read as the start or end of a block. "{Foo" is refused, "Foo {" passes.
    return !text.empty() && text[0] != '{' && text[0] != '}' &&
           text.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
}

}  // namespace

// Sets the parameter only when the text differs, by an exact comparison in which case counts; an
// equal node is not touched at all.
void TVX_SetCR2Value(TKZMCR2TreeNode& node, const std::string& text)
{
    if (text != node.GetParameter()) node.SetParameter(text.c_str());
}

// Compares by value before writing, so a line is not reworded just because its numbers are
// formatted differently. With the values 0.5 0.5 0.5 1, a line "0.5 0.5 0.5 1" stays, although
// `text` would be "0.5000 0.5000 0.5000 1.0". The comparison of the floats is exact, without a
// tolerance.
void TVX_SetCR2Numbers(TKZMCR2TreeNode& node, const float* values, int count, const std::string& text)
{
    std::vector<float> old(static_cast<size_t>(count) + 1);
    const char* parameter = node.GetParameter();
    // One number more than wanted is asked for, so a line with a surplus number reads count + 1
    // and is rewritten. The word count catches what the scan stops at: "1 1 1 1 x" scans as four
    // numbers but has five words.
    bool same = TVX_ScanFloats(parameter, old.data(), count + 1) == count &&
                TKZMStringParser(parameter).GetWordCount() == count;
    for (int i = 0; same && i < count; ++i) same = old[static_cast<size_t>(i)] == values[i];
    if (!same) TVX_SetCR2Value(node, text);
}

// The new node is handed to the tree through the parent; the returned pointer only serves to fill
// it. The parent is marked as having a block here, so callers adding a child need not do it.
TKZMCR2TreeNode* CreateCR2Node(TKZMCR2TreeNode* parent, const char* command, const char* parameter)
{
    auto* node = new TKZMCR2TreeNode(command, parameter);
    parent->LinkChild(node);
    parent->SetHasBlock(true);
    return node;
}

// The channel section starts where the name of the first actor comes up again. With the actors
// BODY:1, hip:1, BODY:1, hip:1 the second BODY:1 is returned. The names must match exactly, figure
// number and case included. Null when there is no actor.
TKZMCR2TreeNode* TVX_FindChannelSection(const TKZMCR2TreeNode& root)
{
    const TKZMCR2TreeNode* first = root.Find("actor", nullptr, false);
    if (!first) return nullptr;
    for (TKZMCR2TreeNode* node = first->GetNext(); node; node = node->GetNext())
        if (KZMstrcmpi(node->GetCommand(), "actor") == 0 && std::strcmp(node->GetParameter(), first->GetParameter()) == 0)
            return node;
    return first->FindNext("actor", first->GetParameter(), false);
}

bool TVX_LinkGroupsToActors(TKZMPolyMesh& mesh, TKZMCR2TreeNode& root)
{
    const int groupCount = mesh.groups ? mesh.groups->Count() : 0;
    // Old links are dropped before anything can fail, so after a false result no group still
    // points into a tree used earlier.
    for (int g = 0; g < groupCount; ++g)
        if (TKZMGroup2* group = mesh.groups->GetGroup(g)) group->characterNode = nullptr;
    TKZMCR2TreeNode* section = TVX_FindChannelSection(root);
    if (!section) return false;
    for (TKZMCR2TreeNode* actor = section; actor; actor = actor->GetNext()) {
        if (KZMstrcmpi(actor->GetCommand(), "actor") != 0) continue;
        // Each actor takes the first group of its name, so a second group of the same name stays
        // unlinked. Groups already linked are not passed over: if hip:1 and hip:2 both follow, the
        // group hip ends up pointing at the later one.
        for (int g = 0; g < groupCount; ++g) {
            TKZMGroup2* group = mesh.groups->GetGroup(g);
            if (!group || !Morph_NamesEqual(group->GetName(), actor->GetParameter())) continue;
            group->characterNode = actor;
            actor->SetData(group);
            break;
        }
    }
    return true;
}

// Only a missing figure block is a failure. Without a name or root line the field keeps what the
// caller had in it, still with a true result; TVX_CanInjectMorph is what turns down empty names.
bool TVX_ReadFigureNames(const TKZMCR2TreeNode& root, TVX_CR2FigureNames& names)
{
    const TKZMCR2TreeNode* figure = root.Find("figure", nullptr, false);
    if (!figure) {
        OS.WarningMessage("%s", Lang.GetText(1030));
        return false;
    }
    if (const TKZMCR2TreeNode* name = figure->Find("name", nullptr, false)) {
        names.name = name->GetParameter();
        TVX_ResolveStringResReference(names.name);
    }
    if (const TKZMCR2TreeNode* rootActor = figure->Find("root", nullptr, false)) {
        names.root = rootActor->GetParameter();
        TVX_ResolveStringResReference(names.root);
    }
    return true;
}

// Adds the dial as the first child of the body's channels. A dial of that name already there
// counts as success, so repeating the call does not add a second one.
bool TVX_AddBodyDial(TKZMCR2TreeNode& root, const std::string& morphName)
{
    if (!FindBodyActor(root.GetChild())) {
        OS.WarningMessage("%s", TVX_TextWith(1029, 1).c_str());
        OS.Message("%s", "Cannot find the body node! (2)");
        return false;
    }
    // The BODY of the channel section: a figure may have a body part named
    // "body" too, whose first-section block would otherwise be taken.
    TKZMCR2TreeNode* body = FindBodyActor(TVX_FindChannelSection(root));
    if (!body) {
        OS.Message("%s", "Cannot find the body node! (2)");
        return false;
    }
    TKZMCR2TreeNode* channels = body->Find("Channels", nullptr, false);
    if (!channels) {
        OS.Message("%s", "Cannot find the channels node!");
        return false;
    }
    if (channels->Find("valueParm", morphName.c_str(), false)) return true;
    const char* name = morphName.c_str();
    TKZMCR2TreeNode* dial = InsertFirst(channels, new TKZMCR2TreeNode("valueParm", name));
    AddDialLines(dial, name, "-10000", "10000", "0.02");
    return true;
}

// Meant to be asked before TVX_InjectMorphChannels, which makes the same test but returns false
// without a message.
bool TVX_CanInjectMorph(const std::string& morphName, const TVX_CR2FigureNames& figure)
{
    if (CanStartLine(morphName) && CanStartLine(figure.name) && CanStartLine(figure.root)) return true;
    OS.WarningMessage("The morph '%s' is not written into the character: the names on its dial lines ('%s', '%s') "
                      "must not be empty or begin with a brace",
                      morphName.c_str(), figure.name.c_str(), figure.root.c_str());
    return false;
}

// `deltas` holds three floats for each mesh vertex, in mesh order, while a channel counts vertices
// within its group. For a group whose vertex map is {7, 9} and where only mesh vertex 9 moves, the
// channel gets "indexes 1", "numbDeltas 2" and one "d" line starting with 1. Without deltas or
// groups there is nothing to write, which counts as success.
bool TVX_InjectMorphChannels(const TKZMPolyMesh& mesh, const float* deltas, const std::string& morphName,
                             const TVX_CR2FigureNames& figure)
{
    if (!CanStartLine(morphName) || !CanStartLine(figure.name) || !CanStartLine(figure.root)) return false;
    if (!deltas || !mesh.groups) return true;
    const int vertexCount = mesh.GetVertexCount();
    const char* name = morphName.c_str();
    for (int g = 0; g < mesh.groups->Count(); ++g) {
        const TKZMGroup2* group = mesh.groups->GetGroup(g);
        if (!group || !group->characterNode) continue;
        TKZMCR2TreeNode* channels = group->characterNode->Find("Channels", nullptr, false);
        if (!channels) continue;
        std::vector<int> moved;
        for (int local = 0; local < group->GetVertexMapSize(); ++local) {
            // Map entries outside the mesh are left out here, so the loop writing the "d" lines
            // can index `deltas` without testing again. A vertex in the maps of several groups is
            // written under each of them.
            const int v = group->GetVertexMap(local);
            if (v >= 0 && v < vertexCount && Moves(deltas + static_cast<size_t>(v) * 3)) moved.push_back(local);
        }
        if (moved.empty()) continue;

        // An existing channel of this name is emptied and refilled where it stands, so old lines
        // do not mix with the new deltas; otherwise a new one goes to the front.
        TKZMCR2TreeNode* channel = channels->Find("targetGeom", name, false);
        if (channel)
            channel->Empty();
        else
            channel = InsertFirst(channels, new TKZMCR2TreeNode("targetGeom", name));
        channel->SetHasBlock(true);
        AddDialLines(channel, name, "-100000", "100000", "0.0196772");
        CreateCR2Node(channel, "valueOpDeltaAdd", "");
        // The three lines after valueOpDeltaAdd are bare names, stored as commands with an empty
        // parameter. This is why the names have to pass CanStartLine.
        CreateCR2Node(channel, figure.name.c_str(), "");
        CreateCR2Node(channel, figure.root.c_str(), "");
        CreateCR2Node(channel, name, "");
        CreateCR2Node(channel, "deltaAddDelta", "1.0");
        CreateCR2Node(channel, "indexes", std::to_string(moved.size()).c_str());
        CreateCR2Node(channel, "numbDeltas", std::to_string(group->GetVertexMapSize()).c_str());
        TKZMCR2TreeNode* list = CreateCR2Node(channel, "deltas", "");
        list->SetHasBlock(true);
        std::string line;
        for (int local : moved) {
            const float* delta = deltas + static_cast<size_t>(group->GetVertexMap(local)) * 3;
            line.clear();
            KZMAppendInt(line, local);
            for (int axis = 0; axis < 3; ++axis) {
                line += ' ';
                KZMAppendFixed(line, delta[axis], 8);
            }
            CreateCR2Node(list, "d", line.c_str());
        }
    }
    return true;
}

// Brings one map line and the values belonging to that channel up to date. Only lines the material
// block already has are changed; a missing keyword is not added. False means the material has no
// such channel, and the block is then untouched.
bool ProcessMapForMaterial(const TKZMMaterial& material, const char* channelName, const char* keyword,
                           TKZMCR2TreeNode& materialNode)
{
    const TKZMMaterialChannel* channel = material.GetChannelFromName(channelName);
    if (!channel) return false;
    const bool hasMap = channel->MapInUse();
    if (TKZMCR2TreeNode* mapLine = materialNode.Find(keyword, nullptr, false)) {
        std::string map = channel->GetMapFileName();
        MakeFileNameRuntimeRelative(map);
        // The line as the file names the map (quotes and string resources
        // undone): a line that already names this map is left as it is.
        std::string named = mapLine->GetParameter();
        // The quotes go first, since blanks just inside them can only be trimmed afterwards.
        // NO_MAP becomes an empty name so that it equals a channel whose map file name is empty.
        StripQuotesFromString(named);
        DeleteLeadingAndTrailingWhiteSpace(named);
        TVX_ResolveStringResReference(named);
        if (KZMstrcmpi(named.c_str(), "NO_MAP") == 0) named.clear();
        if (named != map) {
            TVX_SetCR2Value(*mapLine, hasMap ? "\"" + map + "\"" : std::string("NO_MAP"));
            const TKZMCR2TreeNode* next = mapLine->GetNext();
            // The "0 0" line is added only when the next line is not already one, so changing the
            // map again does not pile them up.
            if (hasMap && (!next || std::string(next->GetCommand()) != "0" || std::string(next->GetParameter()) != "0"))
                mapLine->LinkNext(new TKZMCR2TreeNode("0", "0"));
        }
    }
    const std::string name = channelName;
    const float amount = channel->strength;
    if (name == "Color") {
        const float rgba[4] = {channel->color[0], channel->color[1], channel->color[2], 1.0f};
        if (TKZMCR2TreeNode* color = materialNode.Find("KdColor", nullptr, false))
            TVX_SetCR2Numbers(*color, rgba, 4,
                              KZMFixedText(rgba[0], 4) + " " + KZMFixedText(rgba[1], 4) + " " +
                                  KZMFixedText(rgba[2], 4) + " 1.0");
        // TextureColor is set to ones only while a map is in use; otherwise it keeps its values.
        const float ones[4] = {1, 1, 1, 1};
        if (hasMap)
            if (TKZMCR2TreeNode* textureColor = materialNode.Find("TextureColor", nullptr, false))
                TVX_SetCR2Numbers(*textureColor, ones, 4, "1 1 1 1");
    } else if (name == "Bump") {
        if (TKZMCR2TreeNode* strength = materialNode.Find("bumpStrength", nullptr, false))
            TVX_SetCR2Numbers(*strength, &amount, 1, KZMFixedText(amount, 8));
    } else if (name == "Transparency") {
        // Both limits get the same strength, and tMax is looked for only when tMin is present.
        if (TKZMCR2TreeNode* low = materialNode.Find("tMin", nullptr, false)) {
            TVX_SetCR2Numbers(*low, &amount, 1, KZMFixedText(amount, 8));
            if (TKZMCR2TreeNode* high = materialNode.Find("tMax", nullptr, false))
                TVX_SetCR2Numbers(*high, &amount, 1, KZMFixedText(amount, 8));
        }
    }
    return true;
}

void TVX_UpdateCR2Materials(TKZMCR2TreeNode& root, const TKZMPolyMesh& mesh)
{
    TKZMCR2TreeNode* figure = root.Find("figure", nullptr, false);
    if (!figure) return;
    for (TKZMCR2TreeNode* block = figure->GetChild(); block; block = block->GetNext()) {
        if (KZMstrcmpi(block->GetCommand(), "material") != 0) continue;
        const TKZMMaterial* match = nullptr;
        // The first material whose name matches up to the colon, ignoring case, wins. A mesh
        // without materials matches nothing, so each material block then brings the warning and
        // stays as it was.
        for (int m = 0; mesh.materials && m < mesh.materials->Count() && !match; ++m) {
            const TKZMMaterial* material = mesh.materials->Get(m);
            if (material && Morph_NamesEqual(material->GetName(), block->GetParameter())) match = material;
        }
        if (!match) {
            OS.WarningMessage("%s", TVX_TextWith(1034, block->GetParameter()).c_str());
            continue;
        }
        ProcessMapForMaterial(*match, "Color", "textureMap", *block);
        ProcessMapForMaterial(*match, "Bump", "bumpMap", *block);
        ProcessMapForMaterial(*match, "Transparency", "transparencyMap", *block);
    }
}

void TVX_SetFigureResFile(TKZMCR2TreeNode& root, const std::string& objPath)
{
    std::string path = objPath;
    MakeFileNameRuntimeRelative(path);
    // Every such line at the top level is changed, not just the first, and each keeps its own
    // style: quoted if it began with a quote, bare if not.
    for (TKZMCR2TreeNode* node = root.GetChild(); node; node = node->GetNext())
        if (KZMstrcmpi(node->GetCommand(), "figureResFile") == 0)
            TVX_SetCR2Value(*node, node->GetParameter()[0] == '"' ? "\"" + path + "\"" : path);
}

// The caller gets either a complete tree or null, and each null has already been reported to the
// user.
std::unique_ptr<TKZMCR2TreeNode> TVX_ReadCR2ForWriteBack(const std::string& source)
{
    std::unique_ptr<TKZMCR2TreeNode> root;
    try {
        root = ImportCR2Tree(source.c_str(), true);
    } catch (const KZMException& error) {
        OS.WarningMessage("%s: %s", TVX_TextWith(1021, source).c_str(), error.what());
        return nullptr;
    }
    if (!root) {
        OS.WarningMessage("%s", TVX_TextWith(1021, source).c_str());
    } else if (root->EndsInsideABlock()) {
        // Written back, it would lose everything after the cut.
        OS.WarningMessage("%s: it ends inside a block, perhaps cut short", TVX_TextWith(1021, source).c_str());
        root.reset();
    }
    return root;
}

// Asks the file system whether both paths lead to the same file, so a different spelling or a link
// is recognised too. An error, as can arise when the output does not exist yet, counts as not the
// same.
bool TVX_IsSameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(a, b, error);
    return same && !error;
}

bool TVX_WriteCR2ForWriteBack(const TKZMCR2TreeNode& root, const std::string& source, const std::string& output)
{
    // Tested before anything is written, since saving would otherwise overwrite the source.
    if (TVX_IsSameFile(source, output)) {
        OS.WarningMessage("The original character file %s cannot be replaced; please choose another name for the "
                          "new one",
                          source.c_str());
        return false;
    }
    std::string text;
    // The whole text is built in memory first; if printing fails, the save is not attempted and
    // the output file is not touched.
    if (!PrintCR2TreeKeepingLayout(text, root) || !TVX_SaveExportFile(output, text)) {
        OS.WarningMessage("%s", TVX_TextWith(1020, output).c_str());
        return false;
    }
    TVX_SayExported("CR2", output);
    TVX_CopyProductIconBeside(output);
    return true;
}
