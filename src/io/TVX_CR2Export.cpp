/*
 * Writes the morphs of a figure out, either into a character file or singly as a MOR file.
 * TVX_ExportCR2 asks the user for consent and file names and hands over to
 * InjectMorphsIntoCR2File, which reads the source character into a tree, lets the chosen steps
 * edit that tree in memory and writes it to the output last. A return before that point leaves the
 * output unwritten, though a new OBJ may already exist. Both routes take their deltas from
 * TVX_MorphDeltas. The mesh's groups may point into the tree while it lives, and GroupLinks ends
 * that.
 */
#include "io/TVX_CR2Export.h"

#include <cmath>
#include <cstring>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_CR2AutoRig.h"
#include "io/TVX_ExportFiles.h"
#include "io/TVX_MORFile.h"
#include "mesh/TKZMObjWriter.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace {

// Group links point into a tree: they go before the tree does.
class GroupLinks {
public:
    explicit GroupLinks(TVX_Mesh& mesh) : mesh(mesh) {}
    // Resets the pointer in all groups, linked or not, so that none is left pointing at a freed
    // node.
    ~GroupLinks()
    {
        for (int g = 0; mesh.groups && g < mesh.groups->Count(); ++g)
            if (TKZMGroup2* group = mesh.groups->GetGroup(g)) group->characterNode = nullptr;
    }
    // A copy would clear the links at its own end, while the tree is still in use.
    GroupLinks(const GroupLinks&) = delete;
    GroupLinks& operator=(const GroupLinks&) = delete;

private:
    TVX_Mesh& mesh;
};

// Absolute values at or below this count as zero.
constexpr float kZero = 1e-30f;

// Whether every delta of every morph is zero, and whether every strength is.
void Deformations(TVX_Mesh& mesh, bool& allDeltasZero, bool& allStrengthsZero)
{
    // Both answers hold for a mesh without morphs. Each is taken over all morphs by itself: a
    // morph with deltas but strength 0 beside one with strength 1 but no deltas makes both false.
    allDeltasZero = allStrengthsZero = true;
    for (TVX_Morph* morph : mesh.GetMorphQueue().elements) {
        if (std::fabs(morph->strength) > kZero) allStrengthsZero = false;
        // Once a non-zero delta has been found, the arrays of later morphs need not be built, but
        // their strengths still have to be looked at.
        if (!allDeltasZero) continue;
        for (float value : TVX_MorphDeltas(mesh, *morph))
            if (std::fabs(value) > kZero) {
                allDeltasZero = false;
                break;
            }
    }
}

bool EndsWithIgnoringCase(const std::string& text, const char* end)
{
    const size_t length = std::strlen(end);
    // The text must be longer than the ending, which also keeps the subtraction from wrapping; a
    // bare ".CR2" does not match.
    return text.size() > length && KZMstrcmpi(text.c_str() + text.size() - length, end) == 0;
}

// The new geometry: every welded vertex at its target's place, each polygon
// with its own vertex numbers (so the file keeps the figure's numbering).
bool WriteNewGeometry(TVX_Mesh& mesh, const std::string& path)
{
    mesh.UpdateWeldedVertexMap(mesh.resolvedVertices);
    // The earlier state is put back whether or not the file was written, so a mesh that was
    // already suspended stays so.
    const bool suspended = mesh.weldingSuspended;
    mesh.weldingSuspended = true;
    const bool written = ExportObjectFile(&mesh, path.c_str(), false, true, true);
    mesh.weldingSuspended = suspended;
    return written;
}

}  // namespace

// Spreads the deltas of a morph over a dense array, three floats a vertex, with zeros where the
// morph has none. In a mesh of 4 vertices a lone delta for vertex 2 gives 12 floats with slots 6
// to 8 filled. The walk over the deltas stays between BeginUsingMorph and EndUsingMorph.
std::vector<float> TVX_MorphDeltas(TVX_Mesh& mesh, TVX_Morph& morph)
{
    const int vertexCount = mesh.GetVertexCount();
    std::vector<float> deltas(static_cast<size_t>(vertexCount) * 3, 0.0f);
    mesh.BeginUsingMorph(&morph);
    int v = 0;
    float* delta = nullptr;
    // Vertex numbers outside the mesh are dropped, as they would write beyond the array; if a
    // vertex came twice, the later delta would stand.
    for (bool more = morph.GetFirstDelta(&v, &delta); more; more = morph.GetNextDelta(&v, &delta))
        if (v >= 0 && v < vertexCount) std::memcpy(&deltas[static_cast<size_t>(v) * 3], delta, 3 * sizeof(float));
    mesh.EndUsingMorph(&morph);
    return deltas;
}

