/*
 * Builds and drives the icon palette. LoadIconGroups enumerates kinds, articulations and
 * variations from the database into rows of ids, plus one header picture per row in the side view.
 * Painting, hit testing and scrolling all work from those rows and the two scroll positions m_vPos
 * and m_hPos. Mouse input maps a point to a cell through HitCell and CellId, then selects, drags
 * or opens the property box. Delete and the undo hooks move icon objects between the database and
 * a CIconPaletteUndoAction and keep the rows in step. After the rows or the size change,
 * UpdateScrollRanges brings the bars, the positions and the header view back into agreement.
 */
#include "editor/app/IconPaletteDlg.h"

#include <QCloseEvent>
#include <QDrag>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "editor/app/IconPropertyDlg.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/ResourceTable.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ChartClipboardFormat.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace {

constexpr QRgb kSelectedFrame = qRgb(48, 246, 198);
constexpr QRgb kViewBackground = qRgb(222, 222, 228);

// Collects the numbers handed to the enumeration callbacks. The callbacks receive its address
// through their long parameter and return 1 for each item.
struct Enumerated {
    std::vector<int> numbers;
};

int CollectStatus(int status, const char*, long param)
{
    reinterpret_cast<Enumerated*>(param)->numbers.push_back(status);
    return 1;
}

int CollectArticulation(int, int articulation, const char*, long param)
{
    reinterpret_cast<Enumerated*>(param)->numbers.push_back(articulation);
    return 1;
}

int CollectVariation(int, int, int variation, const char*, long param)
{
    reinterpret_cast<Enumerated*>(param)->numbers.push_back(variation);
    return 1;
}

bool Confirm(const std::string& text)
{
    return cx::MessageBox(text, "", cx::MB_YESNO | cx::MB_ICONQUESTION) == cx::IDYES;
}

void Warn(const std::string& text)
{
    cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

}  // namespace

// ---- the row-header view ----------------------------------------------------------------

CIconPaletteView::CIconPaletteView(QWidget* parent) : QWidget(parent)
{
    SetDlgCtrlID(this, 1079);
}

void CIconPaletteView::AddItem(const QImage& picture, const QRect& rect)
{
    m_items.push_back({rect, picture});
}

QRect CIconPaletteView::ItemRect(int index) const
{
    // Stored rectangles assume scroll row 0, so scrolling shifts them up by whole rows. Row 3's
    // header at top 148 sits at 66 when the scroll row is 2.
    return m_items[static_cast<size_t>(index)].rect.translated(0, -m_row * CIconPaletteDlg::kCellHeight);
}

void CIconPaletteView::SetScrollRow(int row, bool repaint)
{
    m_row = row;
    if (repaint) update();
}

void CIconPaletteView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(kViewBackground));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(Qt::white);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemRect(i);
        // Headers are stored top to bottom, so the first one well past the bottom ends the loop.
        // Headers scrolled up into the band are skipped so they do not cover it.
        if (r.bottom() > height() + 16) break;
        if (r.top() >= CIconPaletteDlg::kBandHeight) p.drawImage(r.topLeft(), m_items[static_cast<size_t>(i)].picture);
    }
}

// ---- the palette ---------------------------------------------------------------------------

CIconPaletteDlg::CIconPaletteDlg(QWidget* parent, CArdelDBManager* manager)
    : QWidget(parent, Qt::Tool), m_manager(manager ? manager : &theQPL)
{
    setWindowTitle(QStringLiteral("CANTORIX Icon Palette"));
    SetDlgCtrlID(this, kControlId);
    m_vScroll = new CPnlScrollBar(Qt::Vertical, this);
    m_hScroll = new CPnlScrollBar(Qt::Horizontal, this);
    SetDlgCtrlID(m_vScroll, 1028);
    SetDlgCtrlID(m_hScroll, 1027);
    // The score window's scroll-bar pictures.
    m_vScroll->SetBitmaps(IDB_VSCROLL_UP, IDB_VSCROLL_DOWN, IDB_VSCROLL_TRACK, IDB_VSCROLL_THUMB);
    m_hScroll->SetBitmaps(IDB_HSCROLL_LEFT, IDB_HSCROLL_RIGHT, IDB_HSCROLL_TRACK, IDB_HSCROLL_THUMB);
    m_view = new CIconPaletteView(this);
    // Both bars report through one signal, and each is routed to its own handler with the bar
    // pointer dropped.
    connect(m_vScroll, &CPnlScrollBar::scroll, this, [this](CPnlScrollBar*, int code, int position) {
        OnVScroll(code, position);
    });
    connect(m_hScroll, &CPnlScrollBar::scroll, this, [this](CPnlScrollBar*, int code, int position) {
        OnHScroll(code, position);
    });
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The paint handler fills the whole client rectangle, so no background erase is needed.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
}

