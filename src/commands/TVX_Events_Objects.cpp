#include "commands/TVX_EventHandlers.h"

#include "core/KZMEvent.h"

bool TVX_Events_ObjectCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}

bool TVX_Events_MaterialCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}

bool TVX_Events_GroupCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}
