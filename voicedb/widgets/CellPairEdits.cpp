/*
 * Implements the cell copy edits. Each CCellSpinBox takes any typed int, but its buttons stay
 * within 0..127. CCellPairEdits makes four boxes under a dialog, shows the four cell fields in
 * them, and on OK reads them back. CreateCellEdits must run before the other calls, which use
 * m_edits.
 */
#include "voicedb/widgets/CellPairEdits.h"

#include <climits>

#include "platform/MessageBox.h"

CCellSpinBox::CCellSpinBox(QWidget* parent) : QSpinBox(parent)
{
    // The full int range lets a typed 300 reach TakeCellValues instead of being clipped.
    setRange(INT_MIN, INT_MAX);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
}

void CCellSpinBox::stepBy(int steps)
{
    // Widening keeps value()+steps from overflowing; a typed 300 stepped up becomes 127.
    long long next = static_cast<long long>(value()) + steps;
    if (next < kSpinMin) next = kSpinMin;
    if (next > kSpinMax) next = kSpinMax;
    setValue(static_cast<int>(next));
}

QAbstractSpinBox::StepEnabled CCellSpinBox::stepEnabled() const
{
    StepEnabled enabled = StepNone;
    if (value() < kSpinMax) enabled |= StepUpEnabled;
    if (value() > kSpinMin) enabled |= StepDownEnabled;
    return enabled;
}

QSpinBox* CCellPairEdits::Control(int id) const
{
    switch (id) {
    case IDC_SOURCE_BANK:
    case IDC_SOURCE_BANK_SPIN:
        // An edit id and its up-down id give the same box.
        return m_edits[0];
    case IDC_SOURCE_PROGRAM:
    case IDC_SOURCE_PROGRAM_SPIN:
        return m_edits[1];
    case IDC_DEST_BANK:
    case IDC_DEST_BANK_SPIN:
        return m_edits[2];
    case IDC_DEST_PROGRAM:
    case IDC_DEST_PROGRAM_SPIN:
        return m_edits[3];
    default:
        return nullptr;
    }
}

void CCellPairEdits::CreateCellEdits(QWidget* dialog)
{
    for (int i = 0; i < kEditCount; ++i) {
        m_edits[i] = new CCellSpinBox(dialog);
        m_edits[i]->setObjectName(QString::number(kEditIds[i]));
    }
}

void CCellPairEdits::ShowCellValues()
{
    const int values[kEditCount] = {m_sourceBank, m_sourceProgram, m_destBank, m_destProgram};
    for (int i = 0; i < kEditCount; ++i) m_edits[i]->setValue(values[i]);
}

bool CCellPairEdits::TakeCellValues(const std::string& caption)
{
    int values[kEditCount];
    for (int i = 0; i < kEditCount; ++i) {
        // This commits text still being typed.
        m_edits[i]->interpretText();
        values[i] = m_edits[i]->value();
    }
    for (int value : values) {
        // Negative values pass this check.
        if (value >= 128) {
            cx::MessageBox("range over!!", caption, cx::MB_OK);
            return false;
        }
    }
    if (values[0] == values[2] && values[1] == values[3]) {
        cx::MessageBox("same value!!", caption, cx::MB_OK);
        return false;
    }
    // The fields change only once every check has passed.
    m_sourceBank = values[0];
    m_sourceProgram = values[1];
    m_destBank = values[2];
    m_destProgram = values[3];
    return true;
}
