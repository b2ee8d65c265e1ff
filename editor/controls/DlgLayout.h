// Moves and stretches a resizable dialog's controls as it grows. Each anchored control (found by
// its id) keeps the rectangle it had when the layout was enabled, and follows the growth of the
// dialog over its size at that moment by four factors (left, top, right, bottom edge). A dialog
// smaller than then keeps the recorded layout. The dialog owns the layout; GUI thread only.
#pragma once

#include <QRect>
#include <memory>
#include <vector>

class QWidget;

class CDlgLayoutItem {
public:
    virtual ~CDlgLayoutItem() = default;

    int m_id = 0;
    float m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
    QRect m_rect;  // in the dialog's client coordinates, when the layout was enabled
};

class CDlgLayout {
public:
    explicit CDlgLayout(QWidget* dialog = nullptr) : m_dialog(dialog) {}
    virtual ~CDlgLayout();

    void SetDialog(QWidget* dialog) { m_dialog = dialog; }
    // Presets 0..8: stays, moves right and down, stretches both ways, stretches horizontally,
    // stretches vertically, moves right, moves down, moves right and stretches vertically, moves
    // down and stretches horizontally. 0 for another preset.
    int AddControl(int id, int preset);
    // Refused (0) unless 0 <= left <= right <= 1; top and bottom are free.
    int AddControlEx(int id, float left, float top, float right, float bottom);
    void Enable(bool on);
    void OnSize(int width, int height);
    void RemoveAll();

    bool IsEnabled() const { return m_enabled; }
    size_t Count() const { return m_items.size(); }

private:
    QWidget* m_dialog;
    int m_width = 0;
    int m_height = 0;
    std::vector<std::unique_ptr<CDlgLayoutItem>> m_items;
    bool m_enabled = false;
};
