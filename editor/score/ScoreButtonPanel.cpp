/*
 * Runs the score window's button panel: it builds button records from fixed layout tables and
 * loaded image lists, paints a tiled skin background with the buttons and text read-outs, and
 * turns mouse and key events into button states and owner commands. Groups below kTransportGroup
 * are single records holding several buttons addressed by bit; the other groups span several
 * one-button records, and kGroupTable maps each group to its records. Locate resolves every
 * (group, index) pair, and each state change goes through StoreState, which repaints only on a
 * real change. A press saves the current state so that moving off or releasing elsewhere can
 * restore it. The last panel to run Init becomes Current(), which the static query functions read.
 */
#include "editor/score/ScoreButtonPanel.h"

#include <QPainter>

#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"
#include "editor/score/ScoreButtonPanelOwner.h"

namespace {

// Holds the panel that the static Get/Is functions consult; Init sets it and the destructor clears
// it only when it still points at the dying panel.
const CScoreButtonPanel*& CurrentPanel()
{
    static const CScoreButtonPanel* panel = nullptr;
    return panel;
}

// Image lists by their place in kBitmapIds.
enum ListIndex {
    kListFile = 0,
    kListEdit,
    kListTool,
    kListNoteLength,
    kListModifier,
    kListRegion,
    kListStopPlay,
    kListTransport,
    kListTripletOff,
    kListDropDown,
    kListView,
    kListSynthesis,
};

// One image size per image list, indexed like ListIndex; m_images[i] is built with kImageSizes[i]
// in Init.
constexpr std::array<QSize, 12> kImageSizes = {QSize(22, 22), QSize(22, 22), QSize(22, 22), QSize(22, 22),
                                               QSize(22, 22), QSize(22, 22), QSize(45, 22), QSize(29, 22),
                                               QSize(25, 13), QSize(17, 14), QSize(12, 11), QSize(45, 22)};

// One button's record of groups 6..10.
struct SingleButton {
    int group;
    int kind;
    int command;
    QPoint origin;
    int list;
    int firstImage;
};

// The order here fixes record numbers 6 to 24, which kGroupTable relies on: seven transport
// records, three each for grid and quantize, five view records and one synthesis record.
constexpr SingleButton kSingleButtons[] = {
    {6, PanelButtonGroup::kPush, CScoreButtonPanel::ID_TRANSPORT_TOP, {644, 30}, kListTransport, 0},
    {6, PanelButtonGroup::kPush, CScoreButtonPanel::ID_TRANSPORT_BACKWARD, {673, 30}, kListTransport, 4},
    {6, PanelButtonGroup::kPush, CScoreButtonPanel::ID_TRANSPORT_STOP, {708, 30}, kListStopPlay, 0},
    {6, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_TRANSPORT_PLAY, {753, 30}, kListStopPlay, 4},
    {6, PanelButtonGroup::kPush, CScoreButtonPanel::ID_TRANSPORT_FORWARD, {805, 30}, kListTransport, 8},
    {6, PanelButtonGroup::kPush, CScoreButtonPanel::ID_TRANSPORT_END, {834, 30}, kListTransport, 12},
    {6, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_TRANSPORT_LOOP, {869, 30}, kListTransport, 16},
    {7, PanelButtonGroup::kPush, 0, {186, 70}, kListDropDown, 0},
    {7, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_GRID_TRIPLET, {213, 70}, kListTripletOff, 0},
    {7, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_GRID_OFF, {238, 70}, kListTripletOff, 4},
    {8, PanelButtonGroup::kPush, 0, {326, 70}, kListDropDown, 0},
    {8, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_QUANTIZE_TRIPLET, {353, 70}, kListTripletOff, 0},
    {8, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_QUANTIZE_OFF, {378, 70}, kListTripletOff, 4},
    {9, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_VIEW_LYRICS, {647, 59}, kListView, 0},
    {9, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_VIEW_PHONEME, {647, 74}, kListView, 4},
    {9, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_VIEW_ATTACK, {723, 59}, kListView, 8},
    {9, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_VIEW_VIBRATO, {723, 74}, kListView, 12},
    {9, PanelButtonGroup::kToggle, CScoreButtonPanel::ID_VIEW_DYNAMICS, {799, 59}, kListView, 16},
    {10, PanelButtonGroup::kPush, CScoreButtonPanel::ID_SYNTHESIS, {566, 30}, kListSynthesis, 0},
};

// Groups 0..5: one record of several buttons each.
struct RowGroup {
    int kind;
    QPoint origin;
    std::array<int, PanelButtonGroup::kMaxButtons> commands;
};

// Entry g becomes record g in Init, so row group numbers and record numbers coincide for groups 0
// to 5.
constexpr RowGroup kRowGroups[6] = {
    {PanelButtonGroup::kPush,
     {17, 30},
     {CScoreButtonPanel::ID_FILE_NEW, CScoreButtonPanel::ID_FILE_OPEN, CScoreButtonPanel::ID_FILE_SAVE}},
    {PanelButtonGroup::kPush,
     {97, 30},
     {CScoreButtonPanel::ID_EDIT_UNDO, CScoreButtonPanel::ID_EDIT_REDO, CScoreButtonPanel::ID_EDIT_COPY,
      CScoreButtonPanel::ID_EDIT_PASTE}},
    {PanelButtonGroup::kRadio,
     {200, 30},
     {CScoreButtonPanel::ID_TOOL_ARROW, CScoreButtonPanel::ID_TOOL_PENCIL, CScoreButtonPanel::ID_TOOL_ERASER}},
    {PanelButtonGroup::kRadioRepeat, {280, 30}, {32816, 32817, 32818, 32819, 32820, 32821, 32822}},
    {PanelButtonGroup::kRadioRepeat, {452, 30}, {CScoreButtonPanel::ID_NOTE_TRIPLET, CScoreButtonPanel::ID_NOTE_DOT}},
    {PanelButtonGroup::kToggle, {509, 30}, {CScoreButtonPanel::ID_REGION_START, CScoreButtonPanel::ID_REGION_END}},
};

// Read-outs, relative to the panel.
const QRect kPositionRect(423, 71, 69, 13);
const QRect kValueRect(507, 71, 43, 13);
const QRect kTempoRect(570, 71, 42, 13);
const QPoint kGridReadout(147, 71);
const QPoint kQuantizeReadout(287, 71);
const QSize kGridReadoutSize(38, 13);
// Fixed transport and view areas, given as right and bottom edges minus left and top; for example
// the transport area is 254 by 22 starting at (644, 30).
const QRect kTransportArea(644, 30, 898 - 644, 52 - 30);
const QRect kViewArea(647, 59, 811 - 647, 85 - 59);

constexpr QRgb kReadoutColour = qRgb(0x00, 0xFF, 0xD6);  // COLORREF 0xD6FF00
constexpr QRgb kReadoutDimColour = qRgb(0x80, 0x80, 0x80);

}  // namespace