// Adds the channels of the user's own morphs to the tree. The groups have to be linked to the
// actors and the figure's names read first; if either step fails, no morph is added and the export
// goes on without them.
void InjectMorphsIntoCR2Tree(TVX_Mesh& mesh, TKZMCR2TreeNode& root, const TVX_CR2WriteBackOptions& options)
{
    if (!TVX_LinkGroupsToActors(mesh, root)) return;
    TVX_CR2FigureNames figure;
    if (!TVX_ReadFigureNames(root, figure)) return;
    TVX_TreeGroup::Traverse(
        mesh.GetMorphTree(), 0,
        [&](TVX_TreeGroup* group, int, void*) {
            // The import's groups are read-only: what the host already has.
            if (group->IsReadOnly() || group->IsHidden()) return true;
            for (TVX_Thingy* item : group->Items().items) {
                auto* morph = dynamic_cast<TVX_Morph*>(item);
                // Items that are not morphs give null in the cast and are skipped along with
                // read-only morphs.
                if (!morph || morph->IsReadOnly()) continue;
                // The morph's present strength is not consulted here; a morph set to 0 is injected
                // like the others.
                const std::vector<float> deltas = TVX_MorphDeltas(mesh, *morph);
                const std::string name = morph->GetName();
                if (!TVX_CanInjectMorph(name, figure)) continue;
                // The dial comes first: when it cannot be added, this morph gets no channels and
                // the rest of its group is left out too.
                if (options.setupFullBodyMorphs && !TVX_AddBodyDial(root, name)) return false;
                TVX_InjectMorphChannels(mesh, deltas.data(), name, figure);
            }
            return true;
        },
        nullptr, false);
}

bool InjectMorphsIntoCR2File(const std::string& source, const std::string& output, TVX_Mesh* mesh,
                             const TVX_CR2WriteBackOptions& options, std::string& exportFolder)
{
    if (!mesh) return false;
    if (App && App->GetWorkerManager() && App->GetWorkerManager()->MapManager())
        App->GetWorkerManager()->MapManager()->UpdateAllChannelMapFileNames();
    // Read before the user is asked for an OBJ name, so an unreadable source ends the export
    // early.
    std::unique_ptr<TKZMCR2TreeNode> root = TVX_ReadCR2ForWriteBack(source);
    if (!root) return false;
    // Must stay declared after `root`: locals are destroyed in reverse order, so the links are
    // cleared while the nodes still exist, on the early returns as well.
    GroupLinks links(*mesh);
    if (options.saveNewOBJ) {
        OS.Message("%s", "Please choose a file name (and location) for the newly created OBJ file.");
        std::string objPath;
        if (!OS.ExecuteSaveFileDialog(objPath, exportFolder, "Object Files", "OBJ", "", true)) {
            OS.WarningMessage("%s", Lang.GetText(1033));
            return false;
        }
        // The writer puts a material library beside the file: neither may
        // replace the figure's own.
        auto library = [](std::string path) {
            RemoveExtensionFromFileName(path);
            return path + ".mtl";
        };
        const TVX_Object* owner = mesh->GetOwnerObject();
        // The two names can clash separately: "hip.obj" beside a figure's "hip.obz" is a different
        // geometry file, yet both lead to "hip.mtl". Without an owner object there is nothing to
        // compare with.
        if (owner && (TVX_IsSameFile(objPath, owner->OBJFileName) ||
                      TVX_IsSameFile(library(objPath), library(owner->OBJFileName)))) {
            OS.WarningMessage("The figure's own geometry file %s cannot be replaced; please choose another name for "
                              "the new one",
                              objPath.c_str());
            return false;
        }
        OS.PrintMessage("%s", TVX_TextWith(1054, objPath).c_str());
        if (!WriteNewGeometry(*mesh, objPath)) {
            // The OBJ writer named its own files; the character is not written either.
            OS.WarningMessage("The CR2 file %s was not exported", output.c_str());
            return false;
        }
        // Comes after the geometry has been written, so the character is not pointed at an OBJ
        // that failed.
        TVX_SetFigureResFile(*root, objPath);
    }
    if (options.exportMorphs) InjectMorphsIntoCR2Tree(*mesh, *root, options);
    if (options.autoRig) AutoRigCR2File(*mesh, *root);
    // Runs whatever the options say, unlike the steps above.
    TVX_UpdateCR2Materials(*root, *mesh);
    return TVX_WriteCR2ForWriteBack(*root, source, output);
}

