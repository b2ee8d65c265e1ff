/*
 * Edits a time signature and the measure range it applies to. OnInitDialog turns the caller's
 * absolute measures into displayed ones and sets the ranges. OnFromChanged and OnToClicked keep
 * the To spin's lower bound at From. OnOK checks the typed values and turns them back into
 * absolute measures. An event filter on the two position edits rejects disallowed keys with a
 * beep.
 */
#include "editor/app/BeatChangeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <utility>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/MessageBox.h"

CBeatChangeDlg::CBeatChangeDlg(QWidget* parent) : CModalDialog(parent)
{
    setWindowTitle(QStringLiteral("Beat Change"));
    m_numeratorSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_numeratorSpin, 1115);
    SetDlgCtrlID(m_numeratorSpin->Buddy(), 1164);
    m_denominator = new QComboBox(this);
    SetDlgCtrlID(m_denominator, 1165);
    for (size_t i = 0; i < kDenominators.size(); ++i) {
        // The item data is the index, which equals the exponent: index 3, "8", is 2^3.
        m_denominator->addItem(QString::fromLatin1(kDenominators[i]), static_cast<int>(i));
    }
    m_fromSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_fromSpin, 1113);
    SetDlgCtrlID(m_fromSpin->Buddy(), 1166);
    m_toBox = new QCheckBox(QStringLiteral("To"), this);
    SetDlgCtrlID(m_toBox, 1168);
    m_toSpin = new CUpDownCtrl(this);
    SetDlgCtrlID(m_toSpin, 1114);
    SetDlgCtrlID(m_toSpin->Buddy(), 1167);
    // Lets eventFilter see key presses in the two position edits.
    m_fromSpin->Buddy()->installEventFilter(this);
    m_toSpin->Buddy()->installEventFilter(this);
    // textChanged fires on every keystroke, so To's range follows From while the user types.
    connect(m_fromSpin, &QSpinBox::textChanged, this, [this] { OnFromChanged(); });
    connect(m_toBox, &QCheckBox::clicked, this, [this] { OnToClicked(); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Beat :"), this), 0, 0);
    grid->addWidget(m_numeratorSpin, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("/"), this), 0, 2);
    grid->addWidget(m_denominator, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("(1 - 255)"), this), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Position :"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 1, 1);
    grid->addWidget(m_fromSpin, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Measure"), this), 1, 4);
    grid->addWidget(m_toBox, 2, 1);
    grid->addWidget(m_toSpin, 2, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Measure"), this), 2, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
}

bool CBeatChangeDlg::OnInitDialog()
{
    m_numeratorSpin->SetRange32(1, 255);
    m_numeratorSpin->SetPos32(m_numerator);
    const int entry = m_denominator->findData(static_cast<int>(m_exponent));
    // An exponent with no entry falls back to index 2, "4".
    m_denominator->setCurrentIndex(entry >= 0 ? entry : 2);
    // The lowest displayed measure: with 4 pre-measures it is 1 - 4 = -3, so the pre-measures show
    // as -3..0.
    const int lowest = 1 - m_preMeasures;
    m_fromSpin->SetRange32(lowest, kLastMeasure);
    m_toSpin->SetRange32(lowest, kLastMeasure);
    // Absolute to displayed: start 4 with 4 pre-measures shows as 1.
    m_fromSpin->SetPos32(m_startMeasure - m_preMeasures + 1);
    m_toSpin->SetPos32(m_endMeasure - m_preMeasures + 1);
    m_toBox->setChecked(m_toFlag != 0);
    if (m_toFlag) m_toSpin->SetRange32(m_fromSpin->GetPos32(), kLastMeasure);
    m_fromSpin->setEnabled(m_measureEditable != 0);
    m_toBox->setEnabled(m_measureEditable != 0);
    EnableTo();
    return true;
}

void CBeatChangeDlg::EnableTo()
{
    // The To spin is editable only when measures are editable and To is checked.
    m_toSpin->setEnabled(m_measureEditable != 0 && m_toBox->isChecked());
}

void CBeatChangeDlg::OnToClicked()
{
    // Checking To lifts To's lower bound to the typed From; unchecking leaves the range as it was.
    if (m_toBox->isChecked()) m_toSpin->SetRange32(m_fromSpin->BuddyNumber(), kLastMeasure);
    EnableTo();
}

void CBeatChangeDlg::OnFromChanged()
{
    const int from = m_fromSpin->BuddyNumber();
    // A From outside its own range or past kLastMeasure leaves the To spin alone.
    if (from < m_fromSpin->GetLower() || from > kLastMeasure) return;
    const int to = m_toSpin->BuddyNumber();
    m_toSpin->SetRange32(from, kLastMeasure);
    // Pulls To up to From so the range never runs backwards.
    if (to < from) m_toSpin->SetPos32(from);
}

bool CBeatChangeDlg::IsPositionChar(char32_t ch) const
{
    // Control characters pass so Backspace and similar keys work. "-" is needed only when the
    // lowest displayed measure is negative, which holds for more than one pre-measure; with
    // exactly one, the lowest is 0.
    return ch < 0x20 || ch == 0x7F || (ch >= U'0' && ch <= U'9') || (ch == U'-' && m_preMeasures > 1);
}

bool CBeatChangeDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only the first character is checked. Keys with no text, such as arrows, pass; returning
        // true swallows the key.
        if (!text.isEmpty() && !IsPositionChar(text[0].unicode())) {
            cx::MessageBeep(cx::MB_OK);
            return true;
        }
    }
    return CModalDialog::eventFilter(watched, event);
}

bool CBeatChangeDlg::OnOK()
{
    // Returns true after reporting the range, focusing the spin and selecting its text.
    auto refuse = [](CUpDownCtrl* spin) {
        const int typed = spin->BuddyNumber();
        if (typed >= spin->GetLower() && typed <= spin->GetUpper()) return false;
        ShowInvalidParameter(spin->GetLower(), spin->GetUpper());
        spin->setFocus();
        spin->Buddy()->selectAll();
        return true;
    };
    const bool to = m_toBox->isChecked();
    // Checked in order From, To (only when checked), numerator; the first failure stops the others
    // and keeps the dialog open.
    if (refuse(m_fromSpin) || (to && refuse(m_toSpin)) || refuse(m_numeratorSpin)) return false;
    m_numerator = static_cast<uint8_t>(m_numeratorSpin->BuddyNumber());
    m_exponent = static_cast<uint8_t>(m_denominator->currentData().toInt());
    m_toFlag = to ? 1 : 0;
    // Displayed to absolute: 1 with 4 pre-measures becomes 4.
    m_startMeasure = m_fromSpin->BuddyNumber() + m_preMeasures - 1;
    if (to) {
        m_endMeasure = m_toSpin->BuddyNumber() + m_preMeasures - 1;
        // Keeps start no later than end. Without To, m_endMeasure keeps the caller's value.
        if (m_endMeasure < m_startMeasure) std::swap(m_startMeasure, m_endMeasure);
    }
    return CModalDialog::OnOK();
}
