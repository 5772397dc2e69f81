/*
 * Maps a blend id to its list texts and to the function that paints it. A constant table indexed
 * by id decides which ids may reach the two hooks, so dispatch asks the table first and the hook
 * second, and refuses the triangle when either has nothing for it. The list callback adds the
 * brush's lowest id to a list position and reads the same table. The stroke's cache of shared
 * entries is filled under a mutex and read through an atomic pointer.
 */
#include "paint/TVX_BlendDispatch.h"

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_Parameter.h"

KZMHook<TVX_BlendMember(int blend)> TVX_BlendMemberHook{"paint/TVX_BlendMemberHook"};
KZMHook<bool(int blend)> TVX_BlendKeepsTexelsHook{"paint/TVX_BlendKeepsTexelsHook"};

namespace blend_dispatch {

// One row of the "Type" list. A label or hint is a language text (number >
// 0) or a literal; neither gives an empty hint and the label "ERROR".
struct BlendType {
    int labelText;
    const char* label;
    int hintText;
    const char* hint;
    bool member;  // the table names a member for the id
};

// Ids 0..45 in order.
constexpr BlendType kTypes[TVX_BLEND_TYPE_COUNT] = {
    {1275, nullptr, 0, nullptr, true},                                          // 0 Replace
    {0, nullptr, 0, nullptr, false},                                            // 1
    {1276, nullptr, 558, nullptr, true},                                        // 2 Blur
    {1277, nullptr, 559, nullptr, true},                                        // 3 Smudge
    {0, "Pixel Blur", 0, "Pixel Blur", true},                                   // 4
    {0, nullptr, 0, nullptr, false},                                            // 5
    {0, nullptr, 0, nullptr, false},                                            // 6
    {0, "Colorize", 0, "Colorize", true},                                       // 7
    {1278, nullptr, 560, nullptr, true},                                        // 8 Multiply
    {0, "Overlay", 0, "Overlay", true},                                         // 9
    {0, "Screen", 0, "Screen", true},                                           // 10
    {0, "RGB Up-Down", 0, "RGB Up-Down", true},                                 // 11
    {1281, nullptr, 570, nullptr, true},                                        // 12 Saturation Up-Down
    {1283, nullptr, 75, nullptr, true},                                         // 13 Hue Up-Down
    {1285, nullptr, 87, nullptr, true},                                         // 14 Saturation To Target
    {1287, nullptr, 89, nullptr, true},                                         // 15 Hue To Target
    {0, "Tone Drift", 0, "Tone Drift", true},                                   // 16
    {0, nullptr, 0, nullptr, false},                                            // 17
    {0, "RGB Up-Down", 0, "RGB Up-Down", true},                                 // 18 (RGB down)
    {1282, nullptr, 67, nullptr, true},                                         // 19 Saturation Down
    {1284, nullptr, 76, nullptr, true},                                         // 20 Hue Down
    {0, nullptr, 0, nullptr, false},                                            // 21
    {1279, nullptr, 561, nullptr, true},                                        // 22 Lightness Up-Down
    {0, "Lighten-Darken Only", 0, "Lighten-Darken Only", true},                 // 23
    {1286, nullptr, 88, nullptr, true},                                         // 24 Lightness To Target
    {0, "Dodge-Burn", 0, "Dodge-Burn", true},                                   // 25
    {0, "Contrast Up-Down", 0, "Contrast Up-Down", true},                       // 26
    {0, "Natural Contrast Up-Down", 0, "Natural Contrast Up-Down", true},       // 27
    {0, "Highlight-Shade", 0, "Highlight-Shade", true},                         // 28
    {0, "Neutralize", 0, "Neutralize", true},                                   // 29
    {0, "Highlight Remover", 0, "Highlight Remover", true},                     // 30
    {0, nullptr, 0, nullptr, false},                                            // 31
    {1280, nullptr, 569, nullptr, true},                                        // 32 Darken
    {0, "Darken Only", 0, "Darken Only", true},                                 // 33
    {0, "Burn", 0, "Burn", true},                                               // 34
    {0, nullptr, 0, nullptr, true},                                             // 35 (contrast down)
    {0, nullptr, 0, nullptr, true},                                             // 36 (natural contrast down)
    {0, nullptr, 0, nullptr, true},                                             // 37 (shade)
    {0, nullptr, 0, nullptr, false},                                            // 38
    {1288, nullptr, 90, nullptr, true},                                         // 39 Noise
    {0, "Despeckle", 0, "Despeckle", true},                                     // 40
    {0, "EdgeEnhance", 0, "EdgeEnhance", true},                                 // 41
    {0, "Emboss", 0, "Emboss", true},                                           // 42
    {0, nullptr, 0, nullptr, false},                                            // 43
    {411, nullptr, 412, nullptr, true},                                         // 44 Clone Brush
    {0, nullptr, 0, nullptr, true},                                             // 45 (erase)
};

bool InRange(int blend) { return blend >= 0 && blend < TVX_BLEND_TYPE_COUNT; }

// A number above 0 wins over the literal. The null test is needed because a std::string can't be
// built from a null pointer.
std::string Text(int number, const char* literal)
{
    if (number > 0) return Lang.GetText(number);
    return literal ? literal : "";
}

TVX_PixelLockTable lockTable;

}  // namespace blend_dispatch

