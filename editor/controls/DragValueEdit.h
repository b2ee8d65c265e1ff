// An edit box whose integer value the user drags up and down with the mouse (one per pixel, up
// adds), turns with the wheel (one per notch, ten with Shift, Ctrl or the middle button), or
// types after a click on the focused box. Every change goes to the parent as command(id, 0x0401)
// then command(id, 0x0301); a parent that changes the value on 0x0401 stops the rest. The press
// wait and the drag read their input from an input source (a nested event loop unless a test
// sets one). GUI thread only.
#pragma once

#include <QLineEdit>
#include <QPoint>

#include "editor/controls/InputSource.h"

class CDragValueEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kWaitTimer = 100;
    static constexpr int kWaitMs = 200;

    explicit CDragValueEdit(QWidget* parent = nullptr);

    void SetValue(int value, bool notify);
    int GetValue() const { return m_value; }
    void SetRange(int minimum, int maximum);
    void NotifyChanging();
    void NotifyChanged();

    bool IsTyping() const { return m_typing; }
    void SetTypingAllowed(bool on) { m_typingAllowed = on; }
    void SetInputSource(IInputSource* source) { m_input = source; }

    // The press wait and drag from a point (the mouse handler's loop).
    void OnLButtonDown(QPoint point);
    // One wheel message: delta in 120ths of a notch.
    void OnMouseWheel(int delta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
    // Ends typing: with commit an out-of-range number beeps, shows the message and typing goes on
    // (false); true once typing ended.
    bool EndTyping(bool commit);

signals:
    void command(int id, int code);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int Clamp(int value) const;
    void StartTyping();
    void UpdateLook();
    void Grab();
    void Ungrab();

    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_typingAllowed = true;
    bool m_typing = false;
    bool m_grabbed = false;
    IInputSource* m_input = nullptr;
};
