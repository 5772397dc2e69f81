#pragma once
// Root object of every named entity: a process-wide numeric id, a name, a hint
// and two flags. Objects that register themselves are found again by id.
//
// Thread safety: construction, registration, destruction and lookup may run on
// any thread (one mutex guards the counter and the registry). A lookup returns a
// raw pointer; the caller must know the object stays alive while it uses it.

#include <cstdint>
#include <string>

class TKZMThingy {
public:
    TKZMThingy();
    TKZMThingy(const TKZMThingy&) = delete;
    TKZMThingy& operator=(const TKZMThingy&) = delete;

    virtual bool Collapsed() const { return collapsed; }
    virtual void SetCollapsed(bool value) { collapsed = value; }
    virtual const char* GetName() const { return name.c_str(); }
    // printf-style; a null format keeps the old name. Results longer than 999
    // characters are cut. Text from a file or the user goes through "%s".
    virtual void SetName(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void SetHint(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual const char* GetHint() const { return hint.c_str(); }
    virtual void Enable() { enabled = true; }
    virtual void Disable() { enabled = false; }
    virtual bool IsEnabled() const { return enabled; }
    virtual void SetEnabled(bool value) { enabled = value; }
    virtual ~TKZMThingy();

    uint32_t GetID() const { return id; }
    // Nothing calls this; a registered object must never have its id cleared,
    // because the destructor erases the registry entry by the current id.
    void ClearID() { id = 0; }
    bool IsRegisteredForLookup() const;
    // Puts this object into the id registry; a second call does nothing.
    void RegisterForLookup();

protected:
    // Stores an already formatted text (cut at 999 characters) as the name.
    void AssignName(const char* text);

private:
    bool enabled = true;
    std::string name;                // empty at construction
    std::string hint;                // one-line help text shown by the interface
    uint32_t id = 0;                 // from the global counter; 0 only after ClearID
    bool registeredForLookup = false;
    bool collapsed = true;           // tree views fold a collapsed object's children
};

// First id handed out; smaller numbers stay free for command and widget ids.
inline constexpr uint32_t TKZMThingy_StartingValueForUniqueID = 70000;
uint32_t TVX_GetMinimumUniqueID();

// Untyped lookup: null for id 0, without a registry, or for an unknown id.
TKZMThingy* __GetThingyFromID(uint32_t id);
inline TKZMThingy* GetThingyFromID(uint32_t id) { return __GetThingyFromID(id); }

// Typed lookup: null for id 0, an unknown id, or an object that is not a T.
template <class T>
T* GetThingyFromID(uint32_t id)
{
    if (id == 0) return nullptr;
    return dynamic_cast<T*>(__GetThingyFromID(id));
}

// Registry maintenance. InitializeThingyMap forgets every entry (the objects stay).
void InitializeThingyMap();
void CleanThingyMap();
int GetLeakedThingyCount();
// Writes "name, hint" per registered object in ascending id order; false when
// the file cannot be opened.
bool DumpLeakedThingysToFile(const char* path);