// Each entry is {first record, record count}; for example group 9 uses records 19 to 23, and group
// 10 uses record 24 alone.
const std::array<CScoreButtonPanel::GroupEntry, CScoreButtonPanel::kGroupCount> CScoreButtonPanel::kGroupTable = {{
    {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 7}, {13, 3}, {16, 3}, {19, 5}, {24, 1},
}};

int CScoreButtonPanel::PanelKeyOf(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Plus, minus and the second period only count when they come from the keypad, so
    // main-keyboard plus and minus map to kKeyNone.
    const bool keypad = (modifiers & Qt::KeypadModifier) != 0;
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyEnter;
    case Qt::Key_Space:
        return kKeySpace;
    case Qt::Key_Plus:
        return keypad ? kKeyPadPlus : kKeyNone;
    case Qt::Key_Minus:
        return keypad ? kKeyPadMinus : kKeyNone;
    case Qt::Key_Period:
        if (keypad) return kKeyPadPeriod;
        // The main period key counts only without Shift.
        return (modifiers & Qt::ShiftModifier) ? kKeyNone : kKeyPeriod;
    default:
        return kKeyNone;
    }
}

CScoreButtonPanel::CScoreButtonPanel() = default;

CScoreButtonPanel::~CScoreButtonPanel()
{
    // Another panel may have become current since; only a self-reference is cleared.
    if (CurrentPanel() == this) CurrentPanel() = nullptr;
}

const CScoreButtonPanel* CScoreButtonPanel::Current() { return CurrentPanel(); }

