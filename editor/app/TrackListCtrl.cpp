/*
 * Shows the Track Manager's track rows in a tree widget and keeps its own vector of records, one
 * per top-level row in the same order. AddRecord appends a record and a row together, and
 * RefreshRow copies the record's name and play mode into that row. The row delegate draws each
 * Mode cell from the three images that Initialize cuts, so Initialize must run before rows are
 * painted. A left click on a Mode cell opens a menu, and the chosen command goes through
 * OnPlayModeCommand, which marks the record changed and emits notify. A double click on a Name
 * cell opens one in-place editor, created on first use, whose 0x0F00 command runs EndRename.
 */
#include "editor/app/TrackListCtrl.h"

#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "editor/app/AppPictures.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/InPlaceEdit.h"
#include "seqlib/model/TextField.h"

namespace {

// Colour of the line drawn under every cell of every row.
constexpr QRgb kGridLine = qRgb(224, 224, 224);

// Draws the grid line under each row and the play-mode image centred in its cell (never left
// of it).
class TrackRowDelegate : public QStyledItemDelegate {
public:
    // The list becomes the delegate's Qt parent, so the list deletes it. The const_cast is there
    // because a Qt parent must be a non-const QObject.
    explicit TrackRowDelegate(const CTrackListCtrl* list) : QStyledItemDelegate(const_cast<CTrackListCtrl*>(list)), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Mode cells first draw only their background and selection, with icon and text cleared,
        // and then the image for the mode held in Qt::UserRole.
        if (index.column() == CTrackListCtrl::kColumnMode) {
            QStyleOptionViewItem plain = option;
            initStyleOption(&plain, index);
            plain.icon = QIcon();
            plain.text.clear();
            QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter);
            // ImageOfPlayMode maps every value other than 0 and 1 to 2, so the index stays within
            // the three images.
            const QImage& image = m_list->ModeImages()[CTrackListCtrl::ImageOfPlayMode(index.data(Qt::UserRole).toInt())];
            // Centres the image but never starts it left of the cell. For example, a cell from x
            // 290 to 329 has its centre at 309; an image 50 wide would start at 284, so it is
            // moved to 290.
            const int x = std::max(option.rect.left(), option.rect.center().x() - image.width() / 2);
            const int y = option.rect.center().y() - image.height() / 2;
            painter->drawImage(x, y, image);
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        // This runs after both branches, so every column gets the grid line.
        painter->setPen(QColor(kGridLine));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    }

private:
    const CTrackListCtrl* m_list;
};

QString ModeText(int playMode)
{
    // Any value other than 1 or 0 reads "Off".
    return playMode == 1 ? QStringLiteral("With") : playMode == 0 ? QStringLiteral("After") : QStringLiteral("Off");
}

}  // namespace

CTrackListCtrl::CTrackListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    SetDlgCtrlID(this, kControlId);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With no edit triggers, names change only through BeginRename.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setItemDelegate(new TrackRowDelegate(this));
}

CTrackListCtrl::~CTrackListCtrl() = default;

// Stores the With-synthesis limit that MakePlayModeMenu checks. Integer division splits the strip
// into three equal images, so a 50-pixel strip gives three 16-pixel images and its last 2 columns
// go unused.
void CTrackListCtrl::Initialize(int maxSynthesisTracks)
{
    m_maxSynthesis = maxSynthesisTracks;
    // Bitmap 354 holds the three images side by side.
    const QImage strip = AppBitmap(IDB_PLAY_MODES);
    const int width = strip.width() / 3;
    for (int i = 0; i < 3; ++i) m_images[i] = strip.copy(i * width, 0, width, strip.height());
    setIconSize(QSize(width, strip.height()));
    setHeaderLabels({QStringLiteral("Track"), QStringLiteral("Name"), QStringLiteral("Mode")});
    // With stretching off, the Mode column keeps its 40 pixels instead of filling the rest of the
    // view.
    header()->setStretchLastSection(false);
    setColumnWidth(kColumnTrack, 50);
    setColumnWidth(kColumnName, 250);
    setColumnWidth(kColumnMode, 40);
    headerItem()->setTextAlignment(kColumnTrack, Qt::AlignCenter);
    headerItem()->setTextAlignment(kColumnMode, Qt::AlignCenter);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    setPalette(colours);
}

