/*
 * Keeps a list of anchored controls, each with four edge factors, and moves them when the dialog
 * grows. AddControl turns a preset number into factors for AddControlEx. Enable(true) records the
 * dialog's size and each control's rectangle, and OnSize uses these as the base for every later
 * resize. Controls are looked up by id on each resize, so one that is missing then is skipped.
 */
#include "editor/controls/DlgLayout.h"

#include <QWidget>
#include <algorithm>

#include "editor/controls/ControlIds.h"

namespace {

struct Preset {
    float left, top, right, bottom;
};

// Each row gives the left, top, right and bottom factors: the share of the dialog's growth by
// which that edge moves. The index is the preset number listed in the header.
constexpr Preset kPresets[] = {
    {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 0}, {0, 0, 0, 1},
    {1, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1},
};

}  // namespace

CDlgLayout::~CDlgLayout()
{
    RemoveAll();
}

int CDlgLayout::AddControl(int id, int preset)
{
    // A preset outside 0..8 adds nothing and returns 0.
    if (preset < 0 || preset >= static_cast<int>(std::size(kPresets))) return 0;
    const Preset& p = kPresets[preset];
    return AddControlEx(id, p.left, p.top, p.right, p.bottom);
}

int CDlgLayout::AddControlEx(int id, float left, float top, float right, float bottom)
{
    // The negated form also refuses NaN factors.
    if (!(left >= 0 && left <= 1 && right >= 0 && right <= 1 && right >= left)) return 0;
    auto item = std::make_unique<CDlgLayoutItem>();
    item->m_id = id;
    item->m_left = left;
    item->m_top = top;
    item->m_right = right;
    item->m_bottom = bottom;
    m_items.push_back(std::move(item));
    return 1;
}

void CDlgLayout::Enable(bool on)
{
    if (!on) {
        m_enabled = false;
        return;
    }
    // Without a dialog, Enable(true) records nothing and leaves the layout disabled. Enable(false)
    // keeps the recorded rectangles for a later enable.
    if (m_dialog == nullptr) return;
    m_width = m_dialog->width();
    m_height = m_dialog->height();
    for (auto& item : m_items) {
        const QWidget* control = GetDlgItem(m_dialog, item->m_id);
        item->m_rect = control != nullptr ? control->geometry() : QRect();
    }
    m_enabled = true;
}

void CDlgLayout::OnSize(int width, int height)
{
    if (!m_enabled || m_dialog == nullptr) return;
    // Growth is measured from the recorded size and never negative, so shrinking below it puts
    // controls back at their recorded rectangles. For example, recorded width 300 and new width
    // 400 give dx 100: a right factor of 1 widens a control by 100, and 0.5 moves its edge by 50.
    const int dx = std::max(0, width - m_width);
    const int dy = std::max(0, height - m_height);
    for (const auto& item : m_items) {
        QWidget* control = GetDlgItem(m_dialog, item->m_id);
        if (control == nullptr) continue;
        // Edges as left/top inclusive and right/bottom exclusive; products truncate toward zero.
        const QRect& r = item->m_rect;
        const int left = r.left() + static_cast<int>(dx * item->m_left);
        const int top = r.top() + static_cast<int>(dy * item->m_top);
        // The right edge is taken as left + width (exclusive) because QRect::right() is inclusive,
        // so a control keeps its exact width when dx is 0.
        const int right = r.left() + r.width() + static_cast<int>(dx * item->m_right);
        const int bottom = r.top() + r.height() + static_cast<int>(dy * item->m_bottom);
        control->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
        control->update();
    }
    m_dialog->update();
}

void CDlgLayout::RemoveAll()
{
    m_items.clear();
}
