#pragma once
// TVX_MapManager: the manager of the scene's image maps (fifteenth of the
// hub's managers). It owns the map tree ("Image Maps"), whose items are the
// project's map sources, and the paint-layer group ("Image Map Layers"),
// whose layers every map shares. It creates maps and the bindings that tie a
// mesh to a map, binds maps to material channels, decides which bindings the
// current paint brush paints in a viewport, rebuilds every map's UV overdraw
// buffer when the relation between meshes, UVs, materials, bindings and maps
// may have changed (TVX_MapManager_Overdraw.cpp) and keeps the stored map
// file names up to date.
//
// Chain from a polygon to its pixels, all by id: a material channel names a
// binding (TKZMMaterialMap, held in the mesh's binding list), the binding
// names a map source. A mesh holds at most one binding per map source.
//
// Objects and their meshes come from the object manager, the current
// viewport from the viewport manager, the paint-channel switches from the
// tool manager (TVX_ManagerServices.h); without them those parts are skipped.
//
// Threads: the GUI thread; the bleed spreads its rows over the worker pool.

#include <cstdint>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMList.h"

class TKZMMaterial;
class TKZMMaterialChannel;
class TKZMMaterialMap;
class TKZMMaterialMapSource;
class TKZMPolyMesh;
class TVX_MapLayer;
class TVX_MapLayerGroup;
class TVX_TopTreeGroup;
class TVX_Viewport;

// The drawing of overdraw buffers that a rebuild left for later
// (TVX_MapManager::OnMeshMapTopologyChanged with `deferred`): jobs that each
// draw a band of rows of one buffer, then copies of buffers drawn alike.
// Until it is finished the buffers it draws hold 0 and must not be read,
// paged out or resized. RunNextJob may be called on any threads at once
// (each job runs once); Finish, on the thread that made it after every
// RunNextJob call has returned, runs the jobs nobody took on the worker
// pool and makes the copies. The destructor finishes it.
class TVX_PendingOverdraw {
public:
    TVX_PendingOverdraw();
    ~TVX_PendingOverdraw();
    TVX_PendingOverdraw(const TVX_PendingOverdraw&) = delete;
    TVX_PendingOverdraw& operator=(const TVX_PendingOverdraw&) = delete;
    // Runs one job not yet taken; false when none is left.
    bool RunNextJob();
    void Finish();

    struct State;                  // the rebuild's, opaque elsewhere
    std::unique_ptr<State> state;  // owned
};

class TVX_MapManager : public virtual TVX_Manager, public TVX_HighlightTrees {
public:
    // Creates both trees and makes them the mesh code's map trees.
    TVX_MapManager();
    // Deletes both trees (their maps and layers with them).
    ~TVX_MapManager() override;