// The row and the record are appended together, so a row index is also a record index. The shown
// number counts from one and is padded to two places, so index 0 shows " 1".
int CTrackListCtrl::AddRecord(const TrackManagerRecord& record)
{
    auto* item = new QTreeWidgetItem(this);
    m_records.push_back(record);
    const int index = static_cast<int>(m_records.size()) - 1;
    item->setText(kColumnTrack, QString::asprintf("%2d", index + 1));
    item->setTextAlignment(kColumnTrack, Qt::AlignCenter);
    RefreshRow(index);
    return index;
}

// Returns null for any index outside the records. push_back may reallocate the vector, so a
// returned pointer can be stale after a later AddRecord.
const TrackManagerRecord* CTrackListCtrl::GetRecord(int item) const
{
    return item >= 0 && item < static_cast<int>(m_records.size()) ? &m_records[item] : nullptr;
}

void CTrackListCtrl::DeleteAll()
{
    // Cancels a rename in progress before its row and record go. Resetting m_renameItem also makes
    // a later EndRename return without writing.
    if (m_edit && m_edit->IsEditing()) m_edit->Cancel();
    m_renameItem = -1;
    clear();
    m_records.clear();
}

int CTrackListCtrl::CountPlayMode(int playMode) const
{
    int count = 0;
    // Counts exact matches only. CountPlayMode(1) is what the With-synthesis limit is checked
    // against.
    for (const TrackManagerRecord& r : m_records) count += r.playMode == playMode;
    return count;
}

int CTrackListCtrl::PlayModeToCommandId(int playMode)
{
    // Every mode other than 0 and 1 maps to Off.
    return playMode == 0 ? ID_PLAY_AFTER_SYNTHESIS : playMode == 1 ? ID_PLAY_WITH_SYNTHESIS : ID_PLAY_OFF;
}

int CTrackListCtrl::CommandIdToPlayMode(int commandId)
{
    // Any command other than the two play commands, ID_PLAY_OFF included, gives -1.
    return commandId == ID_PLAY_AFTER_SYNTHESIS ? 0 : commandId == ID_PLAY_WITH_SYNTHESIS ? 1 : -1;
}

int CTrackListCtrl::ImageOfPlayMode(int playMode)
{
    return playMode == 0 ? 0 : playMode == 1 ? 1 : 2;
}

// Does nothing for a row or record that does not exist. The mode goes into Qt::UserRole, where the
// delegate reads it to pick the image.
void CTrackListCtrl::RefreshRow(int item)
{
    QTreeWidgetItem* row = topLevelItem(item);
    const TrackManagerRecord* record = GetRecord(item);
    if (!row || !record) return;
    row->setText(kColumnName, QString::fromStdString(ReadTextField(record->name, sizeof record->name)));
    row->setData(kColumnMode, Qt::UserRole, record->playMode);
    row->setToolTip(kColumnMode, ModeText(record->playMode));
}

// The exclusive action group gives the entries radio behaviour. Each action's data holds its
// command id, which mousePressEvent hands to OnPlayModeCommand.
std::unique_ptr<QMenu> CTrackListCtrl::MakePlayModeMenu(int item)
{
    const TrackManagerRecord* record = GetRecord(item);
    if (!record) return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    auto* group = new QActionGroup(menu.get());
    const struct {
        const char* text;
        int id;
    } entries[] = {{"Play With Synthesis(&W)", ID_PLAY_WITH_SYNTHESIS},
                   {"Play After Synthesis(&A)", ID_PLAY_AFTER_SYNTHESIS},
                   {"Off(&O)", ID_PLAY_OFF}};
    for (const auto& e : entries) {
        QAction* action = menu->addAction(QString::fromLatin1(e.text));
        action->setData(e.id);
        action->setCheckable(true);
        action->setActionGroup(group);
        action->setChecked(PlayModeToCommandId(record->playMode) == e.id);
        if (e.id == ID_PLAY_WITH_SYNTHESIS) {
            // With a limit of 4, the entry stays enabled while three other tracks play With. When
            // four do, it is greyed unless this track is already one of the four.
            action->setEnabled(record->playMode == 1 || CountPlayMode(1) < m_maxSynthesis);
        }
    }
    return menu;
}

