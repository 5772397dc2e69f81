#pragma once
// The command ids the tool framework queues (their handlers live with the
// command dispatch, above this floor).

inline constexpr int TVX_ToolCommand_RedrawAllViewports = 1004;
inline constexpr int TVX_ToolCommand_UpdateToolTabs = 1008;
inline constexpr int TVX_ToolCommand_SetCurrentToolToPrevious = 1031;
inline constexpr int TVX_ToolCommand_AllViewportsChanged = 7033;
inline constexpr int TVX_ToolCommand_UpdateModeButtons = 12014;
inline constexpr int TVX_ToolCommand_RefreshToolInterface = 12015;
inline constexpr int TVX_ToolCommand_RebuildWholeInterface = 15001;
inline constexpr int TVX_ToolCommand_RebuildActionPanel = 15002;
inline constexpr int TVX_ToolCommand_ShowMenuFrame = 15008;
