/*
 * Keeps the data of undo steps as a doubly linked chain of records, each owning one payload such
 * as painted blocks, value arrays, morph blocks or image copies. Records and paint entries refer
 * to objects and map sources by ID, so IsStillValid can look up whether these still exist.
 * Payloads estimate their own size, which RefreshSize stores on the record. Painted pixels and
 * value arrays can be moved to the virtual memory pager, and a value array must be popped before
 * its values are read again.
 */
#include "app/undo/TVX_Undo.h"

#include <algorithm>
#include <cstring>

#include "app/TVX_Application.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_LayerBinding.h"
#include "render/raster/TVX_Layer.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Bytes of an image map whether its pixels are in memory or with the pager.
int64_t ImageBytes(const TKZMImageMap& map) { return static_cast<int64_t>(map.GetByteCount()); }

// A map source with its mask and layer images.
int64_t MapSourceBytes(TKZMMaterialMapSource* map)
{
    // A null source counts as 0 bytes, so the payloads can pass their pointers without testing
    // them.
    if (!map) return 0;
    KZMList<TKZMImageMap*> images;
    map->GetListOfAllAccessoryImageMaps(images);
    int64_t total = 0;
    for (TKZMImageMap* image : images.items)
        if (image) total += ImageBytes(*image);
    return total;
}

// Tells the kinds whose record is of use only while its object exists. A new kind that works on an
// object has to be added here, or IsStillValid will accept it after the object is gone.
bool NeedsLiveObject(int32_t kind)
{
    switch (kind) {
    case TVX_Undo_Selection:
    case TVX_Undo_Morph:
    case TVX_Undo_Transform:
    case TVX_Undo_MapAssignments:
    case TVX_Undo_LayerAssignments:
    case TVX_Undo_MaterialAssignments:
    case TVX_Undo_MaterialStates:
    case TVX_Undo_GroupAssignments:
    case TVX_Undo_GroupStates:
        return true;
    default:
        return false;
    }
}

}  // namespace

// --- Paint record -------------------------------------------------------------

void TVX_Undo_Node_Paint_SparceBlock::PushToPager()
{
    colour.PushPixelsToVirtualMemory();
    mask.PushPixelsToVirtualMemory();
}

// Finds the entry by the source's ID and, with create, adds one when there is none, so a source
// has one entry per record. The layer ID is taken at creation and not updated by later calls. The
// record owns the entry, whose address stays the same when more are added; the result is null for
// a null source or when nothing is found and create is false.
TVX_Undo_Node_Paint_Map* TVX_Undo_Node_Paint::GetMapNode(TKZMMaterialMapSource* source, bool create)
{
    if (!source) return nullptr;
    for (auto& entry : maps)
        if (entry->mapSourceID == source->GetID()) return entry.get();
    if (!create) return nullptr;
    auto entry = std::make_unique<TVX_Undo_Node_Paint_Map>();
    entry->mapSourceID = source->GetID();
    entry->layerID = source->GetCurrentLayerDataID();
    maps.push_back(std::move(entry));
    return maps.back().get();
}

size_t TVX_Undo_Node_Paint::GetApproximateSize() const
{
    int64_t total = 0;
    for (const auto& entry : maps)
        for (const auto& block : entry->blocks) total += ImageBytes(block->colour) + ImageBytes(block->mask);
    // The total is also stored in the size member, even though the method is const.
    size = total;
    return static_cast<size_t>(total);
}

// --- Value arrays ---------------------------------------------------------------

TVX_LayerUndoNode::TVX_LayerUndoNode(int32_t count) : count(count < 0 ? 0 : count)
{
    // The parameter hides the member of the same name, so this-> is needed to reach the clamped
    // count. A count of zero or less allocates nothing.
    if (this->count > 0) values = static_cast<int32_t*>(KZMalloc(static_cast<unsigned long>(this->count) * 4));
}

TVX_LayerUndoNode::~TVX_LayerUndoNode()
{
    KZMfree(values);
    KZMVirtualMemory_Delete(pagerID);
}

void TVX_LayerUndoNode::PushDataToVirtualMemory()
{
    // A pagerID other than 0 means the pager already has the data, so a second push does nothing.
    if (pagerID != 0 || !values) return;
    KZMVirtualMemory_Push(values, static_cast<uint64_t>(count) * 4, pagerID, 1);
}

