// The record the control-track pane shares with its current edit tool: the score window, the
// pane, the time ruler, the current track, the pane's font and rectangles, the header's value
// spin, and the pane's edit settings. The pane writes it; a tool reads it and writes only the
// cursor clock. Owns nothing. User-interface thread only.
#pragma once

#include <QColor>
#include <QRect>
#include <cstdint>

class ICtrlPaneOwner;
class CCtrlTrackPane;
class CTimeRuler;
class CEditTrack;
class CSpinValuePart;
class QFont;

struct CCtrlToolContext {
    enum EditMode { kArrow = 0, kPencil = 1, kEraser = 2 };
    enum PencilShape { kSinglePoint = 0, kStraightLine = 1, kFreehand = 4 };

    ICtrlPaneOwner* owner = nullptr;
    CCtrlTrackPane* pane = nullptr;
    CTimeRuler* ruler = nullptr;
    CEditTrack* track = nullptr;  // null: no current track
    const QFont* labelFont = nullptr;
    QRect paneRect;        // the pane's graph column (owner client coordinates)
    QRect graphRect;       // the pane rectangle less 8 pixels at the top and 4 at the bottom
    QRect valueFieldRect;  // the header's value field
    CSpinValuePart* valueSpin = nullptr;
    int laneType = 1;
    int editMode = kArrow;
    uint16_t pencilLength = 0;
    int strokeResolution = 30;  // 1..999 clocks
    int pencilShape = kStraightLine;
    QColor strokeColour = QColor(52, 39, 8);
    uint32_t cursorClock = 0;
};
