/*
 * Hands out object ids from one counter, keeps a map from id to object for those that register,
 * and formats names and hints. The constructor draws an id, RegisterForLookup enters the object
 * into the map and the destructor takes it out again. One mutex guards the counter, the map and
 * the registered flag; names and hints are outside it.
 */
#include "core/TKZMThingy.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr size_t kTextBufferSize = 1000;  // the terminator included

struct Registry {
    std::mutex mutex;                       // guards every member below
    uint32_t nextID = TKZMThingy_StartingValueForUniqueID;
    std::unique_ptr<std::map<uint32_t, TKZMThingy*>> map;  // never owns the objects
};

// Constructed on first use, so objects built during static initialisation of
// other files still get ids from 70000 upwards.
Registry& TheRegistry()
{
    static Registry* registry = new Registry;  // outlives every static object
    return *registry;
}

std::string FormatText(const char* format, va_list args)
{
    char buffer[kTextBufferSize] = {};
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

}  // namespace

TKZMThingy::TKZMThingy()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    id = r.nextID++;
}

TKZMThingy::~TKZMThingy()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (r.map && registeredForLookup) r.map->erase(id);
}

void TKZMThingy::SetName(const char* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    // The text is built in a separate buffer before `name` is replaced, so an argument may point
    // into the old name.
    name = FormatText(format, args);
    va_end(args);
}

void TKZMThingy::AssignName(const char* text)
{
    name.assign(text ? text : "");
    // 1000 - 1 = 999 characters, the same cut FormatText makes through vsnprintf.
    if (name.size() > kTextBufferSize - 1) name.resize(kTextBufferSize - 1);
}

void TKZMThingy::SetHint(const char* format, ...)
{
    if (!format) return;
    va_list args;
    va_start(args, format);
    hint = FormatText(format, args);
    va_end(args);
}

bool TKZMThingy::IsRegisteredForLookup() const
{
    std::lock_guard lock(TheRegistry().mutex);
    return registeredForLookup;
}

void TKZMThingy::RegisterForLookup()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // The first registration creates the map, so InitializeThingyMap need not have run before it.
    if (!r.map) r.map = std::make_unique<std::map<uint32_t, TKZMThingy*>>();
    if (registeredForLookup) return;
    (*r.map)[id] = this;
    registeredForLookup = true;
}

uint32_t TVX_GetMinimumUniqueID() { return TKZMThingy_StartingValueForUniqueID; }

TKZMThingy* __GetThingyFromID(uint32_t id)
{
    if (id == 0) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (!r.map) return nullptr;
    auto it = r.map->find(id);
    return it == r.map->end() ? nullptr : it->second;
}

void InitializeThingyMap()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.map = std::make_unique<std::map<uint32_t, TKZMThingy*>>();
}

void CleanThingyMap()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.map.reset();
}

int GetLeakedThingyCount()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.map ? static_cast<int>(r.map->size()) : 0;
}

bool DumpLeakedThingysToFile(const char* path)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    // Tested before the file is opened, so an existing file at `path` keeps its content when there
    // is no registry.
    if (!r.map) return false;
    FILE* file = fopen(path, "w");
    if (!file) return false;
    // The mutex stays locked across these virtual calls: an override of GetName or GetHint that
    // creates, registers or looks up an object would lock it a second time, which std::mutex does
    // not allow.
    for (const auto& [id, thingy] : *r.map) fprintf(file, "%s, %s\n", thingy->GetName(), thingy->GetHint());
    fclose(file);
    return true;
}
