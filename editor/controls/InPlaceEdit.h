// The edit box that windows pop up over a cell or field to type a value. Editing ends on Enter
// (reason 2, modified flag kept), Escape (3, flag cleared), Tab when Tab ends editing (4), focus
// loss (1) and the mouse wheel unless it is ignored (5); the parent is told through command(id,
// 0x0F00) and reads EndReason() and isModified(). Cancel ends without telling (reason -1).
// GUI thread only.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    enum EndReason : int {
        kEditing = 0,
        kFocusLost = 1,
        kEnter = 2,
        kEscape = 3,
        kTab = 4,
        kWheel = 5,
        kCancelled = -1,
    };

    explicit CInPlaceEdit(QWidget* parent = nullptr);

    QColor SetBkColor(const QColor& colour);
    QColor BkColor() const { return m_background; }
    void SetText(const QString& text);
    QString LastText() const { return m_lastText; }
    // Starts editing: limit above 0 sets the text limit; a given text replaces the text; all is
    // selected and the edit takes the focus.
    void Begin(const QString* text, int limit);
    // Selects all and takes the focus again, editing on (after a value was refused).
    void Resume();
    int Cancel();
    int End(int reason, bool keepModified);

    bool IsEditing() const { return m_editing; }
    int EndReasonCode() const { return m_endReason; }
    void SetTabEnds(bool on) { m_tabEnds = on; }
    void SetIgnoreWheel(bool on) { m_ignoreWheel = on; }

signals:
    void command(int id, int code);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QColor m_background;
    QString m_lastText;
    bool m_tabEnds = false;
    bool m_ignoreWheel = true;
    bool m_editing = false;
    int m_endReason = kEditing;
};