bool TVX_LayerUndoNode::PopDataFromVirtualMemory()
{
    // Without a pager ID the values must still be in memory; an array of no entries counts as a
    // success although its pointer is null.
    if (pagerID == 0) return values != nullptr || count == 0;
    uint64_t bytes = 0;
    KZMVirtualMemory_Pop(values, bytes, pagerID);
    return values != nullptr;
}

// --- Other payloads ---------------------------------------------------------------

TVX_LayerStateUndoNode::TVX_LayerStateUndoNode()
{
    // The list holds kCount layers from the start, so each layer index of the manager has its
    // place.
    for (int i = 0; i < TVX_LayerManager::kCount; ++i) layers.push_back(std::make_unique<TVX_Layer>());
}
TVX_LayerStateUndoNode::~TVX_LayerStateUndoNode() = default;

TVX_MaterialStateUndoNode::~TVX_MaterialStateUndoNode() = default;

TVX_PaintLayersUndoNode::TVX_PaintLayersUndoNode() = default;
TVX_PaintLayersUndoNode::~TVX_PaintLayersUndoNode() = default;
size_t TVX_PaintLayersUndoNode::GetApproximateSize() const
{
    int64_t total = 0;
    for (const KeptLayer& layer : kept)
        for (const KeptImage& image : layer.images) total += MapSourceBytes(image.image.get());
    for (const Picture& picture : pictures) total += MapSourceBytes(picture.copy.get());
    return static_cast<size_t>(total);
}

TVX_MorphPatchUndoNode::TVX_MorphPatchUndoNode(uint32_t morphID, int vertexCount)
    : morphID(morphID), vertexCount(std::max(vertexCount, 0))
{
    // Both divisions round up, so a partly filled block or word still gets its place: 130 blocks
    // need (130 + 63) / 64 = 3 words of flags.
    const size_t blocks = (static_cast<size_t>(this->vertexCount) + kBlock - 1) / kBlock;
    kept.assign((blocks + 63) / 64, 0);
}

size_t TVX_MorphPatchUndoNode::GetApproximateSize() const
{
    return values.size() * sizeof(float) + keptBlocks.size() * sizeof(int32_t) + kept.size() * sizeof(uint64_t);
}

// Saves the present deltas of every block that an entry touches, so it must run before those
// deltas are changed. A block is copied once only; later calls for the same block keep the first
// copy, which holds the oldest values.
void TVX_MorphPatchUndoNode::Keep(const float* deltas, const TVX_AffectedEntry* entries, int count)
{
    if (!deltas) return;
    constexpr size_t kBlockFloats = 3 * kBlock;
    for (int i = 0; i < count; ++i) {
        const int v = entries[i].index;
        if (v < 0 || v >= vertexCount) continue;
        const int block = v / kBlock;
        // One bit per block marks what is already kept: block 70 is bit 6 of word 1.
        uint64_t& word = kept[static_cast<size_t>(block) / 64];
        const uint64_t bit = uint64_t{1} << (block % 64);
        if (word & bit) continue;
        word |= bit;
        keptBlocks.push_back(block);
        // The morph's last block may be short: its missing vertices stay zero here and are never swapped.
        const size_t first = static_cast<size_t>(block) * kBlock;
        // The source is read only as far as the morph reaches, and the rest is filled with zeros.
        // Each kept block thus takes exactly kBlockFloats values, which lets Swap find the k-th
        // one at k * kBlockFloats.
        const size_t floats = 3 * std::min<size_t>(kBlock, static_cast<size_t>(vertexCount) - first);
        values.insert(values.end(), deltas + 3 * first, deltas + 3 * first + floats);
        values.resize(values.size() + kBlockFloats - floats, 0.0f);
    }
}

// Exchanges the kept blocks with the morph's current ones, so the same call serves undo and redo,
// and calling it twice restores both sides. A morph whose vertex count has changed is refused
// before anything is touched.
bool TVX_MorphPatchUndoNode::Swap(float* deltas, int count)
{
    if (count != vertexCount || (!deltas && !keptBlocks.empty())) return false;
    constexpr size_t kBlockFloats = 3 * kBlock;
    for (size_t k = 0; k < keptBlocks.size(); ++k) {
        const size_t first = static_cast<size_t>(keptBlocks[k]) * kBlock;
        const size_t floats = 3 * std::min<size_t>(kBlock, static_cast<size_t>(vertexCount) - first);
        std::swap_ranges(deltas + 3 * first, deltas + 3 * first + floats, values.begin() + static_cast<ptrdiff_t>(k * kBlockFloats));
    }
    return true;
}

