/*
 * Shows a CImportOptions in a checkable tree of rows and feeds every user change back into it: the
 * file object prepares the options, RunImportOptions calls Attach to copy the title, prompt,
 * offset and rows into the widgets, and then runs the dialog modally. Check-box changes, the Space
 * key, the up-down buttons, singer double-clicks and OK each go to the matching CImportOptions
 * call, and the widgets are then refreshed from its state. While the rows are being rebuilt, the
 * m_filling flag keeps the tree's change signal from writing back into the options.
 */
#include "editor/app/ImportOptionsDlg.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"

CImportOptionsDlg::CImportOptionsDlg(QWidget* parent, CArdelDBManager* database)
    : QDialog(parent), m_database(database ? database : &theQPL)
{
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QString::number(kPromptId));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(kListId));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({QStringLiteral("Track"), QStringLiteral("Track Name"), QStringLiteral("Note"),
                             QStringLiteral("Remarks"), QStringLiteral("Singer")});
    // These are the starting pixel widths of the five columns, in the order of the header labels
    // above: Track, Track Name, Note, Remarks and Singer.
    const int widths[] = {80, 200, 50, 140, 150};
    for (int c = 0; c < 5; ++c) {
        m_list->setColumnWidth(c, widths[c]);
    }
    m_list->headerItem()->setTextAlignment(2, Qt::AlignRight);
    // The filter lets eventFilter catch Space before the tree does, so Space can toggle every
    // selected row.
    m_list->installEventFilter(this);
    auto* offsetLabel = new QLabel(QStringLiteral("Offset (measures):"), this);
    m_offset = new QLineEdit(this);
    m_offset->setObjectName(QString::number(kOffsetId));
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_up->setObjectName(QString::number(kUpDownId));
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CImportOptionsDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_up, &QToolButton::clicked, this, [this] { OnStep(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnStep(-1); });
    connect(m_list, &QTreeWidget::itemChanged, this, &CImportOptionsDlg::OnItemChanged);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
        // Only the Singer column opens the singer editor; a double-click on any other column does
        // nothing.
        if (column == 4) {
            OnSingerDoubleClicked(m_list->indexOfTopLevelItem(item));
        }
    });
    auto* offsetRow = new QHBoxLayout;
    offsetRow->addWidget(offsetLabel);
    offsetRow->addWidget(m_offset);
    offsetRow->addWidget(m_up);
    offsetRow->addWidget(m_down);
    offsetRow->addStretch();
    offsetRow->addWidget(ok);
    offsetRow->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_list);
    layout->addLayout(offsetRow);
    resize(660, 420);
}

void CImportOptionsDlg::Attach(CImportOptions& options)
{
    m_options = &options;
    setWindowTitle(QString::fromStdString(options.GetTitle()));
    m_prompt->setText(QString::fromStdString(options.GetPrompt()));
    // The edit box and both arrow buttons follow the options' offset flag together, so a disabled
    // offset cannot be stepped or typed.
    const bool offset = options.IsOffsetEnabled();
    m_offset->setEnabled(offset);
    m_up->setEnabled(offset);
    m_down->setEnabled(offset);
    m_offset->setText(QString::fromStdString(options.GetOffsetText()));
    FillRows();
    // The first row becomes current so the keyboard has a starting point; an empty list leaves
    // nothing current.
    if (m_list->topLevelItemCount() > 0) {
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    m_list->setFocus();
}

void CImportOptionsDlg::FillRows()
{
    // setCheckState below raises itemChanged, and the flag makes OnItemChanged ignore those calls
    // so rebuilding does not re-tick rows in the options.
    m_filling = true;
    m_list->clear();
    for (const CImportOptions::Row& row : m_options->GetRows()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setText(0, QString::fromStdString(row.track));
        item->setText(1, QString::fromStdString(row.name));
        item->setText(2, QString::fromStdString(row.notes));
        item->setTextAlignment(2, Qt::AlignRight);
        item->setText(3, QString::fromStdString(row.remarks));
        // With no singers in the database, the Singer column stays blank even when a row carries
        // singer text.
        if (!m_options->GetSingers().empty()) {
            item->setText(4, QString::fromStdString(row.singer));
        }
        item->setCheckState(0, row.ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_filling = false;
}

int CImportOptionsDlg::RunImportOptions(CImportOptions& options)
{
    Attach(options);
    // Accept and reject are mapped to the platform's OK and Cancel codes for the file object.
    return exec() == QDialog::Accepted ? cx::IDOK : cx::IDCANCEL;
}

void CImportOptionsDlg::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // Only column 0 holds the check box, so edits to other columns and changes made during
    // FillRows are skipped.
    if (m_filling || !m_options || column != 0) {
        return;
    }
    m_options->SetTicked(m_list->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    // The prompt is rebuilt after each tick change because the options produce its text from the
    // current ticks.
    m_prompt->setText(QString::fromStdString(m_options->GetPrompt()));
}

void CImportOptionsDlg::OnSpace()
{
    for (QTreeWidgetItem* item : m_list->selectedItems()) {
        // Each setCheckState raises itemChanged, so every toggled row reaches SetTicked through
        // OnItemChanged.
        item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void CImportOptionsDlg::OnStep(int delta)
{
    if (!m_options || !m_options->IsOffsetEnabled()) {
        return;
    }
    // The box's current text is handed over first so a number typed by hand is the base of the
    // step; StepOffset then keeps the result within 0..998.
    m_options->SetOffsetText(m_offset->text().toStdString());
    m_options->StepOffset(delta);
    m_offset->setText(QString::fromStdString(m_options->GetOffsetText()));
}

void CImportOptionsDlg::OnSingerDoubleClicked(int row)
{
    if (!m_options || row < 0 || row >= static_cast<int>(m_options->GetRows().size()) || m_options->GetRecords().empty()) {
        return;
    }
    // In channel mode every row is a channel slot of the single first record, so the row number
    // indexes its per-channel arrays; otherwise each row is its own record.
    const tagImportTrackRecord& r = m_options->IsChannelMode() ? m_options->GetRecords().front()
                                                               : m_options->GetRecords()[static_cast<size_t>(row)];
    int language = m_options->IsChannelMode() ? r.channelLanguage[static_cast<size_t>(row)] : r.language;
    int program = m_options->IsChannelMode() ? r.channelProgram[static_cast<size_t>(row)] : r.program;
    // The editor is given a zeroed 16384-byte buffer whose contents are not read back here.
    std::vector<uint8_t> changes(16384, 0);
    m_database->SetVoiceEditDialogMode(1);
    const int result = m_database->OpenVoiceEditDialog(&language, &program, changes.data());
    // The new singer is taken only when the result is not -1, has bit 0x01 set and has bit 0x80
    // clear; any other result leaves the row unchanged.
    if (result != -1 && (result & 1) && !(result & 0x80)) {
        m_options->SetRowSinger(row, language, program);
        if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
            item->setText(4, QString::fromStdString(m_options->GetRows()[static_cast<size_t>(row)].singer));
        }
    }
}

void CImportOptionsDlg::OnOK()
{
    if (!m_options) {
        reject();
        return;
    }
    // A disabled offset sends an empty text, so no stale number from the box reaches the checks.
    m_options->SetOffsetText(m_options->IsOffsetEnabled() ? m_offset->text().toStdString() : std::string());
    if (m_options->OnOK()) {
        accept();
        return;
    }
    // When a check fails the dialog stays open, and the box is refreshed with whatever text the
    // options now hold.
    m_offset->setText(QString::fromStdString(m_options->GetOffsetText()));
}

bool CImportOptionsDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Space toggles every selected row, not only the current one.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        OnSpace();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
