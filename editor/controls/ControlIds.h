// Control ids and the notification codes that the shared controls send to their parents. A
// control's id is its object name written as a decimal number (as in every dialog of the
// system), so that a dialog finds its controls by id. Pure functions on widgets; GUI thread only.
#pragma once

class QWidget;

// Codes carried by the controls' command and notify signals.
inline constexpr int kInPlaceEditEnded = 0x0F00;  // the in-place edit ended (read its end reason)
inline constexpr int kValueUpdate = 0x0401;       // a value is about to change / changing
inline constexpr int kValueChange = 0x0301;       // a value changed
inline constexpr int NM_CLICK = -2;               // grid: after a left button press
inline constexpr int NM_DBLCLK = -3;              // grid: after a left double click

// The id of a control, 0 when its name is not a number.
int GetDlgCtrlID(const QWidget* control);
void SetDlgCtrlID(QWidget* control, int id);
// The child of a dialog (at any depth) with that id, or null.
QWidget* GetDlgItem(const QWidget* dialog, int id);