TVX_MapEditUndoNode::TVX_MapEditUndoNode() = default;
TVX_MapEditUndoNode::~TVX_MapEditUndoNode() = default;
size_t TVX_MapEditUndoNode::GetApproximateSize() const
{
    return copy ? static_cast<size_t>(ImageBytes(*copy) + ImageBytes(copy->GetAlphaMask())) : 0;
}

TVX_MapRemovalUndoNode::TVX_MapRemovalUndoNode() = default;
TVX_MapRemovalUndoNode::~TVX_MapRemovalUndoNode() = default;
size_t TVX_MapRemovalUndoNode::GetApproximateSize() const { return static_cast<size_t>(MapSourceBytes(map.get())); }

void TVX_CopyImageExactly(TKZMImageMap& to, TKZMImageMap& from)
{
    // An empty source makes the target empty as well, instead of going through Copy.
    if (from.GetWidth() == 0 || from.GetHeight() == 0) {
        to.SetDimensions(0, 0, 1);
        return;
    }
    to.Copy(&from);
}

// --- The record ---------------------------------------------------------------------

TVX_Undo_Node::TVX_Undo_Node()
{
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(rotation, identity, sizeof rotation);
    // The group number is taken when the record is made, so records created while the
    // application's number stands share it; without an application it is 0.
    actionGroup = App ? App->UndoActionGroup : 0;
}

TVX_Undo_Node::~TVX_Undo_Node()
{
    // The record owns its payload but does not leave the chain here: call Unlink before deleting
    // it, or its neighbours will point to freed memory.
    delete payload;
    payload = nullptr;
}

// Joins the two neighbours: in A, B, C, unlinking B makes A and C adjacent. The record's own
// pointers stay as they were, and whoever holds the head of the chain must move it when the first
// record goes.
void TVX_Undo_Node::Unlink()
{
    if (previous) previous->next = next;
    if (next) next->previous = previous;
}

// Can be called on any record of the chain, since it walks to the end first. Only the one record
// is added: its next pointer is cleared, so anything linked behind it is cut off.
void TVX_Undo_Node::AddToEnd(TVX_Undo_Node* record)
{
    if (!record) return;
    TVX_Undo_Node* last = GetLast();
    last->next = record;
    record->previous = last;
    record->next = nullptr;
}

TVX_Undo_Node* TVX_Undo_Node::GetLast()
{
    TVX_Undo_Node* last = this;
    while (last->next) last = last->next;
    return last;
}

// This check can change the record: for paint it removes the entries whose map source is gone.
// With three entries and one source missing, two remain and the record is valid; with none left it
// is not. Kinds tied to neither an object nor paint always pass.
bool TVX_Undo_Node::IsStillValid()
{
    if (NeedsLiveObject(kind)) return object != 0 && GetThingyFromID<TVX_Thingy>(object) != nullptr;
    if (kind != TVX_Undo_Paint) return true;
    auto* paint = dynamic_cast<TVX_Undo_Node_Paint*>(payload);
    if (!paint) return true;
    auto& maps = paint->maps;
    maps.erase(std::remove_if(maps.begin(), maps.end(),
                              [](const std::unique_ptr<TVX_Undo_Node_Paint_Map>& entry) {
                                  return GetThingyFromID<TKZMMaterialMapSource>(entry->mapSourceID) == nullptr;
                              }),
               maps.end());
    return !maps.empty();
}

// The stored size does not follow the payload by itself; call this again after the payload has
// grown or shrunk.
int64_t TVX_Undo_Node::RefreshSize()
{
    size = payload ? static_cast<int64_t>(payload->GetApproximateSize()) : 0;
    return size;
}

void TVX_Undo_Node::SetMessage(const char* text)
{
    if (!text) text = "";
    // One byte is kept back for the terminator, so longer text is cut to fit the array; null is
    // stored as empty text.
    const size_t length = std::min(std::strlen(text), sizeof message - 1);
    std::memcpy(message, text, length);
    message[length] = '\0';
}
