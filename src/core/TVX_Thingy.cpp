/*
 * Gives items their name, basic keys and named properties, and drives the recursive reading of
 * item blocks. LoadFromStream_Text hands each key line to the basic handler and then to the class
 * handler; a handler that meets a nested item may call LoadFromStream_Text on it, which adds a
 * level. The per-thread depth and refusal flag link these calls: a block lying too deep sets the
 * flag, and each enclosing read then skips its own rest and fails in turn. A handler that creates
 * items must ask MayReadNestedBlock first, before any line of the nested block is read.
 */
#include "core/TVX_Thingy.h"

#include <atomic>

#include <cstdarg>
#include <cstring>
#include <string>

#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"

namespace {

constexpr size_t kNameBufferSize = 1000;  // the terminator included

// Item blocks being read on this thread, outermost first, and whether one of
// them was refused for lying too deep (every enclosing read then fails).
thread_local int readingDepth = 0;
thread_local bool nestingRefused = false;

// Counts one block read for as long as it is in scope, so each return path lowers the depth again.
// Only the outermost read clears the flag: an inner one clearing it would hide a refusal from the
// reads around it, while a failed load must not spoil the next.
class ReadingLevel {
public:
    ReadingLevel()
    {
        if (readingDepth++ == 0) nestingRefused = false;
    }
    ~ReadingLevel() { --readingDepth; }
    ReadingLevel(const ReadingLevel&) = delete;
    ReadingLevel& operator=(const ReadingLevel&) = delete;
};

// Skips the block whose "{" line the reader holds and fails the whole read.
void RefuseNestedBlock(FILE* file, TVX_TextLineReader& reader)
{
    TVX_SkipTextFileBlock(file, reader);
    // One warning per outermost read, even when several refusals happen before it has unwound.
    if (!nestingRefused)
        OS.WarningMessage("Blocks in this file are nested deeper than %d levels; the file is damaged",
                          TVX_TextBlock_MaxNesting);
    nestingRefused = true;
}

}  // namespace

namespace {
// Atomic, so the switch can be set on one thread while another reads it.
std::atomic<bool> saveItemIDs{true};
}  // namespace

void TVX_SetSaveItemIDs(bool on) { saveItemIDs.store(on); }
bool TVX_SaveItemIDs() { return saveItemIDs.load(); }

TVX_Thingy::TVX_Thingy() { RegisterForLookup(); }

TVX_Thingy::~TVX_Thingy()
{
    // Each array must belong to one property of one item, or it would be freed twice here.
    for (auto& [name, property] : customProperties) KZMfree(property.floatArray);
}

void TVX_Thingy::SetName(const char* format, ...)
{
    if (!format) return;
    char buffer[kNameBufferSize] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Runs on the formatted text, so characters that came in through the arguments are replaced
    // too: "%s" with "50%/A" gives "50__A".
    ReplaceCharactersInString(buffer, "%/:\\", '_');
    AssignName(buffer);
}

bool TVX_Thingy::SaveToStream_Text(FILE* file, bool)
{
    OS.DoProgress();
    return SaveBasicStuff_Text(file);
}

bool TVX_Thingy::LoadFromStream_Text_ConsiderCommand(FILE*, const char*, const char*) { return false; }

bool TVX_Thingy::LoadFromStream_Text(FILE* file)
{
    TVX_TextLineReader reader;
    while (reader.Read(file))
        if (reader.LineIs("{")) break;
    // Tested before this block is counted: with 256 reads active, the 257th is refused. The "{"
    // has to be consumed first, because the skip counts braces from inside the block.
    if (readingDepth >= TVX_TextBlock_MaxNesting) {
        RefuseNestedBlock(file, reader);
        return false;
    }
    ReadingLevel level;
    std::string key, value;
    while (reader.Read(file)) {
        if (reader.LineIs("{")) {
            // A nested block whose header no handler took: its closing line
            // goes on to the handlers as the key "}", which they ignore.
            TVX_SkipTextFileBlock(file, reader);
            reader.Split(key, value);
            if (key != "}") break;  // the file ended inside the nested block
        } else if (reader.LineIs("}")) {
            break;
        } else {
            reader.Split(key, value);
        }
        LoadFromStream_Text_ConsiderKeyLine(file, key.c_str(), value.c_str());
        // The key-line call returns nothing, so the flag is the only way a refusal further down
        // reaches this read.
        if (nestingRefused) {
            // A handler's nested block lay too deep: the rest of this block
            // is stepped over so the file stays in step for the caller.
            TVX_SkipTextFileBlock(file, reader);
            return false;
        }
    }
    return true;
}

void TVX_Thingy::LoadFromStream_Text_ConsiderKeyLine(FILE* file, const char* key, const char* value)
{
    LoadFromStream_Text_ConsiderCommand_BasicStuff(file, key, value);
    LoadFromStream_Text_ConsiderCommand(file, key, value);
}

