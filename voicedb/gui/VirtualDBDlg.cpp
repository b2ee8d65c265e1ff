/*
 * Builds and runs the virtual voice dialog. The constructor lays out the cell list, the read-only
 * voice directory and the 17 timbre spin boxes. The first non-spontaneous show runs OnInitDialog,
 * which fills the list from the manager's map, makes the first listed cell current when none is
 * set, and shows it. Each button handler takes the manager's recursive call lock and runs one
 * manager request; on success it stamps the update and shows the resulting cell.
 * ActivateVirtualDBDialog keeps a process-wide pointer to the open dialog under OpenLock, so that
 * a second call only raises the dialog.
 */
#include "voicedb/gui/VirtualDBDlg.h"

#include <QApplication>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <mutex>

#include "voicedb/VoiceDBManager.h"
#include "voicedb/gui/VirtualDBCopyDlg.h"
#include "voicedb/widgets/DialogUnits.h"

namespace {

using CallGuard = std::lock_guard<std::recursive_mutex>;

// A row's data: the bank in the low 16 bits, the program above.
int32_t RowData(int bank, int program) { return int32_t(uint32_t(bank & 0xFFFF) | (uint32_t(program) << 16)); }

// The mutex is a function-local static, so it exists before its first use from any thread; it
// guards the pointer that OpenDialog returns.
std::mutex& OpenLock()
{
    static std::mutex lock;
    return lock;
}
CVirtualDBDlg*& OpenDialog()
{
    static CVirtualDBDlg* dialog = nullptr;
    return dialog;
}

}  // namespace

// There is one slot per cell of the 128 by 128 map, at bank * 128 + program; each slot is -1 until
// FillVoiceList gives its cell a row.
CVirtualDBDlg::CVirtualDBDlg(QWidget* parent) : QDialog(parent), m_rowOfCell(size_t(128) * 128, -1)
{
    setObjectName("CVirtualDBDlg");
    setModal(true);
    setWindowTitle(QStringLiteral("VirtualDB"));

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_VOICE_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QStringLiteral("BS"), QStringLiteral("PC"), QStringLiteral("Name"), QStringLiteral("Org")});
    connect(m_list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row, int) { OnClickVoiceList(row); });

    m_voiceDir = new QLineEdit(this);
    m_voiceDir->setObjectName(QString::number(IDC_VOICEDIR));
    m_voiceDir->setReadOnly(true);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("VOICEDIR"), this), 0, 0);
    grid->addWidget(m_voiceDir, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("VOICENAME"), this), 1, 0);
    for (int i = 0; i < kParameterCount; ++i) {
        Parameter& parameter = m_parameters[size_t(i)];
        parameter.spin = new QSpinBox(this);
        parameter.spin->setObjectName(QString::number(parameter.editId));
        parameter.spin->setRange(0, 127);
        // There are nine rows per column pair: parameter 0 sits at row 2, column 0; parameter 9 at
        // row 2, column 2; parameter 16 at row 9, column 2.
        const int row = 2 + i % 9;
        const int column = (i / 9) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(parameter.name), this), row, column);
        grid->addWidget(parameter.spin, row, column + 1);
    }

    const auto makeButton = [this](int id, const char* text) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::number(id));
        return button;
    };
    m_replace = makeButton(IDC_REPLACE, "Replace");
    m_new = makeButton(IDC_NEW, "New");
    m_copy = makeButton(IDC_COPY, "Copy");
    m_delete = makeButton(IDC_DELETE, "Delete");
    m_custom = makeButton(IDC_CUSTOM, "Custom");
    m_custom->setCheckable(true);  // stays down while ticked
    m_close = makeButton(1, "Close");
    connect(m_replace, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(m_copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_replace, m_new, m_custom, m_copy, m_delete}) buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* right = new QVBoxLayout;
    right->addLayout(grid);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    resize(DluX(397), DluY(237));
}

