#pragma once
// TVX_glDisplayList: the OpenGL display list of one octree node, with global
// invalidation. InvalidateAll bumps a process-wide counter; every list made
// before that is stale from then on and is deleted the next time it is used,
// so invalidating the whole surface costs nothing up front.
//
// GUI thread only, with the OpenGL context current. Without a context no
// list is made (BeginCompile returns false) and CallList returns false, so
// callers simply draw directly.

#include <atomic>
#include <cstdint>

// Bumped by InvalidateAll; 0 at program start.
extern std::atomic<uint32_t> TVX_glDisplayList_RollingValidCounter;

class TVX_glDisplayList {
public:
    TVX_glDisplayList() : validStamp(TVX_glDisplayList_RollingValidCounter.load()) {}
    ~TVX_glDisplayList() { Invalidate(); }
    TVX_glDisplayList(const TVX_glDisplayList&) = delete;
    TVX_glDisplayList& operator=(const TVX_glDisplayList&) = delete;

    // Deletes an existing list and starts compiling a new one (compile only,
    // nothing is drawn). False when no list could be made; then nothing is
    // being compiled and EndCompile does nothing.
    bool BeginCompile();
    // Ends the compilation and stamps the list as valid.
    void EndCompile();
    // True when a list exists and is not stale; a stale list is deleted.
    bool IsValid();
    // Runs the list when it is valid (true); otherwise deletes a stale list
    // and returns false, and the caller compiles it again.
    bool CallList();
    // Deletes the list, if there is one.
    void Invalidate();
    // Makes every existing list stale.
    static void InvalidateAll() { ++TVX_glDisplayList_RollingValidCounter; }

    uint32_t GetListName() const { return listName; }

    uint32_t validStamp;     // counter value when the list was compiled
    unsigned listName = 0;   // OpenGL display-list name; 0 = none

private:
    bool compiling = false;  // between a successful BeginCompile and EndCompile
};
