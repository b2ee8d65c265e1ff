/*
 * Positions go through QSpinBox's value and setValue, which keep them in range. BuddyNumber and
 * ShowInBuddy use the line edit's text directly, so out-of-range numbers can be read and shown.
 */
#include "editor/controls/UpDownCtrl.h"

CUpDownCtrl::CUpDownCtrl(QWidget* parent) : QSpinBox(parent)
{
    setKeyboardTracking(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

int CUpDownCtrl::SetPos32(int position)
{
    const int previous = value();
    setValue(position);
    return previous;
}

int CUpDownCtrl::BuddyNumber() const
{
    bool ok = false;
    const int number = lineEdit()->text().trimmed().toInt(&ok);
    // A lone "-" or an empty buddy reads as 0.
    return ok ? number : 0;
}

void CUpDownCtrl::ShowInBuddy(int number)
{
    lineEdit()->setText(QString::number(number));
    lineEdit()->setCursorPosition(static_cast<int>(lineEdit()->text().size()));
}
