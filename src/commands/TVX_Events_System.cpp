#include "commands/TVX_EventHandlers.h"

#include "core/KZMEvent.h"

bool TVX_Events_SystemCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}

bool TVX_Events_VariousInterfaceCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return false;
    }
}

bool TVX_Events_WXInterfaceCB(KZMEvent* event)
{
    switch (event->GetCommand()) {
    default: return true;
    }
}