    TVX_TopTreeGroup* GetMapTree() const { return MapTree.get(); }
    TVX_MapLayerGroup* GetMapLayerGroup() const { return MapLayerGroup.get(); }
    // The map tree, then the map-layer group.
    void GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) override;

    // --- Project level ---
    // Deletes every map and folder of the map tree, then CleanMapBindings.
    void DeleteAllMaps();
    // Every object's mesh drops bindings without map source or user.
    void CleanMapBindings();
    // Every map source of the map tree in tree order (the caller owns the list, not the maps).
    KZMList<TKZMMaterialMapSource*> GetMapList();
    // The map source at that place of the root list; null otherwise.
    TKZMMaterialMapSource* GetMapSourceFromIndex(int index);
    void ResolveMapLayers();
    // The first layer of the group's root list marked as base; null when none.
    TVX_MapLayer* GetBaseMapLayer();
    // Every bound channel's file name (and its map's) becomes the folder of
    // the map's file name followed by the map's name; unbound ones empty.
    void UpdateAllChannelMapFileNames();
    // Whether the user is to be asked for a paint layer (text 1643, "At least
    // one layer is required for using alpha channels in texture maps..."):
    // only while there is no paint layer and a map has an alpha channel that
    // is not opaque throughout. A map without alpha, painted or not, keeps its
    // picture as its only image and needs no layer.
    static bool MapNeedsAPaintLayerForAlpha(TKZMMaterialMapSource* map);
    bool IsAPaintLayerNeededForAlpha();

    // --- Maps and bindings ---
    // A white map of the default size named text 1065, appended to the map
    // tree; without `blank` a map of no pixels yet, for a caller that gives
    // it its pixels next (a file's: a blank would be cleared only to be
    // thrown away).
    TKZMMaterialMapSource* CreateMapSource(bool blank = true);
    // The map of that name and size filled with its default colour, alone
    // highlighted, paged out; null (after an error box) for a name in use or
    // with an extension that is no image type.
    TKZMMaterialMapSource* CreateNewImageMap(const char* name, int width, int height);
    // A new binding of the mesh naming `source` (a new map when null); null without a mesh.
    TKZMMaterialMap* CreateNewMap(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source);
    // The mesh's binding of `source`; with `create` one is made when missing.
    TKZMMaterialMap* GetMapFromSource(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source, bool create);
    // The material's channel of that name is bound to `source` (through the
    // mesh's binding); a missing channel or binding raises an error.
    void AssignMapToMaterialChannel(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source, TKZMMaterial* material,
                                    const char* channelName);

    // --- Painting relevance ---
    bool IsMapBindingRelevantToPainting(TKZMMaterialMap* binding, TKZMPolyMesh* mesh, TVX_Viewport* viewport);
    void UpdateAllMapBindingRelevantFlags(TVX_Viewport* viewport);
    // The material's channel named (ignoring case) as the one the viewport shows.
    TKZMMaterialChannel* GetActiveChannelFromMaterial(TVX_Viewport* viewport, TKZMMaterial* material);

    // --- Notifications ---
    void OnWholeMapChanged(TKZMMaterialMapSource* source);
    void OnMapLayerChanged();
    // Rebuilds every map's overdraw buffer (TVX_MapManager_Overdraw.cpp).
    void OnMapTopologyChanged();
    // The same rebuild after a change to the map bindings of `mesh` alone
    // (maps made for it, bound to or taken from its channels; `before`: the
    // maps its bindings showed before the change), everything else as the
    // latest rebuild left it: the buffers of the maps that no binding of
    // `mesh` shows, before or after, and that were drawn at their map's size
    // by the latest full rebuild keep their bytes instead of being drawn
    // again, which gives them the same bytes. Any other case (no full rebuild
    // yet, or its buffers left empty) is the full rebuild. GUI thread only.
    // With `deferred`, the drawing of the buffers is left in *deferred (when
    // there is any to do; the caller finishes it before any buffer is read),
    // so that it can run beside other work of the worker pool.
    void OnMeshMapTopologyChanged(const TKZMPolyMesh* mesh, const std::vector<const TKZMMaterialMapSource*>& before,
                                  std::unique_ptr<TVX_PendingOverdraw>* deferred = nullptr);

    // --- Taking a map out and putting it back (undo of a map's creation) ---
    // Removes `source` from the group of the map tree that lists it (without
    // deleting it), telling where it was; false when no group lists it.
    bool TakeMapOutOfTree(TKZMMaterialMapSource* source, uint32_t& groupID, int32_t& position);
    // Lists `source` again at that place (the root's end when the group is gone).
    void PutMapBackInTree(TKZMMaterialMapSource* source, uint32_t groupID, int32_t position);

    // --- Commands on the highlighted maps (TVX_MapManager_Commands.cpp) ---
    // Each edits the map's image of the current paint layer (its own image
    // while there are no paint layers), with map-edit undo, and warns with
    // text 1541 when no map was edited. The file commands on the highlighted
    // maps are the import/export manager's.
    void ConvertImageMapsToGreyscale();
    void InvertImageMaps();
    // Stretches the colours of the texels whose mask is not 0 to 0..255.
    void NormalizeImageMaps();
    // Fills with the secondary brush colour (with Alt held: also creating the
    // current layer's image, mask opaque; else mask transparent).
    void ClearImageMaps();
    // False when no map is highlighted.
    bool ResizeImageMaps(int width, int height);
    // After the question (and the transparency question); cannot be undone.
    void DeleteImageMaps();
    // Each highlighted map through the import/export manager's export (with
    // the busy cursor), or its current layer's image; warning 1541 and 1009
    // when none is highlighted.
    void ExportImageMap();
    void ExportMapFromCurrentLayer();
    // One open dialog (in ImportPath, which follows the choice); the file
    // goes into the current layer of every highlighted map.
    void ImportMapIntoCurrentLayer();
    void CopyImageMap();
    void PasteImageMap();
    void PasteNewImageMap();
    // A map from the map list dropped at window pixel (x, y): queues 13007
    // to bind it to the active channel of the material under the pointer.
    bool DragAndDropImageMapIntoMainWindow(TKZMMaterialMapSource* source, int x, int y);
    // The highlighted map sources in tree order.
    std::vector<TKZMMaterialMapSource*> GetHighlightedMaps();
    // The image a command edits: the map's data of the current paint layer
    // (made when `create`), or the map itself without paint layers.
    TKZMMaterialMapSource* GetEditTarget(TKZMMaterialMapSource* map, bool create);

