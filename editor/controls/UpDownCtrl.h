// An up-down control with its buddy edit (a spin box whose edit the owner reads and whose text
// changes it is told of), as the note-length and song-position spins drive three of them. The
// owner connects the buddy's textChanged to its change handlers. GUI thread only.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

class CUpDownCtrl : public QSpinBox {
    Q_OBJECT

public:
    explicit CUpDownCtrl(QWidget* parent = nullptr);

    QLineEdit* Buddy() const { return lineEdit(); }
    void SetRange32(int lower, int upper) { setRange(lower, upper); }
    int GetLower() const { return minimum(); }
    int GetUpper() const { return maximum(); }
    // Sets the position (kept in the range); returns the previous one.
    int SetPos32(int position);
    int GetPos32() const { return value(); }
    // The number the buddy shows, 0 when it shows none.
    int BuddyNumber() const;
    // Shows a number in the buddy that may lie outside the range, caret at its end.
    void ShowInBuddy(int number);
};