// Picking the entry already checked still marks the record changed and sends the notification.
void CTrackListCtrl::OnPlayModeCommand(int item, int commandId)
{
    if (item < 0 || item >= static_cast<int>(m_records.size())) return;
    TrackManagerRecord& record = m_records[item];
    record.playMode = CommandIdToPlayMode(commandId);
    record.changed = 1;
    RefreshRow(item);
    emit notify(kControlId, kNotifyPlayMode);
}

void CTrackListCtrl::BeginRename(int item)
{
    const TrackManagerRecord* record = GetRecord(item);
    if (!record) return;
    if (!m_edit) {
        // The editor is created once, as a child of the viewport, so its geometry uses viewport
        // coordinates just as visualItemRect does.
        m_edit = new CInPlaceEdit(viewport());
        SetDlgCtrlID(m_edit, kEditId);
        m_edit->SetBkColor(QColor(255, 255, 255));
        connect(m_edit, &CInPlaceEdit::command, this, [this](int, int code) {
            if (code == 0x0F00) EndRename();
        });
    }
    QTreeWidgetItem* row = topLevelItem(item);
    scrollToItem(row);
    QRect cell = visualItemRect(row);
    cell.setLeft(columnViewportPosition(kColumnName));
    // The editor is made wide enough for kNameChars (31) 'W' characters, whatever the width of the
    // Name column.
    cell.setWidth(QFontMetrics(font()).horizontalAdvance(QString(kNameChars, QLatin1Char('W'))));
    // This is set before the editor opens, so a command from the editor reaches EndRename with the
    // right row.
    m_renameItem = item;
    m_edit->setFont(font());
    m_edit->setGeometry(cell);
    m_edit->show();
    const QString name = QString::fromStdString(ReadTextField(record->name, sizeof record->name));
    m_edit->Begin(&name, kNameChars);
    // The modified flag is cleared after the current name is loaded, so EndRename writes only text
    // the user changed.
    m_edit->setModified(false);
}

void CTrackListCtrl::EndRename()
{
    // Resetting m_renameItem before anything else makes any repeat call return here.
    if (!m_edit || m_renameItem < 0) return;
    const int item = m_renameItem;
    m_renameItem = -1;
    if (m_edit->isModified() && item < static_cast<int>(m_records.size())) {
        TrackManagerRecord& record = m_records[item];
        // The text is cut to 31 characters, then CopyTextField writes it into the 32-byte name
        // field.
        const std::string text = m_edit->text().left(kNameChars).toStdString();
        CopyTextField(record.name, sizeof record.name, text);
        record.changed = 1;
        RefreshRow(item);
    }
    if (m_edit->IsEditing()) m_edit->Cancel();
    m_edit->hide();
}

void CTrackListCtrl::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so the clicked row is selected before the menu opens.
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || index.column() != kColumnMode) return;
    const int item = index.row();
    std::unique_ptr<QMenu> menu = MakePlayModeMenu(item);
    if (!menu) return;
    // exec blocks until the menu closes. It returns null when the menu is dismissed, and then
    // nothing changes.
    if (QAction* chosen = menu->exec(event->globalPosition().toPoint())) {
        OnPlayModeCommand(item, chosen->data().toInt());
    }
}

void CTrackListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on a Name cell starts a rename instead of the default double-click handling.
    // Clicks on other cells pass to the base class.
    if (index.isValid() && index.column() == kColumnName) {
        BeginRename(index.row());
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}