int CScoreButtonPanel::Init(IScoreButtonPanelOwner* owner, ISkinSource* skin)
{
    m_owner = owner;
    for (size_t i = 0; i < m_images.size(); ++i) {
        m_images[i] = CImageList(kImageSizes[i]);
        // Each list is filled from one bitmap with its key colour cut out; the list's image size
        // decides how many images the bitmap yields.
        m_images[i].Add(CImageList::CutKeyColour(LoadBitmapResource(kBitmapIds[i])));
    }
    m_records.clear();
    for (int g = 0; g < 6; ++g) {
        PanelButtonGroup record;
        record.group = g;
        record.kind = kRowGroups[g].kind;
        // Each button takes four images, so a list of 12 images gives a row of 3 buttons, capped
        // at kMaxButtons.
        record.count = std::min(m_images[static_cast<size_t>(g)].GetImageCount() / 4, PanelButtonGroup::kMaxButtons);
        record.commands = kRowGroups[g].commands;
        record.origin = kRowGroups[g].origin;
        record.images = &m_images[static_cast<size_t>(g)];
        m_records.push_back(record);
    }
    for (const SingleButton& button : kSingleButtons) {
        PanelButtonGroup record;
        record.group = button.group;
        record.kind = button.kind;
        record.count = 1;
        record.commands[0] = button.command;
        record.origin = button.origin;
        record.firstImage = button.firstImage;
        record.images = &m_images[static_cast<size_t>(button.list)];
        m_records.push_back(record);
    }
    // Group areas: rows of 23-pixel buttons; the transport and view groups have fixed areas; the
    // others span their buttons (and the read-out of grid and quantize).
    for (int g = 0; g < kGroupCount; ++g) {
        QRect area;
        if (g < 6) {
            const PanelButtonGroup& record = m_records[static_cast<size_t>(g)];
            // A row is 23 pixels per button and 22 high; for example the 3-button group 0 at (17,
            // 30) covers 69 by 22.
            area = QRect(record.origin, QSize(23 * record.count, 22));
        } else if (g == kTransportGroup) {
            area = kTransportArea;
        } else if (g == kViewGroup) {
            area = kViewArea;
        } else {
            // Grid and quantize start from their read-out box; the synthesis group starts empty
            // and so ends up as just its button's rectangle.
            if (g == kGridGroup) area = QRect(kGridReadout, kGridReadoutSize);
            if (g == kQuantizeGroup) area = QRect(kQuantizeReadout, kGridReadoutSize);
            const GroupEntry entry = kGroupTable[static_cast<size_t>(g)];
            for (int r = 0; r < entry.recordCount; ++r) {
                // ButtonRect(0) without an origin stays in panel coordinates, like the other
                // stored areas; GetGroupRect adds Origin() later.
                area |= m_records[static_cast<size_t>(entry.firstRecord + r)].ButtonRect(0);
            }
        }
        m_groupRects[static_cast<size_t>(g)] = area;
    }
    m_uiFont = PointFont(80, QStringLiteral("MS UI Gothic"));
    m_readoutFont = PointFont(80, QStringLiteral("Arial"));
    m_hit = HitRecord{};
    m_pressOn = false;
    m_pressKey = kKeyNone;
    CurrentPanel() = this;
    // SetSkin's repaint does nothing while m_rect is still empty, which is normal before the first
    // SetRect.
    SetSkin(skin);
    return 1;
}

void CScoreButtonPanel::SetSkin(ISkinSource* skin)
{
    // A null skin leaves three null images, which Draw simply skips.
    m_background = skin ? skin->GetPanelResources().bitmaps : std::array<QImage, 3>{};
    Invalidate();
}

void CScoreButtonPanel::SetRect(const QRect& rect)
{
    // An empty or unchanged rectangle is ignored, so the read-out rectangles always match the last
    // non-empty rectangle.
    if (rect.isEmpty() || rect == m_rect) return;
    m_rect = rect;
    m_positionRect = kPositionRect.translated(Origin());
    m_valueRect = kValueRect.translated(Origin());
    m_tempoRect = kTempoRect.translated(Origin());
}

QRect CScoreButtonPanel::GetGroupRect(int group) const
{
    if (group < 0 || group >= kGroupCount) return {};
    return m_groupRects[static_cast<size_t>(group)].translated(Origin());
}

QRect CScoreButtonPanel::GetGridReadoutRect() const { return QRect(kGridReadout + Origin(), kGridReadoutSize); }

QRect CScoreButtonPanel::GetQuantizeReadoutRect() const
{
    return QRect(kQuantizeReadout + Origin(), kGridReadoutSize);
}

PanelButtonGroup* CScoreButtonPanel::Locate(int group, int index, int& bit)
{
    // Shares the const lookup; the records belong to this non-const panel, so removing const is
    // confined to them.
    return const_cast<PanelButtonGroup*>(static_cast<const CScoreButtonPanel*>(this)->Locate(group, index, bit));
}

const PanelButtonGroup* CScoreButtonPanel::Locate(int group, int index, int& bit) const
{
    if (group < 0 || group >= kGroupCount || index < 0) return nullptr;
    const GroupEntry entry = kGroupTable[static_cast<size_t>(group)];
    // Guards calls made before Init has built the records, when m_records is empty.
    if (entry.firstRecord + entry.recordCount > static_cast<int>(m_records.size())) return nullptr;
    // Single-record row groups treat index as a bit inside the one record; for example group 2
    // index 1 gives bit 1 of record 2, and index 3 is rejected because the row has 3 buttons.
    if (entry.recordCount == 1 && group < kTransportGroup) {
        const PanelButtonGroup& record = m_records[static_cast<size_t>(entry.firstRecord)];
        if (index >= record.count) return nullptr;
        bit = index;
        return &record;
    }
    // Multi-record groups use index to pick the record, and the state lives in bit 0.
    if (index >= entry.recordCount) return nullptr;
    bit = 0;
    return &m_records[static_cast<size_t>(entry.firstRecord + index)];
}