private:
    // The rebuild, making again only the buffers of the maps listed in
    // `only` (every map's when it is null).
    void RebuildMapTopology(const std::vector<const TKZMMaterialMapSource*>* only,
                            std::unique_ptr<TVX_PendingOverdraw>* deferred = nullptr);
    // The latest full rebuild drew the buffers (they were not left at 0).
    bool overdrawBuffersCurrent = false;

    // Both exports of the highlighted maps (warning 1541 and 1009 without one).
    void ExportHighlightedMaps(bool currentLayer);
    int EditHighlightedMaps(const std::function<void(TKZMMaterialMapSource* map, TKZMMaterialMapSource* target)>& edit);

    std::unique_ptr<TVX_MapLayerGroup> MapLayerGroup;  // "Image Map Layers"
    std::unique_ptr<TVX_TopTreeGroup> MapTree;         // "Image Maps"
};

// The two switches of the overdraw rebuild (both true at start).
void SetDoTestForPaintingOverlap(bool on);
void SetDoCreateOverdrawBuffers(bool on);
bool GetDoTestForPaintingOverlap();
bool GetDoCreateOverdrawBuffers();
// Tests only: with `on` the overdraw buffers are drawn by the basic walk,
// every UV triangle whole, one after the other on the calling thread: the
// bytes the banded walk must give on any pool size.
void SetOverdrawBasicWalk(bool on);

// The name of the custom property that marks a map whose bindings were drawn
// in the latest overdraw rebuild.
inline constexpr const char* TVX_OverdrawMapRenderedProperty = "OVERDRAW_MAP_RENDERED";

// Spreads colours outward from covered texels (overdraw byte 255) into
// uncovered ones, in place: an uncovered texel takes the RGB (when `rgb`) and
// alpha (when `alpha`) of the nearest covered texel in the square of half-size
// round(outerRadius) around it, nearest by squared whole-texel distance, the
// first in row-then-column order among equals, when that distance exceeds
// innerRadius squared. All three images are width x height in the same row
// order. Rows go to the worker pool interleaved. Returns true.
bool BleedRGBMapBasedOnOverdrawBuffer(const unsigned char* overdraw, unsigned char* rgb, unsigned char* alpha,
                                      int width, int height, float innerRadius, float outerRadius, bool);
// An image BleedRGBMapsBasedOnOverdrawBuffer bleeds: its RGB and alpha, each
// optional.
struct TVX_BleedImage {
    unsigned char* rgb = nullptr;
    unsigned char* alpha = nullptr;
};
// Bleeds every image of `images` (apart from one another) as
// BleedRGBMapBasedOnOverdrawBuffer would one by one with the same buffer,
// searching for each uncovered texel's nearest covered one only once.
bool BleedRGBMapsBasedOnOverdrawBuffer(const unsigned char* overdraw, const std::vector<TVX_BleedImage>& images,
                                       int width, int height, float innerRadius, float outerRadius);
