/*
 * Captures the current tool's option values as name and text pairs, applies them again later, and
 * writes and reads them as a text block. Get turns each storable option into text through
 * ValueText, and Set selects the tool by its name and feeds the texts back through ApplyValue.
 * Angle fade, hidden surface removal and lock-alpha are optional extras: each needs a store flag,
 * copied from the preset manager at capture, and a tool that supports it. Because tool and options
 * are matched by name, a preset still applies in part when some options are gone.
 */
#include "tools/presets/TVX_ToolPreset.h"

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"

namespace tool_preset {

// Indexed by the value of TCullingMethod, so the order must follow the enum. The names are also
// what preset files contain: after a rename, older files would load as PerVertex.
constexpr const char* kMethodNames[] = {"None",     "Backface", "SmartCulling", "PerVertex",
                                        "PerPolygon", "PerPixel", "PerPixelHard"};

// The list's selected index through its callback (command 2); -1 when the
// callback does not answer.
int SelectedListIndex(TVX_Parameter* option)
{
    // For a list option GetData yields a function pointer rather than the address of a value, so
    // it must be called and not read through.
    auto callback = reinterpret_cast<TVX_ParameterCallback>(option->GetData());
    if (!callback) return -1;
    KZMEvent event(callback, option->GetID(), 2);
    return callback(&event) ? event.GetIndex() : -1;
}

std::string ValueText(TVX_Parameter* option)
{
    switch (option->GetType()) {
    case TVX_Parameter_Float: return TVX_FormatFixed(*static_cast<float*>(option->GetData()), 8);
    case TVX_Parameter_Bool: return *static_cast<bool*>(option->GetData()) ? "1" : "0";
    case TVX_Parameter_BoolTriplet: {
        std::string text;
        // A missing member still writes a 0, so the others keep their positions. On, off, on gives
        // "1 0 1 ", which ApplyValue reads back as three numbers.
        for (TVX_Parameter* member : option->children)
            text += member && member->GetData() && *static_cast<bool*>(member->GetData()) ? "1 " : "0 ";
        return text;
    }
    case TVX_Parameter_List: return std::to_string(SelectedListIndex(option));
    default: return {};
    }
}

// Must agree with the cases of ValueText and ApplyValue. A type added here alone would be saved
// with an empty value and ignored on apply.
bool IsStored(int type)
{
    return type == TVX_Parameter_Float || type == TVX_Parameter_Bool || type == TVX_Parameter_BoolTriplet ||
           type == TVX_Parameter_List;
}

// Text that cannot be read for the option's type leaves the option at its present value.
void ApplyValue(TVX_Parameter* option, const std::string& text)
{
    switch (option->GetType()) {
    case TVX_Parameter_Float: {
        float number = 0.0f;
        // A stored value is the user's file: a number that is not finite is
        // refused, and any other is held to the parameter's range.
        if (option->GetData() && TVX_TextToFloats(text.c_str(), &number, 1) == 1 && std::isfinite(number))
            *static_cast<float*>(option->GetData()) = std::clamp(number, option->GetFloatMin(), option->GetFloatMax());
        break;
    }
    case TVX_Parameter_Bool: {
        int number = 0;
        if (option->GetData() && sscanf(text.c_str(), "%d", &number) == 1)
            *static_cast<bool*>(option->GetData()) = number != 0;
        break;
    }
    case TVX_Parameter_BoolTriplet: {
        int numbers[3] = {0, 0, 0};
        // All three numbers must be read before a member is touched, so "1 0" changes nothing
        // instead of setting half a triple.
        if (sscanf(text.c_str(), "%d %d %d", &numbers[0], &numbers[1], &numbers[2]) != 3) break;
        for (int i = 0; i < 3; ++i)
            if (TVX_Parameter* member = option->children[i]; member && member->GetData())
                *static_cast<bool*>(member->GetData()) = numbers[i] != 0;
        break;
    }
    case TVX_Parameter_List: {
        auto callback = reinterpret_cast<TVX_ParameterCallback>(option->GetData());
        if (!callback) break;
        // An index outside the list (asked for its length) is refused like
        // a value that is not a number: the list's callback would take it
        // for an item it does not have (a brush's blend types are its first
        // type plus the index).
        errno = 0;
        char* end = nullptr;
        const long index = std::strtol(text.c_str(), &end, 10);
        if (end == text.c_str() || errno == ERANGE) break;
        // Command 4 asks for the length and command 3 selects. With a length of 5, indices 0 to 4
        // pass and 5 is refused. The index stays a long until this check, so narrowing it to int
        // cannot turn a huge number into a valid one.
        KZMEvent length(callback, option->GetID(), 4);
        if (!callback(&length) || index < 0 || index >= length.intParams[0]) break;
        KZMEvent event(callback, option->GetID(), 3, static_cast<int>(index));
        callback(&event);
        break;
    }
    default: break;
    }
}


}  // namespace tool_preset