// The handler has seen only the header line, so the refusal path reads on to "{" itself before
// skipping.
bool TVX_Thingy::MayReadNestedBlock(FILE* file)
{
    if (readingDepth < TVX_TextBlock_MaxNesting) return true;
    TVX_TextLineReader reader;
    while (reader.Read(file))
        if (reader.LineIs("{")) break;
    RefuseNestedBlock(file, reader);
    return false;
}

bool TVX_Thingy::SaveBasicStuff_Text(FILE* file)
{
    if (!file) return false;
    TVX_WriteKeyText(file, "Name", GetName());
    TVX_WriteKeyInt(file, "ReadOnly", readOnly ? 1 : 0);
    TVX_WriteKeyInt(file, "Collapsed", Collapsed() ? 1 : 0);
    if (GetID() != 0 && TVX_SaveItemIDs()) TVX_WriteKeyInt(file, "ID", GetID());
    // Left out when not set, so a load without this key keeps the item's present value.
    if (current) TVX_WriteKeyInt(file, "Current", 1);
    // The stream's error mark is sticky, so an earlier failed write to the same file also gives
    // false.
    return !ferror(file);
}

bool TVX_Thingy::LoadFromStream_Text_ConsiderCommand_BasicStuff(FILE*, const char* key, const char* value)
{
    OS.DoProgress();
    if (!key) return false;
    if (!value) value = "";
    if (KZMstrcmpi(key, "name") == 0) {
        SetName("%s", value);
        return true;
    }
    if (strcmp(key, "ReadOnly") == 0) {
        readOnly = TVX_TextToInt(value) != 0;
        return true;
    }
    if (strcmp(key, "Current") == 0) {
        current = TVX_TextToInt(value) != 0;
        return true;
    }
    return false;
}

// --- Custom properties ---

const TVX_CustomProperty* TVX_Thingy::FindProperty(const char* name) const
{
    if (!name) return nullptr;
    // Uses find rather than the index operator, so that reading a missing property does not create
    // it.
    auto found = customProperties.find(name);
    return found == customProperties.end() ? nullptr : &found->second;
}

TVX_CustomProperty* TVX_Thingy::PropertyToSet(const char* name)
{
    if (!name) return nullptr;
    // Map elements stay in place, so the pointer holds while other properties are added.
    return &customProperties[name];
}

// The getters do not convert between members: after SetPropertyInt("n", 5) on a new property,
// PropertyInt gives 5 but PropertyBool gives false and PropertyFloat 0.0.
bool TVX_Thingy::PropertyBool(const char* name) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    return p ? p->boolValue : false;
}

int32_t TVX_Thingy::PropertyInt(const char* name) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    return p ? p->intValue : 0;
}

float TVX_Thingy::PropertyFloat(const char* name) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    return p ? p->floatValue : 0.0f;
}

void* TVX_Thingy::PropertyPtr(const char* name) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    return p ? p->pointerValue : nullptr;
}

std::string TVX_Thingy::PropertyString(const char* name) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    return p ? p->stringValue : std::string();
}

float* TVX_Thingy::PropertyFloatArray(const char* name, int32_t& count) const
{
    const TVX_CustomProperty* p = FindProperty(name);
    count = p ? p->floatArrayCount : 0;
    // Hands out the stored array itself, not a copy; the item still frees it.
    return p ? p->floatArray : nullptr;
}

void TVX_Thingy::SetPropertyBool(const char* name, bool value)
{
    if (TVX_CustomProperty* p = PropertyToSet(name)) p->boolValue = value;
}

void TVX_Thingy::SetPropertyInt(const char* name, int32_t value)
{
    if (TVX_CustomProperty* p = PropertyToSet(name)) p->intValue = value;
}

void TVX_Thingy::SetPropertyFloat(const char* name, float value)
{
    if (TVX_CustomProperty* p = PropertyToSet(name)) p->floatValue = value;
}

void TVX_Thingy::SetPropertyPtr(const char* name, void* value)
{
    if (TVX_CustomProperty* p = PropertyToSet(name)) p->pointerValue = value;
}

void TVX_Thingy::SetPropertyString(const char* name, const char* text)
{
    // A null text still creates the property, with an empty string.
    if (TVX_CustomProperty* p = PropertyToSet(name)) p->stringValue = text ? text : "";
}

void TVX_Thingy::SetPropertyFloatArray(const char* name, float* array, int32_t count)
{
    if (TVX_CustomProperty* p = PropertyToSet(name)) {
        // Only the pointer is kept, so an array freed elsewhere must be replaced here before the
        // item is destroyed.
        p->floatArray = array;
        p->floatArrayCount = count;
    }
}
