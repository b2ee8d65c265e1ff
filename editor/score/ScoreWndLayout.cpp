// The score window's layout: the rectangles of the panes, the scroll bars and buttons, the sash
// between the tab-bar row and the control pane, and the area under a point.
#include <QResizeEvent>
#include <algorithm>

#include "editor/controls/SkinButton.h"
#include "editor/controls/DragCapture.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/ScoreWnd.h"

namespace {

// A rectangle from its edges, right and bottom exclusive.
QRect Edges(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

int BottomOf(const QRect& r) { return r.top() + r.height(); }

}  // namespace

bool CScoreWnd::PtIn(const QRect& rect, QPoint point)
{
    return rect.width() > 0 && rect.height() > 0 && rect.contains(point);
}

int CScoreWnd::PanelHeight() const
{
    return m_skin.panelHeight > 0 ? m_skin.panelHeight : kDefaultPanelHeight;
}

bool CScoreWnd::CalcLayout(const QRect& client)
{
    if (client.width() <= 0 || client.height() <= 0) return false;
    const int L = client.left();
    const int T = client.top();
    const int R = Right(client);
    const int B = BottomOf(client);
    const int W = m_leftWidth;
    const int P = PanelHeight();
    const int H = kRulerHeight;
    const int C = m_ctrlHeight;

    ScoreLayout l;
    l.panel = Edges(L, T, R, T + P);
    const int y = T + P;
    l.corner = Edges(L, y, L + W, y + H + 26);
    l.ruler = Edges(L + W + 1, y, R, y + H);
    int yb = B - C - 18;
    if (yb - (y + H) < kMinRollHeight) yb = y + H + kMinRollHeight;  // the roll keeps 68 pixels
    l.keyboard = Edges(L + 19, y + H + 1, L + W, yb - 1);
    l.leftStrip = Edges(L, y + H + 1, L + 19, yb - 1);
    l.bottomLeft = Edges(L, yb - 1, L + W, yb + 19);
    l.roll = Edges(L + W + 1, y + H + 1, R - 19, yb - 1);
    l.ctrlHeader = Edges(L, yb + 18, L + W, B);
    l.ctrlGraph = Edges(L + W + 1, yb + 18, R, B);

    // The tab-bar row: the scroll area keeps its share of a row whose width changed.
    const int x0 = L + W + 1;
    const int A = R - 18 - x0;
    int t = 0;
    if (A == m_rowWidth) {
        t = m_tabWidth;
    } else if (m_rowWidth >= 1) {
        const int s = static_cast<int>((1.0 - static_cast<double>(m_tabWidth) / m_rowWidth) * A);
        t = s >= 69 ? std::max(A - s, 7) : A - 68;
    } else {
        t = A / 2;
    }
    t = std::clamp(t, 0, std::max(A, 0));
    l.tabBar = Edges(x0, yb + 1, x0 + t, yb + 17);
    l.scrollArea = Edges(x0 + t, yb, R - 18, yb + 18);
    l.vScroll = Edges(R - 18, y + H, R, yb + 1);

    m_layout = l;
    m_rowWidth = A;
    m_tabWidth = t;
    // A window too short for every pane lets the control pane run off the bottom; its height is
    // kept no lower than 0 so that the sash stays inside the window once it grows again.
    m_ctrlHeight = std::max(0, B - (yb + 18));
    m_laidOut = true;
    return true;
}

void CScoreWnd::ApplyLayout()
{
    ApplyPaneRects();
    m_vScroll->setGeometry(m_layout.vScroll);
    const QRect& area = m_layout.scrollArea;
    const int right = Right(area);
    m_hScroll->setGeometry(Edges(area.left(), area.top(), std::max(area.left(), right - 33), BottomOf(area)));
    m_zoomOut->setGeometry(Edges(right - 34, area.top(), right - 17, area.top() + 17));
    m_zoomIn->setGeometry(Edges(right - 17, area.top(), right, area.top() + 17));
    m_corner->setGeometry(QRect(right, area.top(), 18, 18));
    m_ruler.m_cursorLineHeight = m_layout.roll.height();
    UpdateScrollBars();
    update();
}

void CScoreWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const ScoreLayout before = m_layout;
    if (!CalcLayout(rect())) return;
    if (!(before == m_layout)) ApplyLayout();
}

QRect CScoreWnd::SashRect() const
{
    const int bottom = BottomOf(m_layout.scrollArea);
    return Edges(m_layout.roll.left(), bottom - kSashHeight, Right(m_layout.roll), bottom);
}

int CScoreWnd::HitTestArea(int x, int y) const
{
    const QPoint p(x, y);
    if (PtIn(m_layout.panel, p)) return kAreaPanel;
    if (PtIn(m_layout.ruler, p)) return kAreaRuler;
    if (PtIn(m_layout.keyboard, p)) return kAreaKeyboard;
    if (PtIn(m_layout.roll, p)) return kAreaRoll;
    if (PtIn(SashRect(), p)) return kAreaSash;
    if (PtIn(m_layout.tabBar, p)) return kAreaTabBar;
    if (PtIn(m_layout.ctrlHeader, p)) return kAreaCtrlHeader;
    if (PtIn(m_layout.ctrlGraph, p)) return kAreaCtrlGraph;
    return kAreaNone;
}

bool CScoreWnd::DragSash(int x, int y)
{
    const QRect sash = SashRect();
    if (!PtIn(sash, QPoint(x, y))) return false;
    CInputScope input(m_dragInput, this);
    QPoint point(x, y);
    int result = 0;
    if (!BeginDragCapture(*input, point, result, 300, false, 0)) return false;

    const int grab = y - sash.top();
    const int bottom = height();
    // The frame's top stays 81 pixels below the roll's top; the control pane keeps 110 pixels.
    auto frameTop = [&](int pointerY) {
        const int top = std::min(pointerY - grab, bottom - kSashHeight - kSashMinCtrlHeight);
        return std::max(top, m_layout.roll.top() + kSashMinRollGap);
    };
    int top = frameTop(point.y());
    auto show = [&] {
        const QRect old = m_sashFeedback;
        m_sashFeedback = Edges(sash.left(), top, Right(sash), top + kSashHeight);
        update(old.united(m_sashFeedback).adjusted(-1, -1, 1, 1));
    };
    show();
    while (PumpDragMessage(*input, point, result)) {
        top = frameTop(point.y());
        show();
    }
    EndDragCapture(*input, false);
    update(m_sashFeedback.adjusted(-1, -1, 1, 1));
    m_sashFeedback = QRect();
    if (result != kDragEnded || top == sash.top()) return false;
    m_ctrlHeight = bottom - (top + kSashHeight);
    CalcLayout(rect());
    ApplyLayout();
    update();
    return true;
}