QRect CScoreButtonPanel::GetButtonRect(int group, int index) const
{
    int bit = 0;
    const PanelButtonGroup* record = Locate(group, index, bit);
    return record ? record->ButtonRect(bit, Origin()) : QRect();
}

int CScoreButtonPanel::StateOf(int group, int index) const
{
    int bit = 0;
    const PanelButtonGroup* record = Locate(group, index, bit);
    return record ? GetButtonStateBits(*record, bit) : 0;
}

void CScoreButtonPanel::StoreState(int group, int index, int state)
{
    int bit = 0;
    PanelButtonGroup* record = Locate(group, index, bit);
    // An unchanged state is skipped, so no repaint is requested.
    if (!record || GetButtonStateBits(*record, bit) == state) return;
    SetButtonStateBits(*record, bit, state);
    InvalidateButton(group, index);
}

void CScoreButtonPanel::Press(int group, int index)
{
    int bit = 0;
    PanelButtonGroup* record = Locate(group, index, bit);
    if (!record) return;
    // The state before pressing is saved so ReleasePressed, mouse moves and a release off the
    // button can put it back.
    SetSavedStateBits(*record, bit, GetButtonStateBits(*record, bit));
    StoreState(group, index, PanelButtonGroup::kPressed);
}

void CScoreButtonPanel::InvalidateButton(int group, int index)
{
    if (m_owner && !m_rect.isEmpty()) m_owner->InvalidateRect(GetButtonRect(group, index));
}

void CScoreButtonPanel::Invalidate()
{
    if (m_owner && !m_rect.isEmpty()) m_owner->InvalidateRect(m_rect);
}

void CScoreButtonPanel::SetButtonState(int group, int index, int state) { StoreState(group, index, state); }

void CScoreButtonPanel::SetPlayState(int state) { StoreState(kTransportGroup, kPlay, state); }

void CScoreButtonPanel::EnableButton(int group, int index, bool enable)
{
    // Disabling always applies, but enabling only lifts kDisabled to kUp, so a latched or pressed
    // button keeps its state.
    const int state = StateOf(group, index);
    if (!enable) {
        StoreState(group, index, PanelButtonGroup::kDisabled);
    } else if (state == PanelButtonGroup::kDisabled) {
        StoreState(group, index, PanelButtonGroup::kUp);
    }
}

void CScoreButtonPanel::CheckButton(int group, int index, bool check)
{
    StoreState(group, index, check ? PanelButtonGroup::kLatched : PanelButtonGroup::kUp);
}

void CScoreButtonPanel::ReleasePressed()
{
    for (int g = 0; g < kGroupCount; ++g) {
        // FindState returns the first pressed button of each group, and that button goes back to
        // its saved state.
        const int index = FindState(g, PanelButtonGroup::kPressed);
        if (index < 0) continue;
        int bit = 0;
        const PanelButtonGroup* record = Locate(g, index, bit);
        StoreState(g, index, GetSavedStateBits(*record, bit));
    }
    // Clearing both flags ends any mouse or key press, so later mouse moves and releases are
    // ignored until a new press.
    m_pressOn = false;
    m_pressKey = kKeyNone;
}

int CScoreButtonPanel::CountOf(int group) const
{
    if (group < 0 || group >= kGroupCount) return 0;
    // Row groups count the buttons in their single record, and other groups count records.
    if (group < kTransportGroup) {
        int bit = 0;
        const PanelButtonGroup* record = Locate(group, 0, bit);
        return record ? record->count : 0;
    }
    return kGroupTable[static_cast<size_t>(group)].recordCount;
}

int CScoreButtonPanel::FindState(int group, int state) const
{
    const int count = CountOf(group);
    for (int i = 0; i < count; ++i) {
        if (StateOf(group, i) == state) return i;
    }
    return -1;
}

// ---- read-outs

QString CScoreButtonPanel::TempoText(uint32_t tempo)
{
    // The value is microseconds per quarter note, so only 20 to 300 beats per minute are shown;
    // for example 500000 gives 60000000 / 500000 = "120.00".
    if (tempo < 200000 || tempo > 3000000) return QStringLiteral("-----");
    return QString::asprintf("%0.2f", 60000000.0 / static_cast<double>(tempo));
}

QString CScoreButtonPanel::GridText(int index)
{
    static const char* const kTexts[] = {"1/4", "1/8", "1/16", "1/32", "1/64"};
    // Indexes 0 to 4 pick a division; any other index shows an empty read-out.
    return index >= 0 && index < 5 ? QString::fromLatin1(kTexts[index]) : QString();
}

