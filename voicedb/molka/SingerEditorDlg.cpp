/*
 * Runs a modal editor over the manager's virtual voices: every bank/program cell from 0 to 127
 * that has a name becomes a list row, and the current row's parameters are shown in spin boxes.
 * Editing is allowed only while the dialog holds a lock stored as a timestamp in the registry; a
 * periodic timer renews that lock, or tries to take it and otherwise reloads the list whenever
 * another process bumps the update stamp. Taking the lock first backs up all voices; each cell's
 * state before its first change is kept as a snapshot. On OK the current voice is saved and the
 * snapshots decide which cells really changed; on Cancel the manager is asked to undo everything
 * and the results fall back to the caller's cell. g_openDialog lets other code reach the running
 * dialog during DoModal.
 */
#include "voicedb/molka/SingerEditorDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/common/ThreadControl.h"
#include "voicedb/molka/AddNewVoiceDlg.h"
#include "voicedb/molka/CopyVoiceDlg.h"
#include "voicedb/molka/MolkaModule.h"
#include "voicedb/widgets/DialogUnits.h"

namespace {

// Used as the window title and as the caption of every message box the dialog shows.
constexpr const char* kCaption = "Cantorix Singer Editor";
constexpr int kStateRole = Qt::UserRole + 1;  // 1 ordinary row, 2 marked row
constexpr int kCellRole = Qt::UserRole;        // bank in the low 16 bits, program in the high 16
// Logical column indices in header-label order; the header sections can be dragged, so the
// on-screen position comes from the header, as StartColumnEdit does.
constexpr int kColumnState = 0;
constexpr int kColumnBank = 1;
constexpr int kColumnProgram = 2;
constexpr int kColumnName = 3;
constexpr int kColumnOriginal = 4;
// A lock renewed less than this many whole minutes ago (or dated less than a minute ahead) is held.
constexpr int64_t kLockMinutes = 4;

// Set only for the duration of DoModal and cleared by it or by the destructor; OpenDialog returns
// it.
CSingerEditorDlg* g_openDialog = nullptr;


// printf into a 160-byte buffer, so longer output is cut short; b defaults to 0 for one-argument
// formats.
std::string Format(const char* format, int a, int b = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The list's two state images: an ordinary row and the marked row.
QIcon StateIcon(int state)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Any state other than 2 gets the grey outline, so 0 from RowState also draws as ordinary.
    if (state == 2) {
        painter.setBrush(QColor(0, 120, 215));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(5, 8), QPointF(7, 11));
        painter.drawLine(QPointF(7, 11), QPointF(11, 5));
    } else {
        painter.setPen(QPen(QColor(128, 128, 128), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    }
    return QIcon(pixmap);
}

// Copies a manager table's rows (up to the first row without a name) into a list.
void CopyRows(const QPLParameterTable* table, CParameterList& list)
{
    // Cleared first, so a null table or null rows leaves an empty list.
    list.Clear();
    if (table == nullptr || table->rows == nullptr) return;
    // The end is the first row whose name is null; rowCount is not consulted.
    for (const QPLParameterRow* row = table->rows; row->name != nullptr; ++row) {
        CParameterItem* item = list.AddItem(row->name);
        // AddItem finds the first of a name; a name given twice keeps its later value there.
        list.SetItemValue(item, row->value != nullptr ? row->value : "");
    }
}

// A name / value table over a list's texts, in the form the manager takes; valid while the
// list is unchanged.
struct ParameterTable {
    // Rows hold pointers into the list's own strings, so the table dangles once an item of the
    // list changes or the list is destroyed.
    std::vector<QPLParameterRow> rows;
    QPLParameterTable table{0, nullptr, 0};

    explicit ParameterTable(const CParameterList& list)
    {
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            CParameterItem* item = list.GetItem(i);
            rows.push_back({item->name.data(), item->value.data()});
        }
        // The terminating null row is counted: a list of 3 items gives rowCount 4.
        rows.push_back({nullptr, nullptr});
        // Taken after the last push_back, since a later push_back could reallocate; a copy of this
        // struct would still point at the source's vector.
        table.rows = rows.data();
        table.rowCount = static_cast<int32_t>(rows.size());
    }
};

// Packs a cell into the word stored under kCellRole and unpacked by CellOfRow: bank 3, program 70
// gives 3 | (70 << 16) = 0x00460003.
uint32_t CellWord(int bank, int program)
{
    return (static_cast<uint32_t>(bank) & 0xFFFFu) | (static_cast<uint32_t>(program) << 16);
}

}  // namespace

