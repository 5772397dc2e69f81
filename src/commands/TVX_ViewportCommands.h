#pragma once
// State of the viewport commands.

// On while the brush-tile view redraws in real time (7001 to 7003).
extern bool TVX_RealTimeTilingDrawing;