CVirtualDBDlg::~CVirtualDBDlg() = default;

void CVirtualDBDlg::AttachManager(CVoiceDBManager* manager, int x, int y)
{
    m_manager = manager;
    m_x = x;
    m_y = y;
}

QPushButton* CVirtualDBDlg::Button(int id) const
{
    switch (id) {
    case IDC_REPLACE: return m_replace;
    case IDC_NEW: return m_new;
    case IDC_COPY: return m_copy;
    case IDC_DELETE: return m_delete;
    case IDC_CUSTOM: return m_custom;
    case 1: return m_close;
    default: return nullptr;
    }
}

int CVirtualDBDlg::RowOfCell(int bank, int program) const
{
    // CellInRange must pass before the table is indexed, since the table holds only 128 * 128
    // entries.
    if (!CellInRange(bank, program)) return -1;
    return m_rowOfCell[size_t(bank) * 128 + size_t(program)];
}

void CVirtualDBDlg::showEvent(QShowEvent* event)
{
    // m_initialised keeps a later show, after a hide, from refilling the list and resetting the
    // spin boxes.
    if (!event->spontaneous() && !m_initialised) OnInitDialog();
    QDialog::showEvent(event);
}

void CVirtualDBDlg::OnInitDialog()
{
    m_initialised = true;
    // Columns 0 and 1 take 30 pixels each, and the other two share the rest, each at least 30.
    // With a 400-pixel viewport, half is 400 / 2 - 78 = 122.
    const int half = m_list->viewport()->width() / 2 - 78;
    m_list->setColumnWidth(0, 30);
    m_list->setColumnWidth(1, 30);
    m_list->setColumnWidth(2, half > 30 ? half : 30);
    m_list->setColumnWidth(3, half > 30 ? half : 30);
    for (Parameter& parameter : m_parameters) parameter.spin->setValue(parameter.value);
    // The buttons stay off until ShowVoice reads a virtual voice successfully.
    EnableButtons(false);
    FillVoiceList();
    ShowVoice();
    const int row = RowOfCell(m_bank, m_program);
    // A cell without a virtual voice has no row, and the list then has no current item.
    if (row >= 0) m_list->setCurrentItem(m_list->topLevelItem(row));
}

void CVirtualDBDlg::EnableButtons(bool enable)
{
    for (QPushButton* button : {m_replace, m_new, m_delete, m_copy, m_custom}) button->setEnabled(enable);
}

void CVirtualDBDlg::FillVoiceList()
{
    // The table is cleared first, so a cell whose voice has left the map maps to no row.
    std::fill(m_rowOfCell.begin(), m_rowOfCell.end(), -1);
    m_list->clear();
    if (m_manager == nullptr) return;
    CallGuard guard(m_manager->CallLock());
    m_manager->RefreshVoiceMap();
    for (int bank = 0; bank < 128; ++bank) {
        for (int program = 0; program < 128; ++program) {
            const char* name = m_manager->GetVirtualVoiceName(bank, program);
            if (name == nullptr) continue;
            const QString text = QString::fromUtf8(name);
            auto* row = new QTreeWidgetItem({QString::number(bank), QString::number(program), text, text});
            row->setData(0, Qt::UserRole, RowData(bank, program));
            // The count is taken before the add, so it is the new row's index: the first voice
            // gets row 0.
            m_rowOfCell[size_t(bank) * 128 + size_t(program)] = m_list->topLevelItemCount();
            m_list->addTopLevelItem(row);
            // Only while no cell is chosen does the first voice found, in bank then program order,
            // become the current cell.
            if (m_bank == -1 && m_program == -1) {
                m_bank = bank;
                m_program = program;
            }
        }
    }
}