// The address of a static object is a constant, so the pointer is already set when the static
// initializers of other files run.
TVX_PixelLockTable* paintAtomicHashTable = &blend_dispatch::lockTable;

bool TVX_DispatchBlendTriangle(int blend, const TVX_RasterizeOptions& options, const TVX_BlendContext& context)
{
    // Separators and ids outside the table stop here, so the hook is asked only about ids flagged
    // as members.
    if (!TVX_BlendTypeHasMember(blend)) return false;
    const TVX_BlendMember member = TVX_BlendMemberHook(blend);
    return member ? member(options, context) : false;
}

bool TVX_BlendTypeKeepsTexelsWithoutAlpha(int blend)
{
    return TVX_BlendTypeHasMember(blend) && TVX_BlendKeepsTexelsHook(blend);
}

bool TVX_BlendTypeHasMember(int blend)
{
    // The range test must stay on the left: it keeps -1 or 46 from being used as an index.
    return blend_dispatch::InRange(blend) && blend_dispatch::kTypes[blend].member;
}

// Tries the last entry without the lock, then searches and, if need be, builds under it. `matches`
// can therefore run on several threads at once and must not change the entry.
const TVX_BlendStrokeTables::Entry* TVX_BlendStrokeTables::Find(const std::function<bool(const Entry&)>& matches,
                                                                const std::function<std::unique_ptr<Entry>()>& build) const
{
    // Every call of a stroke asks for the same entry: it is found without the lock.
    if (const Entry* entry = latest.load(std::memory_order_acquire); entry && matches(*entry)) return entry;
    // Held through the build too, so threads that want the same entry wait instead of building it
    // twice. The mutex isn't recursive: neither callback may call Find on these tables.
    std::lock_guard lock(building);
    // Searched again under the lock, since another thread may have added the entry while this one
    // waited.
    for (const std::unique_ptr<Entry>& entry : entries)
        if (matches(*entry)) {
            latest.store(entry.get(), std::memory_order_release);
            return entry.get();
        }
    std::unique_ptr<Entry> made = build();
    // A failed build isn't remembered, so the next call without a match builds again.
    if (!made) return nullptr;
    // The vector holds pointers, so its growth doesn't move the entries and addresses handed out
    // earlier stay valid.
    entries.push_back(std::move(made));
    // Release pairs with the acquire load above: a thread that sees this pointer also sees the
    // finished contents of the entry.
    latest.store(entries.back().get(), std::memory_order_release);
    return entries.back().get();
}

std::string TVX_BlendTypeLabel(int blend)
{
    using namespace blend_dispatch;
    // Id 45 lies inside the table and has a member, but is cut off here.
    if (!InRange(blend) || blend > 44) return "ERROR";
    const BlendType& type = kTypes[blend];
    // Ids 35 to 37 have members but no label, so they end here like the separators.
    if (type.labelText == 0 && !type.label) return "ERROR";
    return Text(type.labelText, type.label);
}

std::string TVX_BlendTypeHint(int blend)
{
    using namespace blend_dispatch;
    if (!InRange(blend)) return "";
    return Text(kTypes[blend].hintText, kTypes[blend].hint);
}

// Positions count from the brush's lowest id. With a range of 8 to 12, command 4 answers 5, index
// 2 stands for id 10 ("Screen"), and a stored id 10 is reported as index 2. Separators within the
// range take up positions too.
bool TVX_BlendType_ListFunc(KZMEvent* event)
{
    if (!event) return false;
    // A null parameter, a parameter with a null owner and an owner of another class all leave
    // brush null.
    auto* parameter = GetThingyFromID<TVX_Parameter>(event->GetOwnerID());
    auto* brush = parameter ? dynamic_cast<TVX_PaintBrush_BaseV3*>(parameter->owner) : nullptr;
    if (!brush) return false;
    const int min = brush->GetMinBlendType(), max = brush->GetMaxBlendType();
    switch (event->GetCommand()) {
    case 4: event->intParams[0] = max - min + 1; return true;
    case 0: event->AssignStringParameter(TVX_BlendTypeLabel(min + event->GetIndex()).c_str(), 0); return true;
    case 1: event->AssignStringParameter(TVX_BlendTypeHint(min + event->GetIndex()).c_str(), 0); return true;
    case 2: event->SetIndex(brush->GetTrueBlendType() - min); return true;
    case 3:
        // The type is stored before the events are pushed, so whatever handles them finds the new
        // one.
        brush->SetBlendType(min + event->GetIndex());
        if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->InvalidateOverlay();
        KZMEvents_PushEvent(12015);
        KZMEvents_PushEvent(7033);
        return true;
    default: return false;
    }
}
