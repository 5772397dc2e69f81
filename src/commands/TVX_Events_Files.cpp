#include "commands/TVX_EventHandlers.h"

#include "core/KZMEvent.h"

bool TVX_Events_FileIOCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}