// The current, marked and caller cells all start at the given cell; the caller cell is only read
// back on Cancel, to restore the marked cell.
CSingerEditorDlg::CSingerEditorDlg(CMolkaModule& module, int bank, int program, QWidget* parent)
    : QDialog(parent),
      m_module(module),
      m_currentBank(bank),
      m_currentProgram(program),
      m_markedBank(bank),
      m_markedProgram(program),
      m_callerBank(bank),
      m_callerProgram(program)
{
    setObjectName(QStringLiteral("CSingerEditorDlg"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    // m_cellRow maps bank * 128 + program to a list row; -1 means the cell has no row.
    m_cellRow.fill(-1);

    m_list = new QTreeWidget(this);
    // Each control's object name is its numeric id, so it can be found by that id as text.
    m_list->setObjectName(QString::number(IDC_VOICE_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_list->header()->setSectionsMovable(true);
    m_list->setHeaderLabels({QString(), QStringLiteral("BS"), QStringLiteral("PC"), QStringLiteral("Name"),
                             QStringLiteral("Original")});
    // Grid lines; a style sheet on the items also takes over their selected look.
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border-right: 1px solid #d0d0d0; "
                                         "border-bottom: 1px solid #d0d0d0; }"
                                         "QTreeView::item:selected { background: palette(highlight); "
                                         "color: palette(highlighted-text); }"));
    // Clicks are turned into a row index for OnClickVoiceList, which handles marking, inline
    // editing and switching voices.
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int column) {
        OnClickVoiceList(m_list->indexOfTopLevelItem(item), column);
    });
    // Every item change posts the selection sync, as the list's notification would.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            [this] { QMetaObject::invokeMethod(this, [this] { SyncSelection(); }, Qt::QueuedConnection); });

    m_add = new QPushButton(QStringLiteral("Add New Voice"), this);
    m_copy = new QPushButton(QStringLiteral("Copy Voice"), this);
    m_inactivate = new QPushButton(QStringLiteral("Inactivate Voice"), this);
    m_reset = new QPushButton(QStringLiteral("Reset"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    const std::pair<QPushButton*, int> buttons[] = {{m_add, IDC_ADD_NEW_VOICE}, {m_copy, IDC_COPY_VOICE},
                                                    {m_inactivate, IDC_INACTIVATE_VOICE}, {m_reset, IDC_RESET},
                                                    {m_ok, IDOK_BUTTON},  {m_cancel, IDCANCEL_BUTTON}};
    // Auto-default is turned off on every button so that only OK, made default next, answers
    // Enter.
    for (const auto& [button, id] : buttons) {
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
    }
    m_ok->setDefault(true);
    connect(m_add, &QPushButton::clicked, this, [this] { OnAddNewVoice(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { OnCopyVoice(); });
    connect(m_inactivate, &QPushButton::clicked, this, [this] { OnInactivateVoice(); });
    connect(m_reset, &QPushButton::clicked, this, [this] { OnReset(); });
    // accept and reject both end in the overridden done, which runs OnClose first.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The parameter pairs, grouped as "VoiceParameters" and "Resonance1" to "Resonance4".
    auto* groups = new QHBoxLayout;
    QGridLayout* grid = nullptr;
    for (int i = 0; i < kParameterCount; ++i) {
        // Indices 0 to 4 form the first group, then three per resonance: i = 5 gives group 1, 8
        // gives 2, 11 gives 3, 14 gives 4; any later index stays in Resonance4.
        if (i == 0 || i == 5 || i == 8 || i == 11 || i == 14) {
            const int group = i < 5 ? 0 : (i - 5) / 3 + 1;
            auto* box = new QGroupBox(group == 0 ? QStringLiteral("VoiceParameters")
                                                 : QStringLiteral("Resonance%1").arg(group),
                                      this);
            // grid is created at i == 0, so it is set before the first control is added.
            grid = new QGridLayout(box);
            groups->addWidget(box);
        }
        ParameterControl& control = m_controls[i];
        control.spin = new QSpinBox(this);
        control.spin->setObjectName(QString::number(control.editId));
        control.spin->setRange(0, 127);
        control.spin->setAlignment(Qt::AlignRight);
        control.spin->setGroupSeparatorShown(false);
        // Without keyboard tracking the value changes only on commit, which is why
        // SaveCurrentVoice calls interpretText first.
        control.spin->setKeyboardTracking(false);
        QString label = QString::fromUtf8(control.name);
        // Drops the first space-separated word, keeping the rest of the name.
        if (i >= 5) label = label.section(' ', 1);  // the group names the resonance
        // Each control appends one label/spin line below the group's earlier ones.
        const int line = grid->rowCount();
        grid->addWidget(new QLabel(label, this), line, 0);
        grid->addWidget(control.spin, line, 1);
    }

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {m_add, m_copy, m_inactivate, m_reset}) side->addWidget(button);
    side->addStretch(1);
    side->addWidget(m_ok);
    side->addWidget(m_cancel);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(groups);
    resize(DluX(505) + 200, DluY(223) + 160);

    // Everything, Add included, starts disabled until a lock is held and a voice is shown.
    EnableEditing(false, true);
    // The timer is started only by OnInitDialog.
    m_lockTimer.setInterval(kLockTimerMs);
    connect(&m_lockTimer, &QTimer::timeout, this, [this] { OnLockTimer(); });
}

CSingerEditorDlg::~CSingerEditorDlg()
{
    // The timer stops before the lock value is removed, so no tick can rewrite it afterwards.
    m_lockTimer.stop();
    if (g_openDialog == this) g_openDialog = nullptr;
    // Removing the value frees the lock for other processes at once instead of after it ages out.
    if (m_lockHeld) RegDeleteValueName(kDBManagerKey, kUnderEditValue);
}

CSingerEditorDlg* CSingerEditorDlg::OpenDialog()
{
    return g_openDialog;
}

int CSingerEditorDlg::DoModal()
{
    g_openDialog = this;
    const int result = exec();
    g_openDialog = nullptr;
    return result;
}

void CSingerEditorDlg::showEvent(QShowEvent* event)
{
    // Only non-spontaneous show events, caused by showing the dialog, run the setup; m_initDone
    // also keeps it to one run.
    if (!event->spontaneous()) OnInitDialog();
    QDialog::showEvent(event);
}

// Maps a control id to its button; unknown ids give nullptr.
QPushButton* CSingerEditorDlg::Button(int id) const
{
    switch (id) {
    case IDC_ADD_NEW_VOICE:
        return m_add;
    case IDC_COPY_VOICE:
        return m_copy;
    case IDC_RESET:
        return m_reset;
    case IDC_INACTIVATE_VOICE:
        return m_inactivate;
    case IDOK_BUTTON:
        return m_ok;
    case IDCANCEL_BUTTON:
        return m_cancel;
    default:
        return nullptr;
    }
}

void CSingerEditorDlg::OnInitDialog()
{
    if (m_initDone) return;
    m_initDone = true;
    // Result flags start empty for each run of the dialog.
    m_resultFlags = 0;
    // Takes the lock without reloading, because the list is filled just below anyway.
    OnLockTick(false);
    m_list->setColumnWidth(kColumnState, 18 + m_list->indentation());
    m_list->setColumnWidth(kColumnBank, 30);
    m_list->setColumnWidth(kColumnProgram, 30);
    // The space left after the state and two 30-pixel columns is split between Name and Original;
    // a viewport 496 wide gives 200 each, and a half of 40 or less (viewport not laid out yet)
    // falls back to 120.
    const int half = (m_list->viewport()->width() - 96) / 2;
    m_list->setColumnWidth(kColumnName, half > 40 ? half : 120);
    m_list->setColumnWidth(kColumnOriginal, half > 40 ? half : 120);
    // Puts the stored values into the spins before the first ShowVoice replaces them.
    for (ParameterControl& control : m_controls) control.spin->setValue(control.value);
    FillVoiceList();
    ShowVoice(true);
    m_lockTimer.start();
}

void CSingerEditorDlg::OnLockTimer()
{
    // Stopped while the tick runs, so a message box shown inside it cannot let another tick start;
    // after close it is not restarted.
    m_lockTimer.stop();
    OnLockTick(true);
    if (!m_closed) m_lockTimer.start();
}

void CSingerEditorDlg::OnLockTick(bool reload)
{
    // CheckChangeStamp returns at once when the lock was just taken or renewed.
    TakeEditLock(reload);
    CheckChangeStamp();
}

// Writes the current Unix time, cut to 32 bits, as a DWORD; RegWriteValue reports success as 1
// here, while RegReadValue reports it as 0.
int CSingerEditorDlg::WriteLockValue()
{
    const uint32_t now = static_cast<uint32_t>(cx::UnixTimeNow());
    return RegWriteValue(kDBManagerKey, kUnderEditValue, &now, sizeof now, cx::REG_DWORD) == 1 ? 1 : 0;
}

int CSingerEditorDlg::TakeEditLock(bool reload)
{
    // While held, each tick only renews the timestamp; a failed renewal does not clear m_lockHeld.
    if (m_lockHeld) return WriteLockValue();
    // After a failed backup the lock is never tried again for this dialog.
    if (m_backupFailed) return 0;
    uint32_t value = 0;
    if (RegReadValue(kDBManagerKey, kUnderEditValue, &value, sizeof value, cx::REG_DWORD) == 0) {
        const int64_t age = cx::UnixTimeNow() - static_cast<int64_t>(value);
        const int64_t minutes = age / 60;  // toward zero: a minute ahead is still minute 0
        // A failed read means no lock. Worked ages: written 150 s ago gives minute 2, held; 300 s
        // ago gives 5, free; 30 s ahead gives 0, held; 90 s ahead gives -1, free.
        if (minutes >= 0 && minutes < kLockMinutes) return 0;
    }
    // The lock is written before the backup, so that no other process changes the voices
    // between the backup and the lock.
    if (WriteLockValue() == 0) return 0;
    // 0 is success; any other code is shown to the user.
    const int rc = m_module.BackupAllVoice();
    if (rc != 0) {
        // Without a backup Cancel could not undo anything: the dialog stays read-only.
        RegDeleteValueName(kDBManagerKey, kUnderEditValue);
        m_backupFailed = true;
        cx::MessageBox(Format("Can not back up the voices (BackupAllVoice[%d]).\nThe voices can not be edited.", rc),
                       kCaption, cx::MB_OK | cx::MB_ICONSTOP);
        return 0;
    }
    m_lockHeld = true;
    // Timer ticks reload because the list shown while read-only may be stale.
    if (reload) {
        FillVoiceList();
        ShowVoice(true);
    }
    return 1;
}

// Only while read-only: a stamp larger than the last one seen reloads the list, a smaller one just
// becomes the new baseline, and a failed read leaves the baseline as it was.
void CSingerEditorDlg::CheckChangeStamp()
{
    if (m_lockHeld) return;
    uint32_t stamp = 0;
    if (RegReadValue(kDBManagerKey, kUpdateEditValue, &stamp, sizeof stamp, cx::REG_DWORD) != 0) return;
    if (stamp > m_lastStamp) {
        FillVoiceList();
        ShowVoice(true);
    }
    m_lastStamp = stamp;
}

int CSingerEditorDlg::RowOf(int bank, int program) const
{
    // Bounds are checked before indexing the 128 * 128 table.
    if (bank < 0 || bank > 127 || program < 0 || program > 127) return -1;
    return m_cellRow[static_cast<size_t>(bank * 128 + program)];
}

// Decodes the row's cell word; for no row it returns false and leaves the outputs untouched.
bool CSingerEditorDlg::CellOfRow(int row, int* bank, int* program) const
{
    const QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    if (item == nullptr) return false;
    const uint32_t word = item->data(kColumnState, kCellRole).toUInt();
    *bank = static_cast<int>(word & 0xFFFFu);
    *program = static_cast<int>(word >> 16);
    return true;
}

int CSingerEditorDlg::RowState(int row) const
{
    const QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    // 0 when the row does not exist.
    return item != nullptr ? item->data(kColumnState, kStateRole).toInt() : 0;
}

void CSingerEditorDlg::SetRowState(int row, int state)
{
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    if (item == nullptr) return;
    // Role data and icon are set together so RowState and the drawn image agree.
    item->setData(kColumnState, kStateRole, state);
    item->setIcon(kColumnState, StateIcon(state));
}

// Rebuilds every row from the manager, scanning bank-major, so rows are ordered by bank and then
// program, and row indices change whenever the set of voices changes.
void CSingerEditorDlg::FillVoiceList()
{
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_cellRow.fill(-1);
    // The old marked row index means nothing after the rebuild; ShowVoice's MarkMarkedCellsRow
    // sets it again.
    m_markedRow = -1;
    const QIcon ordinary = StateIcon(1);
    QList<QTreeWidgetItem*> items;
    for (int bank = 0; bank < 128; ++bank) {
        for (int program = 0; program < 128; ++program) {
            const char* nameText = m_module.GetVirtualVoiceName(bank, program);
            if (nameText == nullptr) continue;
            const std::string name = nameText;
            std::string original;
            QPLParameterTable* table = nullptr;
            // The Original column comes from the installed voice's VOICENAME, not from the virtual
            // voice.
            if (m_module.GetVoiceParameters(bank, program, &table) == 0 && table != nullptr) {
                for (const QPLParameterRow* row = table->rows; row != nullptr && row->name != nullptr; ++row) {
                    if (CParameterList::NamesEqual(row->name, "VOICENAME")) {
                        original = row->value != nullptr ? row->value : "";
                        break;
                    }
                }
            }
            // With no current cell, the first listed cell becomes current.
            if (!HasCurrentCell()) {
                m_currentBank = bank;
                m_currentProgram = program;
            }
            // -2/-2 asks for a new marked cell, set by OnInactivateVoice; the first listed cell
            // takes it. -1/-1 is different: it disables marking in MarkRow.
            if (m_markedBank == -2 && m_markedProgram == -2) {
                m_markedBank = bank;
                m_markedProgram = program;
            }
            auto* item = new QTreeWidgetItem;
            item->setIcon(kColumnState, ordinary);
            item->setData(kColumnState, kStateRole, 1);
            item->setData(kColumnState, kCellRole, CellWord(bank, program));
            item->setText(kColumnBank, QString::number(bank));
            item->setText(kColumnProgram, QString::number(program));
            item->setText(kColumnName, QString::fromStdString(name));
            item->setText(kColumnOriginal, QString::fromStdString(original));
            item->setTextAlignment(kColumnBank, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(kColumnProgram, Qt::AlignRight | Qt::AlignVCenter);
            // The row index is the count before this item is appended.
            m_cellRow[static_cast<size_t>(bank * 128 + program)] = static_cast<int>(items.size());
            items.push_back(item);
        }
    }
    m_list->addTopLevelItems(items);
}

// With withAdd false the Add button keeps its state, which ShowVoice sets on its own.
void CSingerEditorDlg::EnableEditing(bool enable, bool withAdd)
{
    m_reset->setEnabled(enable);
    m_inactivate->setEnabled(enable);
    m_copy->setEnabled(enable);
    if (withAdd) m_add->setEnabled(enable);
    for (ParameterControl& control : m_controls) control.spin->setEnabled(enable);
}

void CSingerEditorDlg::SelectCurrentRow()
{
    const int row = CurrentRow();
    QTreeWidgetItem* item = row >= 0 ? m_list->topLevelItem(row) : nullptr;
    if (item == nullptr) return;
    // The selection change this causes posts SyncSelection, which returns because the row is
    // already current.
    m_list->setCurrentItem(item);
    item->setSelected(true);
    m_list->scrollToItem(item);
    m_list->setFocus(Qt::OtherFocusReason);
}

// Loads the current cell's virtual parameters into m_parameters and the spins; when there is no
// current cell or the read fails, editing is off and only Add follows the lock.
void CSingerEditorDlg::ShowVoice(bool select)
{
    m_parameters.Clear();
    QPLParameterTable* table = nullptr;
    // A nonzero code stands in for "no current cell" so that case takes the failure branch.
    const int rc = HasCurrentCell() ? m_module.GetVirtualVoiceParameters(m_currentBank, m_currentProgram, &table) : 1;
    if (rc != 0 || table == nullptr) {
        m_voiceID.clear();
        EnableEditing(false, false);
        m_add->setEnabled(m_lockHeld);
    } else {
        CopyRows(table, m_parameters);
        EnableEditing(m_lockHeld, true);
        for (unsigned i = 0; i < m_parameters.GetCount(); ++i) {
            const CParameterItem* item = m_parameters.GetItem(i);
            if (CParameterList::NamesEqual(item->name, "VOICEIDSTR")) {
                m_voiceID = item->value;
                continue;
            }
            if (CParameterList::NamesEqual(item->name, "VOICENAME")) continue;
            for (ParameterControl& control : m_controls) {
                // Matched by exact name, unlike the two special names; atoi gives 0 for text that
                // is not a number, and a control whose name is absent keeps its previous value.
                if (item->name == control.name) control.value = std::atoi(item->value.c_str());
            }
        }
        for (ParameterControl& control : m_controls) control.spin->setValue(control.value);
        if (select && HasCurrentCell()) SelectCurrentRow();
    }
    // Runs on both branches, so the mark is redrawn after every rebuild.
    MarkMarkedCellsRow();
}

void CSingerEditorDlg::MarkMarkedCellsRow()
{
    // A marked cell without a row leaves the mark state untouched.
    const int markedRow = RowOf(m_markedBank, m_markedProgram);
    if (markedRow >= 0) {
        MarkRow(m_markedRow, markedRow);
        m_markedRow = markedRow;
    }
}

// Returns false only when marking is disabled by -1/-1; a missing new row still clears the old one
// and returns true, and the changed flag is set only when the cell really differs.
bool CSingerEditorDlg::MarkRow(int oldRow, int newRow)
{
    if (m_markedBank == -1 && m_markedProgram == -1) return false;
    if (oldRow >= 0) SetRowState(oldRow, 1);
    int bank = 0, program = 0;
    if (CellOfRow(newRow, &bank, &program)) {
        SetRowState(newRow, 2);
        if (bank != m_markedBank || program != m_markedProgram) {
            m_markedBank = bank;
            m_markedProgram = program;
            m_resultFlags |= kMarkedCellChanged;
        }
    }
    return true;
}

// Returns 0 when there is nothing to save (no current cell, or every spin equals its stored
// value), otherwise the manager's code. After OnReset the stored values are -1, so any spin value
// from 0 to 127 differs and the save always writes.
int CSingerEditorDlg::SaveCurrentVoice()
{
    bool same = true;
    for (ParameterControl& control : m_controls) {
        // Commits typed text that keyboard tracking has not yet applied.
        control.spin->interpretText();
        if (control.spin->value() != control.value) same = false;
    }
    if (same || !HasCurrentCell()) return 0;
    const size_t cell = static_cast<size_t>(m_currentBank * 128 + m_currentProgram);
    // Only a cell's first change takes a snapshot, so it holds the voice as it was before the
    // dialog touched it.
    if (m_changedCells[cell] == 0) TakeSnapshot();
    m_parameters.SetValue("VOICEIDSTR", m_voiceID);
    const int row = CurrentRow();
    // The name comes from the list text, which an inline name edit may already have changed.
    if (row >= 0) m_parameters.SetValue("VOICENAME", m_list->topLevelItem(row)->text(kColumnName).toStdString());
    // Set in place: parameters the dialog does not show (the singing style, ...) stay as read.
    for (ParameterControl& control : m_controls) {
        m_parameters.SetValue(control.name, std::to_string(control.spin->value()));
    }
    // Built just before the call, while m_parameters cannot change.
    const ParameterTable table(m_parameters);
    const int rc = m_module.SetVirtualVoiceParameters(m_currentBank, m_currentProgram, &table.table);
    // Only a written value counts as stored, so that a failed save is tried again.
    if (rc == 0) {
        for (ParameterControl& control : m_controls) control.value = control.spin->value();
    }
    return rc;
}

// Deep-copies m_parameters, which still holds the current cell's values as last read, and flags
// the cell as changed.
void CSingerEditorDlg::TakeSnapshot()
{
    const size_t cell = static_cast<size_t>(m_currentBank * 128 + m_currentProgram);
    VoiceSnapshot snapshot;
    snapshot.bank = static_cast<int16_t>(m_currentBank);
    snapshot.program = static_cast<int16_t>(m_currentProgram);
    snapshot.parameters = std::make_unique<CParameterList>();
    for (unsigned i = 0; i < m_parameters.GetCount(); ++i) {
        const CParameterItem* item = m_parameters.GetItem(i);
        CParameterItem* copy = snapshot.parameters->AddItem(item->name);
        snapshot.parameters->SetItemValue(copy, item->value);
    }
    m_snapshots.push_back(std::move(snapshot));
    m_changedCells[cell] = 1;
}

void CSingerEditorDlg::OnClickVoiceList(int row, int column)
{
    if (row < 0 || row >= m_list->topLevelItemCount()) return;
    if (column == kColumnState) {
        // A click on the state column moves the mark without changing the current voice.
        if (row != m_markedRow && MarkRow(m_markedRow, row)) {
            m_markedRow = row;
            m_resultFlags |= kMarkedCellChanged;
        }
        return;
    }
    if (row == CurrentRow()) {
        // Inline editing needs the lock and no edit already running.
        if (m_editing || !m_lockHeld) return;
        if (column == kColumnProgram) {
            // Unsaved spin values are written first, so the reload after a move does not discard
            // them; a failed save cancels the edit.
            if (SaveCurrentVoice() != 0) return;
            StartProgramEdit(row);
        } else if (column == kColumnName) {
            StartNameEdit(row);
        }
        return;
    }
    // A failed save keeps the current voice in place instead of dropping the edits.
    if (SaveCurrentVoice() != 0) return;
    // CellOfRow writes straight into the current cell, which ShowVoice then loads.
    CellOfRow(row, &m_currentBank, &m_currentProgram);
    ShowVoice(true);
}

// Handles selection changes not made by a click, such as the keyboard; it does nothing after close
// or when the row is already current.
void CSingerEditorDlg::SyncSelection()
{
    if (m_closed) return;
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty()) return;
    const int row = m_list->indexOfTopLevelItem(selected.front());
    int bank = 0, program = 0;
    if (row < 0 || row == CurrentRow() || !CellOfRow(row, &bank, &program)) return;
    if (bank == m_currentBank && program == m_currentProgram) return;
    if (SaveCurrentVoice() != 0) return;
    m_currentBank = bank;
    m_currentProgram = program;
    // false: selecting here would change the selection again from inside its own handling.
    ShowVoice(false);
}

void CSingerEditorDlg::StartProgramEdit(int row)
{
    // Program edits use a spin limited to 0 to 127; the bank is not editable.
    StartColumnEdit(row, kColumnProgram, true, 0, 127);
}

void CSingerEditorDlg::StartNameEdit(int row)
{
    // Name edits are plain text; the range is unused.
    StartColumnEdit(row, kColumnName, false, 0, 0);
}

// Places a CListColumnEdit over one cell; the editor reports back through OnEditorMessage, whose
// word carries the row in its low 16 bits and the column in its high 16.
void CSingerEditorDlg::StartColumnEdit(int row, int column, bool withSpin, int minimum, int maximum)
{
    if (!m_lockHeld || m_editor) return;
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (item == nullptr) return;
    const QRect rect = m_list->visualItemRect(item);
    // Asks the header for the section's position, so a dragged column still gets the right
    // rectangle.
    const int x = m_list->header()->sectionViewportPosition(column);
    const QRect cell(x, rect.top(), m_list->columnWidth(column), rect.height());
    m_editor = new CListColumnEdit(m_list->viewport(), cell, item->text(column), withSpin, minimum, maximum, row,
                                   column, [this](int message, uint32_t wParam) { OnEditorMessage(message, wParam); });
    m_editRow = row;
    m_editColumn = column;
    m_editing = true;
}

// Check copies the text into the cell, Apply performs the move or rename, and Ended clears the
// edit state so a new edit can start.
void CSingerEditorDlg::OnEditorMessage(int message, uint32_t wParam)
{
    const int row = static_cast<int>(wParam & 0xFFFFu);
    const int column = static_cast<int>(wParam >> 16);
    switch (message) {
    case kEditCheck:
        if (column == kColumnProgram || column == kColumnName) CheckEditText(row, column);
        break;
    case kEditApply:
        if (column == kColumnProgram) ApplyProgramEdit(row);
        if (column == kColumnName) ApplyNameEdit(row);
        break;
    case kEditEnded:
        m_editing = false;
        m_editor = nullptr;
        m_editRow = -1;
        m_editColumn = -1;
        break;
    default:
        break;
    }
}

void CSingerEditorDlg::CheckEditText(int row, int column)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!m_editor || item == nullptr) return;
    // Empty or unchanged text is ignored.
    if (!m_editor->Modified() || m_editor->Text().isEmpty()) return;
    // Writing the cell text here means a later SaveCurrentVoice picks up an edited name as
    // VOICENAME.
    if (m_editor->Text() != item->text(column)) {
        item->setText(column, m_editor->Text());
    } else {
        m_editor->SetModified(false);  // the same text: the apply that follows does nothing
    }
}

// Moves the voice within its bank; toInt gives 0 for text that is not a number.
void CSingerEditorDlg::ApplyProgramEdit(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    int bank = 0, program = 0;
    if (!m_editor || item == nullptr || !CellOfRow(row, &bank, &program)) return;
    if (!m_editor->Modified() || m_editor->Text().isEmpty()) return;
    const int newProgram = m_editor->Text().toInt();
    if (m_module.MoveVirtualVoice(bank, program, bank, newProgram) != 0) {
        // On failure the program text that CheckEditText may have changed is put back.
        item->setText(kColumnProgram, QString::number(program));
        return;
    }
    // The current and marked cells follow the voice to its new program before the rebuild looks
    // them up.
    if (m_currentBank == bank && m_currentProgram == program) m_currentProgram = newProgram;
    if (m_markedBank == bank && m_markedProgram == program) m_markedProgram = newProgram;
    m_resultFlags |= kVoiceMoved;
    FillVoiceList();
    ShowVoice(true);
}

void CSingerEditorDlg::ApplyNameEdit(int row)
{
    int bank = 0, program = 0;
    if (!m_editor || !CellOfRow(row, &bank, &program)) return;
    if (!m_editor->Modified() || m_editor->Text().isEmpty()) return;
    const std::string name = m_editor->Text().toStdString();
    // The flag is set only when the manager accepts the name.
    if (m_module.SetVirtualVoiceName(bank, program, name.c_str()) == 0) m_resultFlags |= kNameChanged;
}

// Lets the user pick an installed voice and a cell, then creates a virtual voice there; an
// occupied cell is replaced only after a confirmation and a check, and is recreated from its old
// parameters if the creation fails.
void CSingerEditorDlg::OnAddNewVoice()
{
    if (!m_lockHeld) return;
    QPLVoiceTable* table = nullptr;
    const int rc = m_module.GetAllVoice(&table);
    if (rc != 0 || table == nullptr) {
        cx::MessageBox(Format("GetAllVoice[%d]", rc), kCaption, cx::MB_OK);
        return;
    }
    CAddNewVoiceDlg dlg(this);
    // The manager's table ends at the first row with a null voice id.
    for (const QPLVoiceRow* row = table->rows; row != nullptr && row->voiceID != nullptr; ++row) {
        dlg.m_voices.push_back({row->voiceID, row->voiceName != nullptr ? row->voiceName : "", row->voiceNumber});
    }
    dlg.m_program = 0;
    // A set m_runAddNewVoice runs the picker in place of exec.
    const int answer = m_runAddNewVoice ? m_runAddNewVoice(dlg) : dlg.exec();
    if (answer != QDialog::Accepted) return;
    const int bank = dlg.m_bank;
    const int program = dlg.m_program;
    const std::string voiceID = dlg.m_voiceID;

    QPLParameterTable* existing = nullptr;
    if (m_module.GetVirtualVoiceParameters(bank, program, &existing) == 0 && existing != nullptr) {
        // The old parameters are copied before deletion, so they can be put back.
        CParameterList old;
        CopyRows(existing, old);
        if (cx::MessageBox("overwrite?", kCaption, cx::MB_YESNO) != cx::IDYES) return;
        // The manager refuses a voice in a bank other than its own: checked before the old
        // virtual voice is deleted, so that a refusal loses nothing.
        bool creatable = bank >= 0 && bank < 128 && program >= 0 && program < 128;
        bool known = false;
        for (const SingerVoiceRow& voice : dlg.m_voices) {
            if (voice.voiceID == voiceID) {
                known = true;
                // Every row with the chosen id must have a voiceNumber equal to the bank; one that
                // differs makes the voice not creatable.
                creatable = creatable && voice.voiceNumber == bank;
            }
        }
        if (!creatable || !known) {
            cx::MessageBox("Can not Create Voice!!", kCaption, cx::MB_OK | cx::MB_ICONSTOP);
            return;
        }
        if (m_module.DeleteVirtualVoiceCompulsion(bank, program) != 0) {
            cx::MessageBox("Can not Delete Voice!!", kCaption, cx::MB_OK);
            return;
        }
        const int created = m_module.CreateVirtualVoice(voiceID.c_str(), bank, program);
        if (created != 0) {
            // Put the old virtual voice back as it was.
            const CParameterItem* oldID = old.FindItem("VOICEIDSTR");
            // Restored only when the old voice had a VOICEIDSTR and recreating it succeeds; the
            // code of the parameter write is not checked.
            if (oldID != nullptr && m_module.CreateVirtualVoice(oldID->value.c_str(), bank, program) == 0) {
                const ParameterTable oldTable(old);
                m_module.SetVirtualVoiceParameters(bank, program, &oldTable.table);
            }
            cx::MessageBox(Format("Can not Create Voice!! [%d]", created), kCaption, cx::MB_OK | cx::MB_ICONSTOP);
            // Rebuilt because the old voice may now be gone.
            FillVoiceList();
            ShowVoice(true);
            return;
        }
    } else {
        const int created = m_module.CreateVirtualVoice(voiceID.c_str(), bank, program);
        if (created != 0) {
            cx::MessageBox(Format("Can not Create Voice!! [%d]", created), kCaption, cx::MB_OK | cx::MB_ICONSTOP);
            return;
        }
    }
    m_currentBank = bank;
    m_currentProgram = program;
    // A new voice can change the mark, names and cell layout, so all three flags are set.
    m_resultFlags |= kMarkedCellChanged | kNameChanged | kVoiceMoved;
    FillVoiceList();
    ShowVoice(true);
}

void CSingerEditorDlg::OnCopyVoice()
{
    if (!m_lockHeld || !HasCurrentCell()) return;
    // Saved first, so the copy includes the spins' unsaved values.
    if (SaveCurrentVoice() != 0) return;
    const char* nameText = m_module.GetVirtualVoiceName(m_currentBank, m_currentProgram);
    if (nameText == nullptr) return;
    CCopyVoiceDlg dlg(this);
    dlg.m_sourceBank = m_currentBank;
    dlg.m_sourceProgram = m_currentProgram;
    dlg.m_destBank = m_currentBank;
    // The destination starts in the source's bank, at program 0.
    dlg.m_destProgram = 0;
    dlg.m_voiceName = nameText;
    const int answer = m_runCopyVoice ? m_runCopyVoice(dlg) : dlg.exec();
    if (answer != QDialog::Accepted) return;
    QPLParameterTable* existing = nullptr;
    // A cell counts as occupied when the read succeeds.
    if (m_module.GetVirtualVoiceParameters(dlg.m_destBank, dlg.m_destProgram, &existing) == 0) {
        if (cx::MessageBox("overwrite?", kCaption, cx::MB_YESNO) != cx::IDYES) return;
        if (m_module.DeleteVirtualVoice(dlg.m_destBank, dlg.m_destProgram) != 0) {
            cx::MessageBox("Can not Delete Voice!!", kCaption, cx::MB_OK);
            return;
        }
    }
    const int rc = m_module.CopyVirtualVoice(dlg.m_sourceBank, dlg.m_sourceProgram, dlg.m_destBank, dlg.m_destProgram,
                                             dlg.m_voiceName.empty() ? nullptr : dlg.m_voiceName.c_str());
    if (rc != 0) {
        cx::MessageBox(Format("Can not Copy Voice!! [%d]", rc), kCaption, cx::MB_OK | cx::MB_ICONSTOP);
        // Rebuilt because the destination may already have been deleted.
        FillVoiceList();
        ShowVoice(true);
        return;
    }
    m_currentBank = dlg.m_destBank;
    m_currentProgram = dlg.m_destProgram;
    m_resultFlags |= kNameChanged | kVoiceMoved;
    FillVoiceList();
    ShowVoice(true);
}

void CSingerEditorDlg::OnInactivateVoice()
{
    if (!m_lockHeld || !HasCurrentCell()) return;
    const std::string question = Format("Inactivate voice BS %d, PC %d ?", m_currentBank, m_currentProgram);
    // The question and error use their own caption, not kCaption.
    if (cx::MessageBox(question, "Inactivate Voice", cx::MB_YESNO | cx::MB_ICONEXCLAMATION) != cx::IDYES) return;
    if (m_module.DeleteVirtualVoice(m_currentBank, m_currentProgram) != 0) {
        cx::MessageBox("Can not inactivate voice!!", "Inactivate Voice", cx::MB_OK | cx::MB_ICONSTOP);
        return;
    }
    m_resultFlags |= kMarkedCellChanged | kNameChanged | kVoiceMoved;
    if (m_currentBank == m_markedBank && m_currentProgram == m_markedProgram) {
        m_markedRow = -1;
        // Marking the -2 sentinel makes FillVoiceList give the mark to the first listed cell.
        m_markedBank = -2;
        m_markedProgram = -2;
    }
    FillVoiceList();
    ShowVoice(true);
}

// Replaces the shown values with the installed voice's parameters; nothing is written until the
// next save.
void CSingerEditorDlg::OnReset()
{
    if (!m_lockHeld || !HasCurrentCell()) return;
    QPLParameterTable* table = nullptr;
    if (m_module.GetVoiceParameters(m_currentBank, m_currentProgram, &table) != 0 || table == nullptr) return;
    // The snapshot is of the virtual voice as shown, not of the installed values that replace it.
    const size_t cell = static_cast<size_t>(m_currentBank * 128 + m_currentProgram);
    // Must come before CopyRows overwrites m_parameters.
    if (m_changedCells[cell] == 0) TakeSnapshot();
    CopyRows(table, m_parameters);
    for (unsigned i = 0; i < m_parameters.GetCount(); ++i) {
        const CParameterItem* item = m_parameters.GetItem(i);
        if (CParameterList::NamesEqual(item->name, "VOICEIDSTR")) {
            m_voiceID = item->value;
            continue;
        }
        for (ParameterControl& control : m_controls) {
            if (item->name == control.name) control.spin->setValue(std::atoi(item->value.c_str()));
        }
    }
    // -1 is out of the spins' range, so the next SaveCurrentVoice always writes.
    for (ParameterControl& control : m_controls) control.value = -1;
    EnableEditing(true, true);
    SelectCurrentRow();
    MarkMarkedCellsRow();
}

// OnClose runs before the dialog closes, for OK, Cancel and any other close that ends in done.
void CSingerEditorDlg::done(int result)
{
    OnClose(result == QDialog::Accepted);
    QDialog::done(result);
}

// Runs once. OK calls UndoAllVoice(0) when the lock is held, saves the current voice and judges
// the changes; Cancel calls UndoAllVoice(1) and, if that fails, reports the changes as OK does,
// since they stay.
void CSingerEditorDlg::OnClose(bool ok)
{
    if (m_closed) return;
    m_closed = true;
    m_lockTimer.stop();
    // An inline edit still open is ended before anything is saved.
    if (m_editor) m_editor->EndEdit();
    if (ok) {
        if (m_lockHeld) m_module.UndoAllVoice(0);
        SaveCurrentVoice();
        ReportChanges(true);
        return;
    }
    if (m_lockHeld) {
        const int rc = m_module.UndoAllVoice(1);
        if (rc != 0) {
            // The changes stay: the caller must hear of them.
            cx::MessageBox(Format("Can not undo the changes (UndoAllVoice[%d]).", rc), kCaption,
                           cx::MB_OK | cx::MB_ICONSTOP);
            ReportChanges(true);
            return;
        }
    }
    ReportChanges(false);
}

// OK keeps the flags and narrows the changed cells; otherwise the marked cell returns to the
// caller's and nothing is reported.
void CSingerEditorDlg::ReportChanges(bool ok)
{
    if (ok) {
        JudgeChangedCells();
        return;
    }
    m_markedBank = m_callerBank;
    m_markedProgram = m_callerProgram;
    m_resultFlags = 0;
    m_changedCells.fill(0);
}

// Keeps a cell flagged only when some control's value now differs from its snapshot; a cell
// without a snapshot is cleared. A cell edited and then set back to its first values is cleared
// too.
void CSingerEditorDlg::JudgeChangedCells()
{
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (m_changedCells[static_cast<size_t>(cell)] == 0) continue;
        // Cell 300 is bank 2, program 44 (2 * 128 + 44).
        const int bank = cell / 128;
        const int program = cell % 128;
        const VoiceSnapshot* snapshot = nullptr;
        for (const VoiceSnapshot& s : m_snapshots) {
            if (s.bank == bank && s.program == program) {
                snapshot = &s;
                break;
            }
        }
        bool differs = false;
        if (snapshot != nullptr) {
            CParameterList now;
            QPLParameterTable* table = nullptr;
            // If the read fails, now stays empty, so every control counts as differing, as for a
            // voice inactivated after an edit.
            if (m_module.GetVirtualVoiceParameters(bank, program, &table) == 0) CopyRows(table, now);
            for (const ParameterControl& control : m_controls) {
                const CParameterItem* before = snapshot->parameters->FindItem(control.name);
                const CParameterItem* after = now.FindItem(control.name);
                // Only the controls' parameters are compared; a missing value on either side
                // counts as a difference.
                if (before == nullptr || after == nullptr || before->value != after->value) differs = true;
            }
        }
        m_changedCells[static_cast<size_t>(cell)] = differs ? 1 : 0;
    }
}
