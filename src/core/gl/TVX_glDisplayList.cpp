/*
 * Compiles, replays and deletes one display list, judging its age by a stamp against the shared
 * counter. A caller tries CallList first; on false it draws between BeginCompile and EndCompile,
 * whose stamp holds until the counter moves.
 */
#include "core/gl/TVX_glDisplayList.h"

#include <GL/gl.h>

#include "core/gl/KZMglut.h"

std::atomic<uint32_t> TVX_glDisplayList_RollingValidCounter{0};

bool TVX_glDisplayList::BeginCompile()
{
    Invalidate();
    if (!KZMGL_HasCurrentContext()) return false;
    const GLuint name = glGenLists(1);
    if (name == 0) return false;
    listName = name;
    glNewList(listName, GL_COMPILE);
    compiling = true;
    return true;
}

void TVX_glDisplayList::EndCompile()
{
    if (!compiling) return;
    compiling = false;
    if (!KZMGL_HasCurrentContext()) return;
    glEndList();
    validStamp = TVX_glDisplayList_RollingValidCounter.load();
}

bool TVX_glDisplayList::IsValid()
{
    if (listName == 0) return false;
    if (validStamp == TVX_glDisplayList_RollingValidCounter.load()) return true;
    // Stamped at 3 with the counter now at 4, the list is deleted here, so listName 0 sends the
    // caller to BeginCompile.
    Invalidate();
    return false;
}

bool TVX_glDisplayList::CallList()
{
    if (!KZMGL_HasCurrentContext() || !IsValid()) return false;
    glCallList(listName);
    return true;
}

void TVX_glDisplayList::Invalidate()
{
    if (listName == 0) return;
    if (KZMGL_HasCurrentContext()) {
        // A list still open for compiling must be closed before it can go.
        if (compiling) glEndList();
        glDeleteLists(listName, 1);
    }
    compiling = false;
    listName = 0;
}