const char* GetNameFromCullingMethod(TCullingMethod method)
{
    const int index = static_cast<int>(method);
    // The limit 6 is the last index of kMethodNames and must grow with it. A value outside the
    // table is named PerVertex.
    return index >= 0 && index <= 6 ? tool_preset::kMethodNames[index]
                                    : tool_preset::kMethodNames[TCullingMethod_PerVertex];
}

// The match is exact in case, unlike the key that carries the name. A null or unknown name gives
// PerVertex, the same fallback as in the other direction.
TCullingMethod GetCullingMethodFromName(const char* name)
{
    for (int i = 0; i <= 6; ++i)
        if (name && std::string(name) == tool_preset::kMethodNames[i]) return static_cast<TCullingMethod>(i);
    return TCullingMethod_PerVertex;
}

bool TVX_ToolPreset::CanStoreAngleFade(TVX_Tool* tool) { return tool && (tool->flags & ToolFlag_AngleFade); }
bool TVX_ToolPreset::CanStoreHiddenSurfaceRemoval(TVX_Tool* tool)
{
    return tool && (tool->flags & ToolFlag_PresetHiddenSurface);
}
bool TVX_ToolPreset::CanStoreLockAlpha(TVX_Tool* tool) { return TVX_ToolManager::IsPaintBrush(tool); }

// Without a current tool nothing is captured and the preset keeps what it had. The store flags are
// copied into the preset, so changing the manager's options later does not affect presets already
// made.
void TVX_ToolPreset::Get()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    if (!tool) return;
    if (TVX_PresetManager* presets = TVX_GetPresetManager()) {
        storeAngleFade = presets->toolPresetsStoreFadeByAngle;
        storeHiddenSurfaceRemoval = presets->toolPresetsStoreHiddenSurfaceRemoval;
        storeLockAlpha = presets->toolPresetsStoreLockAlpha;
    }
    if (CanStoreAngleFade(tool) && storeAngleFade) {
        doAngleFade = GetDoAngleFade();
        fadeFalloff = GetFadeFalloff();
        fadeCutoff = GetFadeCutoff();
    }
    if (CanStoreHiddenSurfaceRemoval(tool) && storeHiddenSurfaceRemoval) {
        if (TVX_CullingManager* culling = TVX_GetCullingManager()) {
            // The user's choice, not the method in force for this tool: a
            // tool that cannot use the chosen method runs a weaker one, and
            // storing that would lower the setting for every tool on apply.
            hiddenSurfaceRemovalMethod = culling->GetMainCullingMethod();
            hiddenSurfaceRemovalPrecision = culling->PerPixelPrecision();
        }
    }
    if (CanStoreLockAlpha(tool) && storeLockAlpha) lockAlpha = tools->LockAlphaMask;
    // Get may run on a preset that already holds values, so the old pairs go before the new tool's
    // are added.
    values.clear();
    toolName = tool->GetName();
    for (TVX_Parameter* option : tool->parameters.items)
        if (option && tool_preset::IsStored(option->GetType()))
            values.push_back({option->GetName(), tool_preset::ValueText(option)});
}

// A preset whose tool cannot be found changes nothing at all. Support for the extras is tested
// again here because the flags may come from a file.
void TVX_ToolPreset::Set()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* tool = tools ? tools->GetToolByName(toolName) : nullptr;
    if (!tool) return;
    if (CanStoreAngleFade(tool) && storeAngleFade) {
        SetDoAngleFade(doAngleFade);
        SetFadeFalloff(fadeFalloff);
        SetFadeCutoff(fadeCutoff);
    }
    if (CanStoreHiddenSurfaceRemoval(tool) && storeHiddenSurfaceRemoval) {
        if (TVX_CullingManager* culling = TVX_GetCullingManager()) {
            // Lets zero and positive precisions through, while a negative one such as -1 leaves
            // the precision in force alone.
            if (hiddenSurfaceRemovalPrecision > -1e-30f) culling->SetPerPixelPrecision(hiddenSurfaceRemovalPrecision);
            culling->SetCullingMethod(hiddenSurfaceRemovalMethod);
            // The chosen method may differ from the one a tool can run, so the method in force is
            // worked out again after the choice changes.
            culling->UpdateEffectiveCullingMethod();
        }
    }
    if (CanStoreLockAlpha(tool) && storeLockAlpha) tools->LockAlphaMask = lockAlpha;
    TVX_ObjectManager* objects = TVX_Objects();
    // The tool is changed and refreshed before the stored values are written, so neither step can
    // overwrite them. Without an object manager the mesh passed is null.
    tools->ChangeTool(objects ? objects->GetCurrentMesh() : nullptr, tool->toolList, tool);
    tool->UpdateAllParameters();
    // Stored names the tool lacks are skipped, and options the preset does not mention keep their
    // value.
    for (const TVX_ParameterValue& stored : values)
        if (TVX_Parameter* option = tool->FindParameter(stored.name.c_str()))
            tool_preset::ApplyValue(option, stored.value);
}