CIconPaletteDlg::~CIconPaletteDlg() = default;

QStringList CIconPaletteDlg::HeaderLines(int status, int articulation)
{
    // The listed kind and articulation pairs get fixed, hand-split labels; any other pair falls
    // through to splitting its name.
    switch (status << 8 | articulation) {
    case kIconNoteAttack << 8 | 1: return {QStringLiteral("Note"), QStringLiteral("Attack")};
    case kIconNoteTransit << 8 | 2: return {QStringLiteral("Trans-"), QStringLiteral("ition")};
    case kIconNoteRelease << 8 | 3: return {QStringLiteral("Release")};
    case kIconVibrato << 8 | 4: return {QStringLiteral("Vibrato")};
    case kIconDynamics << 8 | kDynamicsMark: return {QStringLiteral("Dyna-"), QStringLiteral("mics")};
    case kIconDynamics << 8 | kCrescendo: return {QStringLiteral("Cresc.")};
    case kIconDynamics << 8 | kDecrescendo: return {QStringLiteral("Decresc.")};
    default: break;
    }
    // Any other articulation: its name, a line a word ("NoteAttack" is "Note", "Attack").
    const char* name = CIconObject::GetArticulationName(status, articulation);
    QStringList lines;
    // A new line starts only at an uppercase letter that follows a lowercase one, so "XYz" stays
    // one line while "AbCd" becomes "Ab" and "Cd". A null or empty name gives a single "?".
    for (const QChar c : QString::fromLatin1(name && *name ? name : "?")) {
        if (lines.isEmpty() || (c.isUpper() && !lines.back().isEmpty() && lines.back().back().isLower())) {
            lines.push_back(QString());
        }
        lines.back() += c;
    }
    return lines;
}

QFont CIconPaletteDlg::HeaderFont(const QStringList& lines)
{
    // The largest size up to 10 pixels at which every line fits the header's width and all of
    // them its height.
    QFont font;
    // When no size from 10 down to 5 fits, the loop ends with the font left at 5 pixels.
    for (int pixels = 10; pixels >= 5; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
        // The height limit is the cell height less 2, which is 39 pixels for all lines together.
        if (widest <= kHeaderTextWidth && metrics.height() * lines.size() <= kCellHeight - 2) break;
    }
    return font;
}

QImage CIconPaletteDlg::HeaderPicture(int status, int articulation)
{
    QImage image(kHeaderWidth - 2, kCellHeight, QImage::Format_RGB32);
    image.fill(QColor(kViewBackground));
    QPainter p(&image);
    p.setPen(QColor(60, 60, 70));
    const QStringList lines = HeaderLines(status, articulation);
    p.setFont(HeaderFont(lines));
    p.drawText(image.rect(), Qt::AlignCenter, lines.join(QLatin1Char('\n')));
    return image;
}

int CIconPaletteDlg::LoadIconGroups()
{
    // The rows and headers are cleared first, so calling this again rebuilds the palette rather
    // than appending.
    m_rows.clear();
    m_view->RemoveAll();
    Enumerated kinds;
    m_manager->EnumIconStatus(CollectStatus, reinterpret_cast<long>(&kinds));
    for (int status : kinds.numbers) {
        // Kinds outside kIconNoteAttack..kIconDynamics get no row.
        if (status < kIconNoteAttack || status > kIconDynamics) continue;
        Enumerated articulations;
        m_manager->EnumIconArticulation(status, CollectArticulation, reinterpret_cast<long>(&articulations));
        for (int articulation : articulations.numbers) {
            Enumerated variations;
            m_manager->EnumIconVariation(status, articulation, CollectVariation, reinterpret_cast<long>(&variations));
            // Every articulation becomes a row even without variations. Such a row has
            // Articulation() -1, so FindRow never returns it.
            IconPaletteGroup row;
            row.status = static_cast<uint32_t>(status);
            for (size_t i = 0; i < variations.numbers.size(); ++i) {
                row.ids->SetAt(static_cast<int>(i), CArdelDBManager::MakeIconID(status, articulation, variations.numbers[i]));
            }
            // RowCount is still this row's index here, so row 0's header sits at 25 and row 1's at
            // 66.
            const int top = kBandHeight + kCellHeight * RowCount();
            m_view->AddItem(HeaderPicture(status, articulation), QRect(2, top, kHeaderWidth - 2, kCellHeight));
            m_rows.push_back(std::move(row));
        }
    }
    UpdateScrollRanges();
    update();
    return 1;
}

