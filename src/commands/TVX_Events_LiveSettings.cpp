#include "commands/TVX_EventHandlers.h"

#include "core/KZMEvent.h"

bool TVX_Events_InterfaceVariablesCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}