bool TVX_ToolPreset::SaveToStream_Text(FILE* file, bool withBlock)
{
    TStartTextFileBlock block("ToolPreset", GetName(), file, withBlock);
    bool written = SaveBasicStuff_Text(file);
    TVX_WriteKeyText(file, "toolName", toolName.c_str());
    // Each value must directly follow its name, since the reader attaches a value to the last name
    // it saw.
    for (const TVX_ParameterValue& stored : values) {
        TVX_WriteKeyText(file, "parameterName", stored.name.c_str());
        TVX_WriteKeyText(file, "parameterValue", stored.value.c_str());
    }
    // The extras are written even when their store flag is off; the flag is written with them, and
    // Set uses it to decide whether they count.
    TVX_WriteKeyInt(file, "storeAngleFade", storeAngleFade ? 1 : 0);
    TVX_WriteKeyInt(file, "doAngleFade", doAngleFade ? 1 : 0);
    TVX_WriteKeyFloat(file, "fadeFalloff", fadeFalloff);
    TVX_WriteKeyFloat(file, "fadeCutoff", fadeCutoff);
    TVX_WriteKeyInt(file, "storeHiddenSurfaceRemoval", storeHiddenSurfaceRemoval ? 1 : 0);
    TVX_WriteKeyText(file, "hiddenSurfaceRemovalMethod", GetNameFromCullingMethod(hiddenSurfaceRemovalMethod));
    TVX_WriteKeyFloat(file, "hiddenSurfaceRemovalPrecision", hiddenSurfaceRemovalPrecision);
    TVX_WriteKeyInt(file, "storeLockAlpha", storeLockAlpha ? 1 : 0);
    TVX_WriteKeyInt(file, "lockAlpha", lockAlpha ? 1 : 0);
    // The results of the single key writes are not looked at; ferror covers them together, as the
    // stream's error mark stays set once a write has failed.
    return written && !ferror(file);
}

bool TVX_ToolPreset::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    const std::string k = key ? key : "";
    const char* text = value ? value : "";
    if (KZMIsKeyAnyCase(k, "toolName")) {
        toolName = text;
    } else if (KZMIsKeyAnyCase(k, "parameterName")) {
        // A name without a following value keeps an empty text, which ApplyValue does not accept
        // as a number for a switch, a triple or a list.
        values.push_back({text, {}});
        valueOpen = true;
    } else if (KZMIsKeyAnyCase(k, "parameterValue")) {
        // A value that comes before the first name is dropped; without the flag, back() would be
        // called on an empty list. A second value for the same name replaces the first.
        if (valueOpen) values.back().value = text;
    } else if (KZMIsKeyAnyCase(k, "hiddenSurfaceRemovalMethod")) {
        hiddenSurfaceRemovalMethod = GetCullingMethodFromName(text);
    } else if (k == "storeAngleFade") {
        storeAngleFade = TVX_TextToInt(text) != 0;
    } else if (k == "doAngleFade") {
        doAngleFade = TVX_TextToInt(text) != 0;
    } else if (k == "fadeFalloff") {
        fadeFalloff = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "fadeCutoff") {
        fadeCutoff = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "storeHiddenSurfaceRemoval") {
        storeHiddenSurfaceRemoval = TVX_TextToInt(text) != 0;
    } else if (k == "hiddenSurfaceRemovalPrecision") {
        hiddenSurfaceRemovalPrecision = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "storeLockAlpha") {
        storeLockAlpha = TVX_TextToInt(text) != 0;
    } else if (k == "lockAlpha") {
        lockAlpha = TVX_TextToInt(text) != 0;
    } else {
        // Reports the key as not belonging to this class; the keys handled above return true even
        // when their text is odd.
        return false;
    }
    return true;
}
