// What the score button panel needs of the score window that embeds it: invalidation, the
// commands its buttons send to the main frame (sent: handled before the call returns; posted:
// handled later from the event loop, as the transport buttons want) and the Grid and Quantize
// drop-down menus. The score window implements it; tests give a recording fake. User-interface
// thread only.
#pragma once

#include <QPoint>
#include <QRect>

class IScoreButtonPanelOwner {
public:
    // Drop-down menus of the panel.
    enum Menu { kGridMenu = 0, kQuantizeMenu = 1 };

    virtual ~IScoreButtonPanelOwner() = default;

    virtual void InvalidateRect(const QRect& rect) = 0;
    // WM_COMMAND to the main frame.
    virtual void SendCommand(int id) = 0;
    virtual void PostCommand(int id) = 0;
    // Opens the "Grid" (32779..32783) or "Quantize" (32850..32854) submenu at a window point
    // and returns when it closes; its commands go to the main frame.
    virtual void ShowPanelMenu(int menu, QPoint windowPoint) = 0;
};