// Leads the user through the export; a No or a cancelled dialog ends it with false before the
// character is written.
bool TVX_ExportCR2(TVX_Object* object, const TVX_CR2WriteBackOptions& options, std::string& exportFolder)
{
    const std::string autoRig = Lang.GetText(581), newOBJ = Lang.GetText(583);
    if (options.autoRig && !options.saveNewOBJ &&
        !OS.MessageYesNo("%s", TVX_TextWith(1162, {autoRig, newOBJ, newOBJ}).c_str()))
        return false;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (mesh) {
        bool allDeltasZero = true, allStrengthsZero = true;
        Deformations(*mesh, allDeltasZero, allStrengthsZero);
        // The new OBJ is written from the current positions rather than the base ones, so active
        // morphs can become part of its shape; hence the question.
        if (options.saveNewOBJ && !allDeltasZero && !allStrengthsZero && !OS.MessageYesNo("%s", Lang.GetText(1164)))
            return false;
        // With all deltas or all strengths zero no morph changes the shape, so the boxes may well
        // be unchanged and leave the rigging nothing to follow.
        if (options.autoRig && (allDeltasZero || allStrengthsZero) &&
            !OS.MessageYesNo("%s", TVX_TextWith(1163, autoRig).c_str()))
            return false;
    }
    if (!object) {
        TVX_Application::WarningNoCurrentObject(true);
        return false;
    }
    std::string proposed;
    GetShortNameFromFileName(proposed, object->GetName(), true);
    std::string output;
    if (!OS.ExecuteSaveFileDialog(output, exportFolder, TVX_TextWith(631, "CR2").c_str(), "CR2", proposed.c_str(),
                                  true))
        return false;
    // The character the object was imported from (plain or compressed).
    std::string source = object->FileName;
    // The extension is tested before the file is looked for, so a figure that came from another
    // kind of file goes straight to the open dialog. Without an App the name is simply tested for
    // existence as it stands.
    bool found = EndsWithIgnoringCase(source, ".CR2") || EndsWithIgnoringCase(source, ".CRZ");
    if (found) found = App ? App->LocateFile(source, true, nullptr) : TOS::FileExists(source.c_str());
    if (!found) {
        OS.Message("%s", Lang.GetText(1048));
        if (!OS.ExecuteOpenFileDialog(source, exportFolder, "CR2 Files", "CR2", "", true)) return false;
    }
    OS.PrintMessage("%s", TVX_TextWith(1049, output).c_str());
    OS.PrintMessage("%s", TVX_TextWith(1050, source).c_str());
    return InjectMorphsIntoCR2File(source, output, mesh, options, exportFolder);
}

// Writes the current morph alone, passing on both the given channel name and the morph's own name;
// no character tree takes part.
bool ExportMORFile(TVX_Mesh* mesh, const std::string& fileName, const std::string& channelName, bool hidden)
{
    if (!mesh) {
        TVX_Application::WarningNoCurrentObject(true);
        return false;
    }
    TVX_Morph* morph = mesh->GetCurrentMorph();
    if (!morph) {
        TVX_Application::WarningNoCurrentMorph(true);
        return false;
    }
    const std::vector<float> deltas = TVX_MorphDeltas(*mesh, *morph);
    return TVX_WriteMORFile(fileName, *mesh, deltas.data(), channelName, morph->GetName(), hidden);
}
