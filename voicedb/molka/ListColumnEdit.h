// The in-place editor of the singer editor's voice list: a small child window over one cell
// of the list with an edit box and, for numbers, an up-down part. Enter or losing the focus
// ends the edit; Escape ends it without a change. On ending it tells its owner, in this order:
// 1026 (check the text) and 1025 (apply it) when the text was changed, then always 1028 (the
// edit is over); wParam is the row in the low 16 bits and the column in the high 16 bits. It
// then deletes itself (later, from the event loop). GUI thread only.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <functional>

class QToolButton;

// Messages sent to the owner.
inline constexpr int kEditApply = 1025;  // WM_USER + 1
inline constexpr int kEditCheck = 1026;  // WM_USER + 2
inline constexpr int kEditFocus = 1027;  // WM_USER + 3, to the editor itself
inline constexpr int kEditEnded = 1028;  // WM_USER + 4

class CListColumnEdit;

// The edit box: Enter ends the edit, Escape ends it unmodified, every change sets modified.
class CColumnEditBox : public QLineEdit {
public:
    explicit CColumnEditBox(CListColumnEdit* editor);
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CListColumnEdit* m_editor;
    bool m_modified = false;
};

// The up-down part: two arrow buttons that step the editor's value.
class CNotifySpinButton : public QWidget {
public:
    explicit CNotifySpinButton(CListColumnEdit* editor);
    QToolButton* Up() const { return m_up; }
    QToolButton* Down() const { return m_down; }
    int Position() const { return m_position; }
    void SetPosition(int position) { m_position = position; }

protected:
    // Losing the focus asks the editor whether the edit is over.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CListColumnEdit* m_editor;
    QToolButton* m_up;
    QToolButton* m_down;
    int m_position = 0;
};

class CListColumnEdit : public QWidget {
public:
    using Owner = std::function<void(int message, uint32_t wParam)>;
    static constexpr int kSpinWidth = 18;

    // Over rect of parent (the list's viewport); with an up-down part when withSpin, for a
    // number in minimum..maximum.
    CListColumnEdit(QWidget* parent, const QRect& rect, const QString& text, bool withSpin, int minimum, int maximum,
                    int row, int column, Owner owner);
    ~CListColumnEdit() override;

    CColumnEditBox* EditBox() const { return m_edit; }
    CNotifySpinButton* SpinButton() const { return m_spin; }
    bool Modified() const { return m_edit->Modified(); }
    void SetModified(bool modified) { m_edit->SetModified(modified); }
    QString Text() const { return m_edit->text(); }
    int Value() const { return m_value; }
    uint32_t RowColumn() const { return m_rowColumn; }

    // Ends the edit (once): see the file comment.
    void EndEdit();
    // An up-down step of +1 or -1.
    void OnSpin(int step);
    // Message 1027: ends the edit when the focus has left both parts.
    void OnFocusCheck();
    void PostFocusCheck();

private:
    int Clamp(int value) const { return value < m_minimum ? m_minimum : (value > m_maximum ? m_maximum : value); }

    CColumnEditBox* m_edit = nullptr;
    CNotifySpinButton* m_spin = nullptr;
    Owner m_owner;
    uint32_t m_rowColumn;
    QString m_initialText;
    int m_value = 0;
    int m_minimum = 0;
    int m_maximum = 0;
    bool m_ended = false;
};