void CVirtualDBDlg::ShowVoice()
{
    if (m_manager == nullptr) return;
    {
        CallGuard guard(m_manager->CallLock());
        m_items.Clear();
        // On a failed read, the spin boxes, the directory and the buttons keep what they showed,
        // but m_items is already empty.
        if (m_manager->ReadVirtualVoice(m_bank, m_program, m_items) != 0) return;
    }
    EnableButtons(true);
    for (unsigned i = 0; i < m_items.GetCount(); ++i) {
        const CParameterItem* item = m_items.GetItem(i);
        if (item->name == "VOICEIDSTR") {
            m_voiceDir->setText(QString::fromStdString(item->value));
            continue;
        }
        if (item->name == "VOICENAME") continue;
        for (Parameter& parameter : m_parameters) {
            // atoi gives 0 for text that is not a number. A name must match exactly.
            if (item->name == parameter.name) parameter.value = std::atoi(item->value.c_str());
        }
    }
    // A parameter that is missing from the file keeps the value it had from the voice shown
    // before.
    for (Parameter& parameter : m_parameters) parameter.spin->setValue(parameter.value);
}

void CVirtualDBDlg::OnClickVoiceList(QTreeWidgetItem* row)
{
    if (row == nullptr) return;
    const int32_t data = row->data(0, Qt::UserRole).toInt();
    // The low 16 bits are read back as signed, which undoes RowData's mask; for example, bank 5
    // with program 3 is stored as 0x00030005.
    const int bank = int16_t(data & 0xFFFF);
    const int program = int(uint32_t(data) >> 16);
    // Clicking the current cell again does not reread the file.
    if (bank == m_bank && program == m_program) return;
    m_bank = bank;
    m_program = program;
    ShowVoice();
}

void CVirtualDBDlg::OnReplace()
{
    if (m_manager == nullptr) return;
    CallGuard guard(m_manager->CallLock());
    // The file's own items are the base: an item the dialog does not edit ("singing style",
    // anything a later version adds) must survive the save.
    CParameterList list;
    const int rc = m_manager->ReadVirtualVoice(m_bank, m_program, list);
    // A result of 9 is let through as well as 0, so the save goes on with whatever the list holds
    // at that point.
    if (rc != 0 && rc != 9) return;
    list.SetValue("VOICEIDSTR", m_voiceDir->text().toStdString());
    const int row = RowOfCell(m_bank, m_program);
    // The name comes from the list row's third column, cut to 1024 bytes; when the cell has no
    // row, the file's own VOICENAME stays.
    if (row >= 0) list.SetValue("VOICENAME", m_list->topLevelItem(row)->text(2).toStdString().substr(0, 1024));
    for (Parameter& parameter : m_parameters) {
        // Spin values are kept to their low 16 bits; since the range is 0 to 127, they pass
        // unchanged.
        parameter.value = parameter.spin->value() & 0xFFFF;
        list.SetValue(parameter.name, std::to_string(parameter.value));
    }
    if (m_manager->WriteVirtualVoice(m_bank, m_program, list) == 0) m_manager->StampUpdate();
}

void CVirtualDBDlg::OnCopy()
{
    if (m_manager == nullptr) return;
    CVirtualDBCopyDlg copy(this);
    copy.SetMode("VirtualDB Copy", false);
    copy.m_sourceBank = m_bank;
    copy.m_sourceProgram = m_program;
    // The destination starts at 0, 0 each time, not at the last choice.
    copy.m_destBank = 0;
    copy.m_destProgram = 0;
    // On cancel nothing changes. The call lock is taken only after the modal dialog ends, so it is
    // not held while the user types.
    if (copy.DoModal() != QDialog::Accepted) return;
    CallGuard guard(m_manager->CallLock());
    m_manager->RefreshVoiceMap();
    // A nonzero result leaves m_bank, m_program and the display as they were.
    if (m_manager->CopyCell(copy.m_sourceBank, copy.m_sourceProgram, copy.m_destBank, copy.m_destProgram, true) != 0) {
        return;
    }
    m_manager->StampUpdate();
    m_bank = copy.m_destBank;
    m_program = copy.m_destProgram;
    ShowVoice();
}