int CIconPaletteDlg::GetFullHeight() const
{
    // The extra cell covers the band and the horizontal bar: 25 + 16 is 41, one cell height. Three
    // rows give 164.
    return kCellHeight * (RowCount() + 1);
}

QSize CIconPaletteDlg::SnapSize(QSize size, int fullHeight)
{
    // Extra width is rounded to whole columns, about half a cell up. A width of 200 gives (200 -
    // 165 + 17) / 34 = 1 column, so 199.
    int width = size.width() < kMinWidth ? kMinWidth
                                         : kMinWidth + kCellWidth * ((size.width() - kMinWidth + 17) / kCellWidth);
    // The same rounding applies to rows. A height of 150 gives (150 - 82 + 20) / 41 = 2 rows, so
    // 164.
    int height = size.height() < kMinHeight
                     ? kMinHeight
                     : kMinHeight + kCellHeight * ((size.height() - kMinHeight + 20) / kCellHeight);
    // The cap applies only when the full height reaches the minimum, so a palette with no rows
    // (41) still gets the minimum height.
    if (height > fullHeight && fullHeight >= kMinHeight) height = fullHeight;
    return {width, height};
}

void CIconPaletteDlg::SetPaletteRect(const QRect& rect)
{
    // The snap uses the current row count, so LoadIconGroups should run before this.
    const QSize size = SnapSize(rect.size(), GetFullHeight());
    setGeometry(QRect(rect.topLeft(), size));
    Layout();
    UpdateScrollRanges();
}

void CIconPaletteDlg::SetOwner(IScoreUndoTarget* window, CUndoManager* undo, DeletedFunction deleted)
{
    m_window = window;
    m_undo = undo;
    m_deleted = std::move(deleted);
}

QRect CIconPaletteDlg::IconArea() const
{
    // The area runs right of the header column and below the band, stopping short of both scroll
    // bars.
    return rect().adjusted(kAreaLeft, kBandHeight, -kBarSize, -kBarSize);
}

QRect CIconPaletteDlg::CellRect(int row, int column) const
{
    // Scrolled-off cells get negative or far coordinates rather than being excluded; painting
    // relies on clipping.
    return {kAreaLeft + kCellWidth * (column - m_hPos), kBandHeight + kCellHeight * (row - m_vPos), kCellWidth,
            kCellHeight};
}

PaletteCell CIconPaletteDlg::HitCell(const QPoint& point) const
{
    if (!IconArea().contains(point)) return {};
    // The column is not checked against the row's length; CellId gives 0 for cells past the end of
    // a row.
    const int column = (point.x() - kAreaLeft) / kCellWidth + m_hPos;
    const int row = (point.y() - kBandHeight) / kCellHeight + m_vPos;
    if (row < 0 || row >= RowCount()) return {};
    return {row, column};
}

uint32_t CIconPaletteDlg::CellId(const PaletteCell& cell) const
{
    if (cell.row < 0 || cell.row >= RowCount()) return 0;
    return Row(cell.row).ids->GetAt(cell.column);
}

int CIconPaletteDlg::FindRow(int status, int articulation) const
{
    for (int i = 0; i < RowCount(); ++i) {
        if (static_cast<int>(Row(i).status) == status && Row(i).Articulation() == articulation) return i;
    }
    return -1;
}

int CIconPaletteDlg::LongestRow() const
{
    int longest = 0;
    for (const IconPaletteGroup& row : m_rows) longest = std::max(longest, row.ids->GetSize());
    return longest;
}

