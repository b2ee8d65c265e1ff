/*
 * Shows a syllable's phoneme table in two columns and edits the consonant adjustment in place. The
 * editor is a line edit plus a vertical scroll bar used as a spin, laid over the clicked cell. A
 * left click in the adjustment column starts an edit through BeginEdit. Enter, losing focus, a
 * click on another cell or a press on the header commits it through EndEdit, and Escape discards
 * it. m_editRow is -1 while no edit is open. m_ending stops EndEdit from running again while a
 * message box it shows takes the focus away.
 */
#include "editor/app/PhonemeListCtrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InvalidParameter.h"
#include "platform/MessageBox.h"
#include "seqlib/model/PhoneticDic.h"

namespace {

constexpr int kMinimum = 0;
// The same bounds serve as the spin's range and as the check on commit.
constexpr int kMaximum = 127;

}  // namespace

CPhonemeListCtrl::CPhonemeListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    // Qt's own item editing is off, so the overlaid edit is the only way to change a value.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header presses reach eventFilter through the header's viewport.
    header()->viewport()->installEventFilter(this);
}

// Can run again on the same control: it clears the rows and the modified flag, but creates the
// edit and spin only on the first call.
int CPhonemeListCtrl::Init(int language, std::vector<tagPhonemeRecord>* table)
{
    if (table == nullptr) return 0;
    m_language = language;
    m_table = table;
    m_modified = false;
    clear();
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Phoneme"), QStringLiteral("Consonant Adjustment")});
    headerItem()->setTextAlignment(kSymbolColumn, Qt::AlignCenter);
    headerItem()->setTextAlignment(kAdjustmentColumn, Qt::AlignCenter);
    setColumnWidth(kSymbolColumn, 60);
    setColumnWidth(kAdjustmentColumn, 150);
    for (const tagPhonemeRecord& record : *table) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(kSymbolColumn, QString::fromUtf8(record.symbol));
        item->setText(kAdjustmentColumn, QString::number(record.adjustment));
        item->setTextAlignment(kSymbolColumn, Qt::AlignCenter);
        item->setTextAlignment(kAdjustmentColumn, Qt::AlignCenter);
    }
    if (m_edit == nullptr) {
        m_edit = new QLineEdit(viewport());
        SetDlgCtrlID(m_edit, kEditId);
        m_edit->setAlignment(Qt::AlignCenter);
        m_edit->hide();
        m_edit->installEventFilter(this);
        m_spin = new QScrollBar(Qt::Vertical, viewport());
        SetDlgCtrlID(m_spin, kSpinId);
        // Inverted so the maximum sits at the top, as on a spin whose up arrow raises the number.
        m_spin->setInvertedAppearance(true);
        m_spin->hide();
        // The spin sets its buddy's number.
        connect(m_spin, &QScrollBar::valueChanged, this, [this](int value) {
            // The guard keeps a value change with no edit open from writing into the hidden edit.
            if (m_editRow >= 0) m_edit->setText(QString::number(value));
        });
    }
    m_editRow = -1;
    return 1;
}

// A symbol is editable when the dictionary counts it as a consonant on its own, or as a consonant
// paired with the symbol of any other row. A missing table or an out-of-range row is not editable.
bool CPhonemeListCtrl::IsEditable(int row) const
{
    if (m_table == nullptr || row < 0 || row >= static_cast<int>(m_table->size())) return false;
    const char* symbol = (*m_table)[static_cast<size_t>(row)].symbol;
    if (CxPhoneticDic::IsConsonant(symbol, nullptr, m_language)) return true;
    for (size_t other = 0; other < m_table->size(); ++other) {
        if (static_cast<int>(other) != row && CxPhoneticDic::IsConsonant(symbol, (*m_table)[other].symbol, m_language)) {
            return true;
        }
    }
    return false;
}