void CVirtualDBDlg::OnNew()
{
    if (m_manager == nullptr) return;
    tagVoiceRequest request;
    if (m_custom->isChecked()) {
        request.destinationGiven = 1;  // at -1, -1: the manager asks for the cell
    }
    CallGuard guard(m_manager->CallLock());
    m_manager->RefreshVoiceMap();
    // On success, request carries the cell the new voice was written to, and that cell becomes the
    // current one.
    if (m_manager->CopyVirtualVoice(m_bank, m_program, request) != 0) return;
    m_manager->StampUpdate();
    m_bank = request.destinationBank;
    m_program = request.destinationProgram;
    ShowVoice();
}

void CVirtualDBDlg::OnDelete()
{
    if (m_manager == nullptr) return;
    CallGuard guard(m_manager->CallLock());
    m_manager->RefreshVoiceMap();
    if (m_manager->DeleteVirtualVoice(m_bank, m_program, false) != 0) return;
    m_manager->StampUpdate();
    ShowVoice();
}

CVirtualDBDlg* OpenVirtualDBDialog()
{
    // The pointer is null unless an ActivateVirtualDBDialog call is inside its exec.
    std::lock_guard<std::mutex> guard(OpenLock());
    return OpenDialog();
}

bool ActivateVirtualDBDialog(CVoiceDBManager& manager, void* parent, int* x, int* y)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return false;
    {
        std::lock_guard<std::mutex> guard(OpenLock());
        if (CVirtualDBDlg* open = OpenDialog()) {
            // Queued to the dialog's own thread; dropped if the dialog goes first.
            QMetaObject::invokeMethod(
                open,
                [open] {
                    open->raise();
                    open->activateWindow();
                },
                Qt::QueuedConnection);
            // The result is true without touching *x or *y, and from any thread, because only the
            // queued call touches the widget.
            return true;
        }
    }
    // A first call made off the GUI thread fails before any manager state is changed.
    if (QThread::currentThread() != app->thread()) return false;

    manager.SetDialogParent(parent);
    if (x != nullptr && y != nullptr) manager.SetDialogPosition(*x, *y);
    // Only a handle that is one of this application's widgets is used as a widget.
    QWidget* parentWidget = nullptr;
    // Each live widget is compared by address, so a handle that is not a widget of this
    // application is never cast and leaves the dialog without a parent.
    for (QWidget* widget : QApplication::allWidgets()) {
        if (static_cast<void*>(widget) == parent) parentWidget = widget;
    }

    // The manager stays locked for the whole modal run. OpenLock is only ever taken inside this
    // lock or alone.
    manager.Lock();
    int dialogX = -1;
    int dialogY = -1;
    manager.GetDialogPosition(&dialogX, &dialogY);
    {
        // The block is scoped so the dialog is destroyed, and the open pointer cleared, before the
        // manager is unlocked.
        CVirtualDBDlg dialog(parentWidget);
        dialog.AttachManager(&manager, dialogX, dialogY);
        {
            std::lock_guard<std::mutex> guard(OpenLock());
            // The pointer is set only while exec runs; a concurrent call then raises this dialog
            // instead of starting another.
            OpenDialog() = &dialog;
        }
        dialog.exec();
        {
            std::lock_guard<std::mutex> guard(OpenLock());
            OpenDialog() = nullptr;
        }
        // X() and Y() are the values given to AttachManager; the manager stores them before the
        // unlock.
        manager.SetDialogPosition(dialog.X(), dialog.Y());
    }
    manager.Unlock();
    // The position is read back after the unlock; a null x or y pointer is skipped.
    manager.GetDialogPosition(&dialogX, &dialogY);
    if (x != nullptr) *x = dialogX;
    if (y != nullptr) *y = dialogY;
    return true;
}