void CIconPaletteDlg::UpdateScrollRanges()
{
    const QRect area = IconArea();
    tagScrollInfo v;
    v.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    v.nMin = 0;
    v.nMax = std::max(0, RowCount() - 1);
    // The page is the number of whole cells that fit; partial cells do not count.
    v.nPage = static_cast<unsigned>(std::max(0, area.height() / kCellHeight));
    v.nPos = m_vPos;
    m_vScroll->SetScrollInfo(v, true);
    // The position is read back from the bar so that m_vPos follows whatever the bar kept after
    // the new range.
    m_vPos = m_vScroll->GetScrollPos();
    // The horizontal info copies the mask and minimum from the vertical one.
    tagScrollInfo h = v;
    h.nMax = std::max(0, LongestRow() - 1);
    h.nPage = static_cast<unsigned>(std::max(0, area.width() / kCellWidth));
    h.nPos = m_hPos;
    m_hScroll->SetScrollInfo(h, true);
    m_hPos = m_hScroll->GetScrollPos();
    // Whenever the ranges are recomputed, the header view is scrolled to match the vertical
    // position.
    m_view->SetScrollRow(m_vPos, true);
}

void CIconPaletteDlg::Scroll(CPnlScrollBar* bar, int& position, int code, int track, int page)
{
    int minimum = 0, maximum = 0;
    bar->GetScrollRange(&minimum, &maximum);
    int wanted = position;
    switch (code) {
    case SB_LINEUP: wanted -= 1; break;
    case SB_LINEDOWN: wanted += 1; break;
    // Page steps move two cells at a time, whatever the page size.
    case SB_PAGEUP: wanted -= 2; break;
    case SB_PAGEDOWN: wanted += 2; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: wanted = track; break;
    default: return;
    }
    // The highest position keeps the last page full. With 10 rows (maximum 9) and a page of 3,
    // positions stop at 7. An unknown code or an unchanged position does nothing.
    wanted = std::clamp(wanted, minimum, std::max(minimum, maximum - std::max(page, 1) + 1));
    if (wanted == position) return;
    position = wanted;
    bar->SetScrollPos(position, true);
    update();
}

void CIconPaletteDlg::OnVScroll(int code, int position)
{
    Scroll(m_vScroll, m_vPos, code, position, IconArea().height() / kCellHeight);
    // Only the vertical position moves the row headers; the horizontal scroll leaves them in
    // place.
    m_view->SetScrollRow(m_vPos, true);
}

void CIconPaletteDlg::OnHScroll(int code, int position)
{
    Scroll(m_hScroll, m_hPos, code, position, IconArea().width() / kCellWidth);
}

void CIconPaletteDlg::SelectCell(const PaletteCell& cell)
{
    m_selected = cell;
    update();
}

void CIconPaletteDlg::SetHover(const PaletteCell& cell)
{
    // Repaints only on a real change, since mouse moves call this constantly.
    if (cell == m_hover) return;
    m_hover = cell;
    update();
}

int CIconPaletteDlg::AddUserIcon(uint32_t id)
{
    // A user icon goes into the row of its kind and articulation. Without such a row it cannot be
    // shown, so it is refused.
    const int row = FindRow(CIconObject::StatusFromID(id), CIconObject::ArticulationFromID(id));
    if (row < 0) {
        Warn("Cannot register user icon !");
        return 0;
    }
    CIconIdList& ids = *m_rows[static_cast<size_t>(row)].ids;
    const int at = ids.Find(id);
    // An id already in the row is written over in place, keeping its column. A new id is appended
    // at the end.
    ids.SetAt(at >= 0 ? at : ids.GetSize(), id);
    UpdateScrollRanges();
    update();
    return 1;
}

int CIconPaletteDlg::RemoveUserIcon(CIconPaletteUndoAction* action)
{
    // This undo path shows no message on failure. The id must be known to the database and present
    // in its row before anything is unregistered, so a failure leaves both untouched.
    if (!action || !m_manager->GetModelIconObject(action->iconId)) return 0;
    const int row = FindRow(CIconObject::StatusFromID(action->iconId), CIconObject::ArticulationFromID(action->iconId));
    const int column = row >= 0 ? m_rows[static_cast<size_t>(row)].ids->Find(action->iconId) : -1;
    if (column < 0) return 0;
    CIconObject* removed = m_manager->UnregisterIconObject(action->iconId);
    if (!removed) return 0;
    // The action takes ownership of the unregistered object so a later restore can hand it back.
    action->iconObject.reset(removed);
    m_rows[static_cast<size_t>(row)].ids->RemoveAt(column);
    UpdateScrollRanges();
    update();
    return 1;
}