void CScoreButtonPanel::SetPositionText(const QString& text)
{
    m_positionText = text;
    if (m_owner) m_owner->InvalidateRect(m_positionRect);
}

void CScoreButtonPanel::SetValueNumber(int value)
{
    const QString text = QString::asprintf("%d", value);
    SetValueText(&text);
}

void CScoreButtonPanel::SetValueText(const QString* text)
{
    // A null text shows the dashes used for no value.
    m_valueText = text ? *text : QStringLiteral("-----");
    if (m_owner) m_owner->InvalidateRect(m_valueRect);
}

void CScoreButtonPanel::SetTempo(uint32_t microsecondsPerQuarter)
{
    m_tempoText = TempoText(microsecondsPerQuarter);
    if (m_owner) m_owner->InvalidateRect(m_tempoRect);
}

void CScoreButtonPanel::SetGridIndex(int index)
{
    m_gridIndex = index;
    if (m_owner) m_owner->InvalidateRect(GetGridReadoutRect());
}

void CScoreButtonPanel::SetQuantizeIndex(int index)
{
    m_quantizeIndex = index;
    if (m_owner) m_owner->InvalidateRect(GetQuantizeReadoutRect());
}

// ---- painting

void CScoreButtonPanel::Draw(QPainter& painter)
{
    if (m_rect.isEmpty()) return;
    painter.save();
    painter.setClipRect(m_rect);
    const QImage& left = m_background[0];
    const QImage& middle = m_background[1];
    const QImage& right = m_background[2];
    // The background is a left cap, a tiled middle and a right cap pinned to the right edge. For
    // example, with left 0, width 100 and pieces 10, 20 and 15 wide, middles go at 10, 30 and 50,
    // one more at 70 because 30 is more than 15, and the cap goes at 85.
    const int end = m_rect.left() + m_rect.width();
    int x = m_rect.left();
    if (!left.isNull()) {
        painter.drawImage(QPoint(x, m_rect.top()), left);
        x += left.width();
    }
    const int leftEnd = x;
    if (!middle.isNull() && middle.width() > 0) {
        while (end - x >= middle.width() + right.width()) {
            painter.drawImage(QPoint(x, m_rect.top()), middle);
            x += middle.width();
        }
        if (end - x > right.width()) painter.drawImage(QPoint(x, m_rect.top()), middle);
    }
    // The right cap is never placed left of the left cap's end, which keeps a very narrow panel
    // from drawing it over the left cap.
    if (!right.isNull()) painter.drawImage(QPoint(std::max(end - right.width(), leftEnd), m_rect.top()), right);

    for (const PanelButtonGroup& record : m_records) {
        DrawButtonGroup(painter, Origin(), record,
                        record.group >= kViewGroup ? ButtonImageStyle::Transparent : ButtonImageStyle::Normal);
    }
    painter.setFont(m_readoutFont);
    DrawReadout(painter, m_positionRect, m_positionText, kReadoutColour);
    DrawReadout(painter, m_valueRect, m_valueText, kReadoutColour);
    DrawReadout(painter, m_tempoRect, m_tempoText, kReadoutColour);
    // The grid and quantize read-outs dim while their drop-down button is disabled.
    const bool gridOn = StateOf(kGridGroup, kDropDown) != PanelButtonGroup::kDisabled;
    const bool quantizeOn = StateOf(kQuantizeGroup, kDropDown) != PanelButtonGroup::kDisabled;
    DrawReadout(painter, GetGridReadoutRect(), GridText(m_gridIndex), gridOn ? kReadoutColour : kReadoutDimColour);
    DrawReadout(painter, GetQuantizeReadoutRect(), GridText(m_quantizeIndex),
                quantizeOn ? kReadoutColour : kReadoutDimColour);
    painter.restore();
}

