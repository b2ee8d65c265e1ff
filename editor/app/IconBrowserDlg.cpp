/*
 * Shows the variations of one icon kind as rows of picture, ID string and caption, and returns the
 * chosen icon ID. OnInitDialog sizes the list from the database's button bitmap size and fills it
 * through Fill. Fill enumerates the variations with CollectId, loads their pictures and overviews,
 * and preselects the current variation. Each row keeps its icon ID as data, which SelectedId reads
 * for OK and double-click.
 */
#include "editor/app/IconBrowserDlg.h"

#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>
#include <vector>

#include "editor/controls/ControlIds.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {

constexpr QRgb kListBackground = qRgb(240, 240, 240);

// Enumeration callback: param carries the address of the caller's vector, and each variation's
// three parts are packed into one icon ID and appended.
int CollectId(int status, int articulation, int variation, const char*, long param)
{
    reinterpret_cast<std::vector<uint32_t>*>(param)->push_back(
        CArdelDBManager::MakeIconID(status, articulation, variation));
    return 1;
}

}  // namespace

CIconBrowserList::CIconBrowserList(QWidget* parent) : QTreeWidget(parent)
{
    SetDlgCtrlID(this, kControlId);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderLabels({QStringLiteral("Variation"), QStringLiteral("Comment")});
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(kListBackground));
    setPalette(colours);
}

uint32_t CIconBrowserList::SelectedId() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // Reads the ID kept in column 0's user data of the first selected row, or 0 with no selection.
    return selected.isEmpty() ? 0 : selected.front()->data(0, Qt::UserRole).toUInt();
}

CIconBrowserDlg::CIconBrowserDlg(QWidget* parent, CArdelDBManager* manager)
    : CModalDialog(parent), m_manager(manager ? manager : &theQPL)
{
    setWindowTitle(QStringLiteral("Icon Browser"));
    m_list = new CIconBrowserList(this);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(MakeButtonRow(QStringLiteral("OK")));
    resize(360, 300);
}

void CIconBrowserDlg::SetIcon(int status, int articulation, int variation)
{
    m_status = status;
    m_articulation = articulation;
    m_variation = variation;
}

bool CIconBrowserDlg::OnInitDialog()
{
    int width = 0, height = 0;
    // Without a valid button size no picture can be shown, so the dialog reports it and returns
    // false.
    if (!CArdelDBManager::GetButtonBitmapSize(width, height) || width <= 0 || height <= 0) {
        cx::MessageBox("Initialize failed !\n\nUnable to browse icon.", "Icon Browser", cx::MB_OK | cx::MB_ICONSTOP);
        return false;
    }
    m_list->setIconSize(QSize(width, height));
    // Each column gets half the visible width, at least one pixel.
    const int half = std::max(1, m_list->viewport()->width() / 2);
    m_list->setColumnWidth(0, half);
    m_list->setColumnWidth(1, half);
    if (m_status == kIconDynamics && (m_articulation == 2 || m_articulation == 3)) {
        // Crescendo and decrescendo are one choice: each lists the other too.
        if (Fill(kIconDynamics, 2, m_articulation == 2 ? m_variation : 0)) {
            Fill(kIconDynamics, 3, m_articulation == 3 ? m_variation : 0);
        }
    } else {
        Fill(m_status, m_articulation, m_variation);
    }
    return true;
}

bool CIconBrowserDlg::Fill(int status, int articulation, int preselect)
{
    std::vector<uint32_t> ids;
    m_manager->EnumIconVariation(status, articulation, CollectId, reinterpret_cast<long>(&ids));
    std::vector<QPixmap> pictures;
    // All pictures are loaded before any row is added, so a missing picture leaves the list
    // unchanged.
    for (uint32_t id : ids) {
        const QImage* picture = m_manager->GetButtonBitmap(id);
        if (!picture) return false;  // a list without pictures is no list
        pictures.push_back(QPixmap::fromImage(*picture));
    }
    const uint32_t wanted = CArdelDBManager::MakeIconID(status, articulation, preselect);
    for (size_t i = 0; i < ids.size(); ++i) {
        tagArdelIconOverview overview;
        overview.mask = 4 | 8;  // ID string and caption
        if (!m_manager->LookupIconOverview(ids[i], &overview)) return false;
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromStdString(overview.idString));
        item->setIcon(0, QIcon(pictures[i]));
        item->setText(1, QString::fromStdString(overview.caption));
        item->setData(0, Qt::UserRole, ids[i]);
        // The preselected row is matched on the full ID built from the same status and
        // articulation.
        if (ids[i] == wanted) {
            m_list->setCurrentItem(item);
            m_list->scrollToItem(item);
        }
    }
    return true;
}

bool CIconBrowserDlg::OnOK()
{
    const uint32_t id = m_list->SelectedId();
    // With no row selected, OK beeps and returns false instead of closing.
    if (id == 0) {
        cx::MessageBeep(cx::MB_OK);
        return false;
    }
    m_iconId = id;
    return CModalDialog::OnOK();
}

void CIconBrowserDlg::OnDoubleClick()
{
    // A double-click on a row confirms it through OnOK.
    if (m_list->SelectedId() != 0) OnOK();
}