int CPhonemeListCtrl::BeginEdit(int row)
{
    // -1 reopens a running edit, for example after a click was refused because of an invalid
    // value.
    if (row == -1) {
        if (m_editRow < 0) return 0;
        m_edit->show();
        m_spin->show();
        m_edit->setFocus(Qt::OtherFocusReason);
        m_edit->selectAll();
        return 1;
    }
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr || !IsEditable(row)) {
        cx::MessageBeep(cx::MB_ICONASTERISK);
        return 0;
    }
    // The cell is the item's row cut to the adjustment column. The edit is 48 pixels wide, centred
    // in the cell, or starting at the cell's left edge when the cell is narrower than 48. The
    // 15-pixel spin sits to its right. For example, a cell from x 60 to 209 has its centre at 134,
    // so the edit spans 110 to 157 and the spin 158 to 172.
    const QRect cell = visualItemRect(item).intersected(
        QRect(columnViewportPosition(kAdjustmentColumn), 0, columnWidth(kAdjustmentColumn), viewport()->height()));
    const int centre = cell.width() >= 48 ? cell.center().x() : cell.left() + 24;
    m_edit->setGeometry(QRect(QPoint(centre - 24, cell.top() - 2), QPoint(centre + 24 - 1, cell.bottom() + 1)));
    m_spin->setGeometry(QRect(QPoint(centre + 24, cell.top() - 2), QPoint(centre + 39 - 1, cell.bottom() + 1)));
    m_edit->setFont(font());
    m_editRow = row;
    m_spin->setRange(kMinimum, kMaximum);
    // Starts from the stored value, not the text shown in the row.
    const int value = (*m_table)[static_cast<size_t>(row)].adjustment;
    m_spin->setValue(value);
    m_edit->setText(QString::number(value));
    setCurrentItem(item);
    m_edit->show();
    m_spin->show();
    m_edit->setFocus(Qt::OtherFocusReason);
    m_edit->selectAll();
    return 1;
}

int CPhonemeListCtrl::EndEdit(bool showMessage, bool commit)
{
    // Nothing open, or a call during a running EndEdit, counts as success.
    if (m_edit == nullptr || m_ending) return 1;
    m_ending = true;
    if (commit && m_editRow >= 0) {
        bool ok = false;
        const int value = m_edit->text().trimmed().toInt(&ok);
        // Non-numbers, empty text and values outside 0 to 127 keep the edit open with its text
        // selected and return 0. For example, "130" fails, while " 64 " passes after trimming.
        if (!ok || value < kMinimum || value > kMaximum) {
            if (showMessage) ShowInvalidParameter(kMinimum, kMaximum);
            m_edit->setFocus(Qt::OtherFocusReason);
            m_edit->selectAll();
            // Cleared before returning, so the next attempt can run.
            m_ending = false;
            return 0;
        }
        (*m_table)[static_cast<size_t>(m_editRow)].adjustment = static_cast<uint8_t>(value);
        if (QTreeWidgetItem* item = topLevelItem(m_editRow)) item->setText(kAdjustmentColumn, QString::number(value));
        m_modified = true;
    } else if (m_editRow >= 0) {
        // On discard the spin goes back to the stored value.
        m_spin->setValue((*m_table)[static_cast<size_t>(m_editRow)].adjustment);
    }
    m_edit->clear();
    m_edit->hide();
    m_spin->hide();
    m_editRow = -1;
    m_ending = false;
    return 1;
}

void CPhonemeListCtrl::OnCellClicked(int row, int column)
{
    // An invalid value that is still open is shown again, without a message, and the click has no
    // further effect.
    if (m_editRow >= 0 && !EndEdit(false, true)) {
        BeginEdit(-1);
        return;
    }
    // Only the adjustment column starts an edit; BeginEdit beeps for vowels.
    if (column == kAdjustmentColumn) BeginEdit(row);
}

void CPhonemeListCtrl::OnHeaderPressed()
{
    if (m_editRow >= 0) EndEdit(true, true);
}

bool CPhonemeListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && m_edit != nullptr) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Focus returns to the list only when the commit succeeded.
                if (EndEdit(true, true)) setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (key == Qt::Key_Escape) {
                EndEdit(false, false);
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_editRow >= 0 && !m_ending) {
            EndEdit(true, true);
        }
    } else if (watched == header()->viewport() && event->type() == QEvent::MouseButtonPress) {
        OnHeaderPressed();
    }
    // Apart from Enter and Escape in the edit, events go on to the base class.
    return QTreeWidget::eventFilter(watched, event);
}

void CPhonemeListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base class runs first, so the clicked row is current before an edit starts.
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid()) return;
    OnCellClicked(index.row(), index.column());
}