void CScoreButtonPanel::DrawReadout(QPainter& painter, const QRect& rect, const QString& text, QRgb colour)
{
    painter.fillRect(rect, Qt::black);
    painter.setPen(QColor(colour));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// ---- mouse

CScoreButtonPanel::HitRecord CScoreButtonPanel::HitTest(QPoint point) const
{
    HitRecord hit;
    hit.point = point;
    for (int g = 0; g < 6; ++g) {
        const QRect area = GetGroupRect(g);
        if (!area.contains(point)) continue;
        // Row buttons are 23 pixels apart, so a point 50 pixels into a row gives index 2; Locate
        // rejects an index past the row's count.
        const int index = (point.x() - area.left()) / 23;
        int bit = 0;
        if (!Locate(g, index, bit)) continue;
        hit.kind = kHitButton;
        hit.group = g;
        hit.index = index;
        hit.rect = GetButtonRect(g, index);
        return hit;
    }
    for (int g = kTransportGroup; g < kGroupCount; ++g) {
        if (!GetGroupRect(g).contains(point)) continue;
        const GroupEntry entry = kGroupTable[static_cast<size_t>(g)];
        for (int i = 0; i < entry.recordCount; ++i) {
            const QRect rect = GetButtonRect(g, i);
            if (!rect.contains(point)) continue;
            hit.kind = kHitButton;
            hit.group = g;
            hit.index = i;
            hit.rect = rect;
            return hit;
        }
        // Inside grid or quantize but on no button, the read-out box may still be hit; other
        // groups have no read-out.
        const QRect readout = g == kGridGroup       ? GetGridReadoutRect()
                              : g == kQuantizeGroup ? GetQuantizeReadoutRect()
                                                    : QRect();
        if (readout.contains(point)) {
            hit.kind = kHitReadout;
            hit.group = g;
            hit.rect = readout;
            return hit;
        }
    }
    return hit;
}

bool CScoreButtonPanel::HitTestButton(QPoint point, int& group, int& index) const
{
    const HitRecord hit = HitTest(point);
    if (hit.kind != kHitButton) return false;
    group = hit.group;
    index = hit.index;
    return true;
}

int CScoreButtonPanel::OnLButtonDown(int flags, QPoint point)
{
    (void)flags;
    if (!m_rect.contains(point)) return 0;
    // While a key is holding a transport button, mouse presses are refused.
    if (m_pressOn && m_pressKey != kKeyNone) return 0;  // a key holds the panel
    // A pressed button left over from an earlier gesture is restored before the new hit is taken.
    ReleasePressed();
    m_hit = HitTest(point);
    if (m_hit.kind != kHitButton) return 0;
    const int group = m_hit.group;
    const int index = m_hit.index;
    const int state = StateOf(group, index);
    if (state == PanelButtonGroup::kDisabled) return 0;

    if (group < kTransportGroup) {
        int bit = 0;
        // Clicking the tool that is already latched does nothing and starts no press.
        if (Locate(group, index, bit)->kind == PanelButtonGroup::kRadio && state == PanelButtonGroup::kLatched) {
            return 1;  // the latched tool: nothing to do
        }
    } else if (group == kTransportGroup) {
        // Play can only be pressed from kUp or kNeedsSynthesis, and Loop only from kUp or
        // kLatched; in any other state the click is taken but ignored.
        if (index == kPlay && state != PanelButtonGroup::kUp && state != PanelButtonGroup::kNeedsSynthesis) return 1;
        if (index == kLoop && state != PanelButtonGroup::kUp && state != PanelButtonGroup::kLatched) return 1;
        // Backward and forward post their command at the press; the release then only sets them
        // back to kUp.
        if (index == kBackward && m_owner) m_owner->PostCommand(ID_TRANSPORT_BACKWARD);
        if (index == kForward && state != PanelButtonGroup::kPressed && m_owner) m_owner->PostCommand(ID_TRANSPORT_FORWARD);
    } else if ((group == kGridGroup || group == kQuantizeGroup) && index == kDropDown) {
        // The drop-down shows as pressed only while the owner shows the menu, then returns to kUp;
        // no press is started, so mouse moves and release ignore it.
        Press(group, index);
        if (m_owner) {
            m_owner->ShowPanelMenu(group == kGridGroup ? IScoreButtonPanelOwner::kGridMenu
                                                       : IScoreButtonPanelOwner::kQuantizeMenu,
                                   point);
        }
        StoreState(group, index, PanelButtonGroup::kUp);
        return 1;
    }
    Press(group, index);
    // m_pressKey stays kKeyNone to mark a mouse press, which OnMouseMove and OnLButtonUp require.
    m_pressOn = true;
    m_pressKey = kKeyNone;
    return 1;
}

int CScoreButtonPanel::OnMouseMove(int flags, QPoint point)
{
    if (!m_pressOn || m_pressKey != kKeyNone) return 0;
    // The left button was released without an up event reaching the panel, so the press is dropped
    // and the saved state restored.
    if (!(flags & kLButton)) {
        ReleasePressed();
        return 1;
    }
    int bit = 0;
    const PanelButtonGroup* record = Locate(m_hit.group, m_hit.index, bit);
    if (!record) return 0;
    // The button shows pressed only while the pointer is inside the rectangle hit at the press,
    // and its saved state once the pointer leaves.
    const int shown = m_hit.rect.contains(point) ? PanelButtonGroup::kPressed : GetSavedStateBits(*record, bit);
    StoreState(m_hit.group, m_hit.index, shown);
    return 1;
}

int CScoreButtonPanel::OnLButtonUp(int flags, QPoint point)
{
    (void)flags;
    if (!m_pressOn || m_pressKey != kKeyNone) return 0;
    m_pressOn = false;
    int bit = 0;
    const PanelButtonGroup* record = Locate(m_hit.group, m_hit.index, bit);
    if (!record) return 0;
    // Releasing off the button cancels the click by restoring the saved state, with no command.
    if (!m_hit.rect.contains(point)) {
        StoreState(m_hit.group, m_hit.index, GetSavedStateBits(*record, bit));
        return 1;
    }
    ReleaseButton(point);
    return 1;
}

void CScoreButtonPanel::ReleaseButton(QPoint point)
{
    (void)point;
    const int group = m_hit.group;
    const int index = m_hit.index;
    int bit = 0;
    const PanelButtonGroup* record = Locate(group, index, bit);
    const int saved = GetSavedStateBits(*record, bit);
    // For row groups the bit is the button's place in the row, so it picks the matching command;
    // single-button records use slot 0.
    const int command = record->commands[static_cast<size_t>(bit)];

    if (group < kTransportGroup) {
        switch (record->kind) {
        case PanelButtonGroup::kPush:
            StoreState(group, index, PanelButtonGroup::kUp);
            break;
        case PanelButtonGroup::kRadio:
        case PanelButtonGroup::kRadioRepeat: {
            for (int i = 0; i < record->count; ++i) {
                // Radio rows keep one latched button: any other latched button in the row is
                // cleared before this one latches.
                if (i != index && StateOf(group, i) == PanelButtonGroup::kLatched) StoreState(group, i, 0);
            }
            StoreState(group, index, PanelButtonGroup::kLatched);
            break;
        }
        default:
            // Any other row kind, such as the toggle row, latches the button on every release.
            StoreState(group, index, PanelButtonGroup::kLatched);
            break;
        }
        // Row buttons with a zero command change state only.
        if (command != 0 && m_owner) m_owner->SendCommand(command);
        return;
    }
    if (group == kTransportGroup) {
        switch (index) {
        case kStop:
            StoreState(group, kStop, PanelButtonGroup::kUp);
            // Stop also unlatches Play if it was playing.
            if (StateOf(group, kPlay) == PanelButtonGroup::kLatched) StoreState(group, kPlay, PanelButtonGroup::kUp);
            break;
        case kPlay:
            StoreState(group, kPlay, PanelButtonGroup::kLatched);
            break;
        case kLoop:
            // Loop flips relative to its state before the press, since the current state is
            // kPressed.
            StoreState(group, kLoop, saved != PanelButtonGroup::kLatched ? PanelButtonGroup::kLatched
                                                                          : PanelButtonGroup::kUp);
            break;
        case kGoToTop:
        case kGoToEnd:
            StoreState(group, index, PanelButtonGroup::kUp);
            break;
        default:  // Backward and Forward sent theirs at the press
            StoreState(group, index, PanelButtonGroup::kUp);
            return;
        }
        if (m_owner) m_owner->PostCommand(command);
        return;
    }
    if (group == kSynthesisGroup) {
        // The state at release is normally kPressed, so this sets kUp and posts; a button already
        // at kUp posts nothing.
        if (StateOf(group, index) != PanelButtonGroup::kUp) {
            StoreState(group, index, PanelButtonGroup::kUp);
            if (m_owner) m_owner->PostCommand(command);
        }
        return;
    }
    // Grid, quantize and view toggles.
    if (command == 0) return;
    // Grid, quantize and view toggles flip from their state before the press.
    StoreState(group, index, saved == PanelButtonGroup::kLatched ? PanelButtonGroup::kUp : PanelButtonGroup::kLatched);
    if (m_owner) m_owner->SendCommand(command);
}

// ---- keys

int CScoreButtonPanel::OnKeyDown(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int key = PanelKeyOf(qtKey, modifiers);
    // Keys are ignored while any mouse or key press is active, so a second key cannot start over a
    // held one.
    if (key == kKeyNone || m_pressOn) return 0;
    const bool playing = StateOf(kTransportGroup, kPlay) == PanelButtonGroup::kLatched;
    int button = -1;
    switch (key) {
    case kKeyEnter:
    case kKeySpace:
        // Enter and Space press Stop while playing and Play otherwise; the command is only posted
        // on key up.
        button = playing ? kStop : kPlay;
        break;
    case kKeyPadPlus:
        // Keypad plus and minus post at key down like the mouse press, and only when their button
        // is at kUp.
        if (StateOf(kTransportGroup, kForward) == PanelButtonGroup::kUp) {
            if (m_owner) m_owner->PostCommand(ID_TRANSPORT_FORWARD);
            button = kForward;
        }
        break;
    case kKeyPadMinus:
        if (StateOf(kTransportGroup, kBackward) == PanelButtonGroup::kUp) {
            if (m_owner) m_owner->PostCommand(ID_TRANSPORT_BACKWARD);
            button = kBackward;
        }
        break;
    default:  // the two period keys
        if (playing) button = kStop;
        break;
    }
    if (button < 0 || StateOf(kTransportGroup, button) == PanelButtonGroup::kDisabled) return 0;
    Press(kTransportGroup, button);
    // A hit record is built for the keyed button so ReleasePressed and later state changes treat
    // it like a mouse press.
    m_hit = HitRecord{};
    m_hit.kind = kHitButton;
    m_hit.group = kTransportGroup;
    m_hit.index = button;
    m_hit.rect = GetButtonRect(kTransportGroup, button);
    m_pressOn = true;
    // A non-zero m_pressKey makes the mouse handlers stand aside until the same key is released.
    m_pressKey = key;
    return 1;
}

int CScoreButtonPanel::OnKeyUp(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int key = PanelKeyOf(qtKey, modifiers);
    // Only releasing the key that started the press ends it.
    if (key == kKeyNone || !m_pressOn || m_pressKey != key) return 0;
    const int play = StateOf(kTransportGroup, kPlay);
    auto stop = [this] {
        StoreState(kTransportGroup, kPlay, PanelButtonGroup::kUp);
        StoreState(kTransportGroup, kStop, PanelButtonGroup::kUp);
        if (m_owner) m_owner->PostCommand(ID_TRANSPORT_STOP);
    };
    switch (key) {
    case kKeyEnter:
    case kKeySpace:
        // A latched Play means Stop was pressed at key down, so playback stops; a pressed Play
        // means Play was pressed, so it latches and posts play.
        if (play == PanelButtonGroup::kLatched) {
            stop();
        } else if (play == PanelButtonGroup::kPressed) {
            StoreState(kTransportGroup, kPlay, PanelButtonGroup::kLatched);
            if (m_owner) m_owner->PostCommand(ID_TRANSPORT_PLAY);
        }
        break;
    case kKeyPadPlus:
        StoreState(kTransportGroup, kForward, PanelButtonGroup::kUp);
        break;
    case kKeyPadMinus:
        StoreState(kTransportGroup, kBackward, PanelButtonGroup::kUp);
        break;
    default:
        if (play == PanelButtonGroup::kLatched) stop();
        break;
    }
    // Restores any button still pressed, such as a Period-pressed Stop when nothing was playing,
    // and clears the press flags.
    ReleasePressed();
    return 1;
}

// ---- static state functions

int CScoreButtonPanel::GetButtonState(int group, int index)
{
    const CScoreButtonPanel* panel = Current();
    int bit = 0;
    const PanelButtonGroup* record = panel ? panel->Locate(group, index, bit) : nullptr;
    // -1 means no current panel or no such button.
    return record ? GetButtonStateBits(*record, bit) : -1;
}

int CScoreButtonPanel::GetSavedState(int group, int index)
{
    const CScoreButtonPanel* panel = Current();
    int bit = 0;
    const PanelButtonGroup* record = panel ? panel->Locate(group, index, bit) : nullptr;
    return record ? GetSavedStateBits(*record, bit) : -1;
}

int CScoreButtonPanel::GetButtonKind(int group, int index)
{
    const CScoreButtonPanel* panel = Current();
    int bit = 0;
    const PanelButtonGroup* record = panel ? panel->Locate(group, index, bit) : nullptr;
    return record ? record->kind : -1;
}

int CScoreButtonPanel::GetButtonCommand(int group, int index)
{
    const CScoreButtonPanel* panel = Current();
    int bit = 0;
    const PanelButtonGroup* record = panel ? panel->Locate(group, index, bit) : nullptr;
    // An unknown button or no current panel gives command 0.
    return record ? record->commands[static_cast<size_t>(bit)] : 0;
}

int CScoreButtonPanel::GetButtonCount(int group)
{
    const CScoreButtonPanel* panel = Current();
    return panel ? panel->CountOf(group) : 0;
}

bool CScoreButtonPanel::IsButtonEnabled(int group, int index)
{
    const int state = GetButtonState(group, index);
    // Unknown buttons (state -1) count as not enabled.
    return state >= 0 && state != PanelButtonGroup::kDisabled;
}

bool CScoreButtonPanel::IsButtonChecked(int group, int index)
{
    return GetButtonState(group, index) == PanelButtonGroup::kLatched;
}

bool CScoreButtonPanel::IsButtonPressed(int group, int index)
{
    return GetButtonState(group, index) == PanelButtonGroup::kPressed;
}

int CScoreButtonPanel::GetCheckedIndex(int group) { return FindButtonWithState(group, PanelButtonGroup::kLatched); }

int CScoreButtonPanel::FindButtonWithState(int group, int state)
{
    const CScoreButtonPanel* panel = Current();
    // Without a current panel no button is found and -1 is returned.
    return panel ? panel->FindState(group, state) : -1;
}
