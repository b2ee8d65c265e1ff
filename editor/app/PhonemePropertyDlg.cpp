/*
 * Builds the Phoneme Property dialog as a column of five labelled read-outs, the phoneme list and
 * OK/Cancel, and fills them from the public fields on the first show. showEvent calls OnInitDialog
 * once, and ReadOut maps a read-out's control id back to its text.
 */
#include "editor/app/PhonemePropertyDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editor/app/LyricsEventListCtrl.h"
#include "editor/controls/ControlIds.h"

namespace {

// The five read-outs take ids 1058 to 1062 in label order; ReadOut relies on this run of ids.
constexpr int kFirstReadOut = 1058;

}  // namespace

CPhonemePropertyDlg::CPhonemePropertyDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Phoneme Property"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    static const char* const labels[5] = {"Property :", "Position :", "Note :", "Lyric :", "Phoneme :"};
    for (int i = 0; i < 5; ++i) {
        fields->addWidget(new QLabel(QString::fromLatin1(labels[i]), this), i, 0);
        m_readOuts[i] = new QLabel(this);
        SetDlgCtrlID(m_readOuts[i], kFirstReadOut + i);
        fields->addWidget(m_readOuts[i], i, 1);
    }
    layout->addLayout(fields);
    m_list = new CPhonemeListCtrl(this);
    SetDlgCtrlID(m_list, kListId);
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool CPhonemePropertyDlg::OnInitDialog()
{
    m_initialised = true;
    // The flag is set before the list is filled, so a failed Init is not retried on later shows
    // and the read-outs stay empty.
    if (!m_list->Init(m_language, m_table)) return false;
    m_readOuts[0]->setText(m_property);
    // Measure and beat are shown counting from one, and the tick is padded to three digits:
    // measure 0, beat 2, tick 5 gives "1 : 3 : 005".
    m_readOuts[1]->setText(
        QString::asprintf("%d : %d : %03d", m_position.measure + 1, m_position.beat + 1, m_position.tick));
    m_readOuts[2]->setText(CLyricsEventListCtrl::NoteName(m_noteNumber));
    m_readOuts[3]->setText(m_lyric);
    m_readOuts[4]->setText(m_phonemes);
    if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

QString CPhonemePropertyDlg::ReadOut(int id) const
{
    // An id outside 1058..1062 gives an empty string instead of an out-of-range access.
    const int i = id - kFirstReadOut;
    return i >= 0 && i < 5 ? m_readOuts[i]->text() : QString();
}

void CPhonemePropertyDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}