int CIconPaletteDlg::RestoreUserIcon(CIconPaletteUndoAction* action)
{
    if (!action || !action->iconObject || !m_manager->RestoreUserIconObject(action->iconObject.get())) {
        Warn("Unable to restore User Icon !");
        return 0;
    }
    // The database keeps the restored icon.
    const uint32_t id = action->iconObject.release()->GetIconID();
    return AddUserIcon(id);
}

int CIconPaletteDlg::SwapUserIcon(CIconPaletteUndoAction* action)
{
    CIconObject* previous = action && action->iconObject ? m_manager->ReplaceIconObject(action->iconObject.get()) : nullptr;
    if (!previous) {
        Warn("Unable to restore User Icon !");
        return 0;
    }
    // The action's object now belongs to the database and the replaced one belongs to the action,
    // so repeating the swap toggles between the two. AddUserIcon finds the id already present and
    // redraws it in place.
    action->iconObject.release();  // now the database's
    action->iconObject.reset(previous);
    return AddUserIcon(previous->GetIconID());
}

std::unique_ptr<QMimeData> CIconPaletteDlg::DragData(uint32_t id)
{
    if (id == 0) return nullptr;
    // With dynamics mode 1, dynamics icons cannot be dragged; every other kind can.
    if (m_dynamicsMode == 1 && CIconObject::StatusFromID(id) == kIconDynamics) {
        Warn("Dynamics mode is \"Expert Mode\".\nUnable to drag icon !");
        return nullptr;
    }
    return std::unique_ptr<QMimeData>(chartclip::ToMime({chartclip::kKindIcon, id}));
}

void CIconPaletteDlg::BeginIconDrag(const QPoint&, uint32_t id)
{
    std::unique_ptr<QMimeData> data = DragData(id);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data.release());
    if (const QImage* picture = m_manager->GetButtonBitmap(id)) drag->setPixmap(QPixmap::fromImage(*picture));
    // Copy is the default action when no modifier selects another.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

int CIconPaletteDlg::DeleteUserIcon()
{
    const uint32_t id = CellId(m_selected);
    if (id == 0) return 0;
    if (!CIconObject::IsUserIcon(id)) {
        Warn("Unable to delete original icon !");
        return 0;
    }
    if (!Confirm("Delete user icon ?")) return 0;
    // An id the database no longer knows cannot be deleted.
    const CIconObject* model = m_manager->GetModelIconObject(id);
    if (!model) {
        Warn("Cannot delete !");
        return 0;
    }
    // The variation is read while the database still holds the icon, for the deletion callback
    // below.
    const int originalVariation = model->GetOriginalVariation();
    auto action = std::make_unique<CIconPaletteUndoAction>(m_window, 2);
    CIconObject* removed = m_manager->UnregisterIconObject(id);
    if (!removed) {
        Warn("Cannot delete !");
        return 0;
    }
    action->iconId = id;
    action->iconObject.reset(removed);
    const int row = FindRow(CIconObject::StatusFromID(id), CIconObject::ArticulationFromID(id));
    if (row >= 0) {
        CIconIdList& ids = *m_rows[static_cast<size_t>(row)].ids;
        // If no row matches, the database removal still stands and only the palette is left as it
        // was.
        ids.RemoveAt(ids.Find(id));
    }
    // Without an undo manager, the action and the removed icon object are destroyed when this
    // function returns.
    if (m_undo) m_undo->AddAction(std::move(action));
    m_selected = {};
    if (m_deleted) m_deleted(id, originalVariation);
    UpdateScrollRanges();
    update();
    return 1;
}

bool CIconPaletteDlg::ShowProperty(const QPoint& point)
{
    const uint32_t id = CellId(HitCell(point));
    const CIconObject* model = id ? m_manager->GetModelIconObject(id) : nullptr;
    // Ids whose kind is beyond kIconDynamics have no property box.
    if (!model || CIconObject::StatusFromID(id) > kIconDynamics) return false;
    CIconPropertyDlg box(this);
    box.SetFromIcon(*model, QString::fromStdString(model->GetIDString()));
    box.DoModal();
    return true;
}

