#pragma once
// The fifteen handlers of the command-id ranges. Each switches on the
// command id and answers true when it performed the command, false when the
// id has no case or the objects the event names are gone (the 1000 and 15000
// ranges answer true for ids without a case).
//
// Threads: GUI thread only.

class KZMEvent;

bool TVX_Events_UnorganizedCB(KZMEvent* event);         // 1000-1045 general commands
bool TVX_Events_InterfaceVariablesCB(KZMEvent* event);  // 2000-2082 live settings
bool TVX_Events_SystemCB(KZMEvent* event);              // 3000-3006 system
bool TVX_Events_ObjectCB(KZMEvent* event);              // 4000-4007 objects
bool TVX_Events_MorphCB(KZMEvent* event);               // 5000-5012 morphs
bool TVX_Events_SelectionCB(KZMEvent* event);           // 6000-6026 selections
bool TVX_Events_ViewportCB(KZMEvent* event);            // 7000-7039 viewports
bool TVX_Events_LayerCB(KZMEvent* event);               // 8000-8016 display groups
bool TVX_Events_MaterialCB(KZMEvent* event);            // 9000-9007 materials
bool TVX_Events_GroupCB(KZMEvent* event);               // 10000-10005 polygon groups
bool TVX_Events_FileIOCB(KZMEvent* event);              // 11000-11033 files
bool TVX_Events_UpdateInterfaceCB(KZMEvent* event);     // 12000-12030 interface refresh
bool TVX_Events_MapsCB(KZMEvent* event);                // 13000-13012 image maps
bool TVX_Events_VariousInterfaceCB(KZMEvent* event);    // 14000-14011 brush libraries and panels
bool TVX_Events_WXInterfaceCB(KZMEvent* event);         // 15000-15011 window front end
