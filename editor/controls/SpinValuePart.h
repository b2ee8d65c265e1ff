// A windowless spin value embedded in an owner window: the value drawn in a field with an up and
// a down arrow at the right. A held arrow steps the value along a step table (by 1 for 4 s, then
// by 5, 10, 50, 100, each stage starting on a multiple of its step), showing each step and
// changing the value once, on release. A double click on the field types a value into an attached
// in-place edit. Changes are told to the owner's parent through command(owner id, 0x0401) then
// command(owner id, 0x0301). Geometry and values work on an owner never shown; the held arrow
// reads its input from an input source (a nested event loop unless a test sets one). GUI thread.
#pragma once

#include <QFont>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <vector>

#include "editor/controls/ImageList.h"
#include "editor/controls/InputSource.h"

class CInPlaceEdit;
class QPainter;
class QWidget;

struct tagSpinStep {
    int32_t seconds;  // how long the stage lasts
    int32_t step;
};

class CSpinValuePart : public QObject {
    Q_OBJECT

public:
    enum HitCode : int {
        kOutside = 0,
        kInside = 0x1000,
        kValueField = 0x1001,
        kUpArrow = 0x1002,
        kDownArrow = 0x1004,
    };
    enum ArrowState : int { kNormal = 0, kPressed = 1, kDisabled = 3 };
    static constexpr int kRepeatTimer = 100;
    static constexpr int kEditId = 1021;
    static constexpr int kArrowWidth = 15;
    static constexpr int kArrowHeight = 7;

    CSpinValuePart();
    ~CSpinValuePart() override;

    // With an edit, typing is allowed.
    void Attach(QWidget* owner, CInPlaceEdit* edit);
    void SetStepTable(const std::vector<tagSpinStep>& steps);
    void SetRange(int minimum, int maximum);
    void SetPos(int value);
    int HitTest(int x, int y) const;
    void Enable(bool on);
    int BeginEdit();
    int EndEdit(bool commit);
    void EndEditClamped();
    void ChangeValue(int value, bool notify);
    void NotifyUpdate();
    void NotifyChange();

    void OnLButtonDown(unsigned flags, int x, int y);
    void OnLButtonDblClk(unsigned flags, int x, int y);
    void OnEraseBkgnd(QPainter& painter) const;
    void OnPaint(QPainter& painter) const;

    void SetRect(const QRect& rect) { m_rect = rect; }
    QRect Rect() const { return m_rect; }
    QRect ValueRect() const;
    QRect UpArrowRect() const;
    QRect DownArrowRect() const;

    int GetPos() const { return m_value; }
    int ShownValue() const { return m_shown; }
    int Minimum() const { return m_minimum; }
    int Maximum() const { return m_maximum; }
    int UpArrowState() const { return (m_arrows >> 4) & 0xF; }
    int DownArrowState() const { return m_arrows & 0xF; }
    bool IsEnabled() const { return m_enabled; }
    bool IsTyping() const { return m_typing; }
    CInPlaceEdit* Edit() const { return m_edit; }
    void SetRepeatDelay(int ms) { m_repeatDelay = ms; }
    void SetInputSource(IInputSource* source) { m_input = source; }

signals:
    void command(int id, int code);

private:
    void UpdateArrows();
    void SetArrow(bool up, int state);
    void Repeat(bool up);
    void Redraw(const QRect& area) const;
    int Clamp(int value) const;
    bool ReadTyped(int& number) const;
    void CloseEdit();

    QWidget* m_owner = nullptr;
    CInPlaceEdit* m_edit = nullptr;
    bool m_enabled = true;
    int m_value = 0;
    int m_shown = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_typingAllowed = false;
    bool m_typing = false;
    int m_repeatDelay = 200;
    std::vector<tagSpinStep> m_steps;
    int m_leftMargin = 5;
    int m_rightMargin = 5;
    int m_arrows = 0;
    QRect m_rect;
    CImageList m_arrowImages;
    QFont m_font;
    IInputSource* m_input = nullptr;
};