void CIconPaletteDlg::Layout()
{
    const QRect r = rect();
    // The vertical bar runs down the right edge from under the band to just above the horizontal
    // bar. The horizontal bar starts right of the header column.
    m_vScroll->setGeometry(r.right() + 1 - kBarSize, kBandHeight, kBarSize, r.height() - kBandHeight - kBarSize);
    m_hScroll->setGeometry(kHeaderWidth, r.bottom() + 1 - kBarSize, r.width() - kHeaderWidth - kBarSize, kBarSize);
    m_view->setGeometry(0, 0, kHeaderWidth, r.height());
}

void CIconPaletteDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
    UpdateScrollRanges();
}

void CIconPaletteDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(kViewBackground));
    // The band over the cells.
    p.fillRect(QRect(kAreaLeft, 2, r.width() - kAreaLeft, kBandHeight - 3), QColor(200, 204, 214));
    p.setPen(QColor(128, 128, 128));
    p.drawLine(kHeaderWidth, 0, r.right(), 0);
    p.setPen(Qt::black);
    p.drawLine(kHeaderWidth, 1, r.right(), 1);
    p.setPen(QColor(79, 83, 91));
    p.drawLine(kHeaderWidth, kBandHeight - 1, r.right(), kBandHeight - 1);
    const QRect area = IconArea();
    p.setClipRect(area);
    for (int row = 0; row < RowCount(); ++row) {
        const CIconIdList& ids = *Row(row).ids;
        int column = 0;
        // Each row is painted column by column until a cell passes the area's right or bottom
        // edge. This includes empty cells past the row's last icon, which get a darker fill.
        for (;; ++column) {
            const QRect cell = CellRect(row, column);
            if (cell.left() > area.right() || cell.top() > area.bottom()) break;
            const bool filled = column < ids.GetSize();
            // The first column of a row gets a slightly different shade from the rest.
            p.fillRect(cell.adjusted(0, 0, -1, -1), filled ? QColor(column == 0 ? 236 : 244, 244, 248) : QColor(210, 212, 220));
            if (!filled) continue;
            const QRect inset = cell.adjusted(2, 4, 0, -5);
            if (const QImage* picture = m_manager->GetButtonBitmap(ids.GetAt(column))) p.drawImage(inset.topLeft(), *picture);
            if (PaletteCell{row, column} == m_selected) {
                p.setPen(QColor(kSelectedFrame));
                p.drawRect(inset.adjusted(-1, -1, 0, 0));
            }
            if (PaletteCell{row, column} == m_hover) {
                p.setPen(QColor(255, 255, 255));
                p.drawRect(cell.adjusted(0, 0, -1, -1));
                p.setPen(QColor(120, 120, 130));
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
        }
    }
}

void CIconPaletteDlg::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        m_rightPoint = point;
        // The press point is kept for the menu's action, and no menu opens over an empty cell.
        if (CellId(HitCell(point)) == 0) return;
        QMenu menu(this);
        QAction* property = menu.addAction(QStringLiteral("Property"));
        if (menu.exec(event->globalPosition().toPoint()) == property) ShowProperty(m_rightPoint);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const PaletteCell cell = HitCell(point);
    const uint32_t id = CellId(cell);
    if (id == 0) return;
    SelectCell(cell);
    // The drag starts on the press itself, with no movement threshold, and its exec runs until the
    // drop ends.
    BeginIconDrag(point, id);
}

void CIconPaletteDlg::mouseMoveEvent(QMouseEvent* event)
{
    const PaletteCell cell = HitCell(event->position().toPoint());
    // Only cells holding an icon show the hover frame.
    SetHover(CellId(cell) ? cell : PaletteCell{});
}

void CIconPaletteDlg::leaveEvent(QEvent*)
{
    SetHover({});
}

void CIconPaletteDlg::wheelEvent(QWheelEvent* event)
{
    // Any non-positive vertical delta scrolls down, and each event moves one row whatever its
    // size.
    OnVScroll(event->angleDelta().y() < 1 ? SB_LINEDOWN : SB_LINEUP, 0);
}

void CIconPaletteDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete: DeleteUserIcon(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // These keys are swallowed here rather than passed on to the base class.
    case Qt::Key_Escape: return;
    default: QWidget::keyPressEvent(event);
    }
}

void CIconPaletteDlg::closeEvent(QCloseEvent* event)
{
    // Closing only hides the palette.
    event->ignore();
    hide();
    // Listeners learn the palette is hidden, because the close itself was refused.
    emit hidden();
}
