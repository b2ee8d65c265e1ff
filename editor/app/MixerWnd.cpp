/*
 * Draws the mixer window: a scrolling row of channel strips, one per track, and a fixed master
 * strip on the right. Each strip is bound to a tagMixerChannel record whose fields the strip's
 * buttons, pan knob and fader write through pointers. CMixerStripView turns mouse input on the
 * channel strips into record changes and forwards them to the CPlaybackManager. It also keeps the
 * selection, the drag capture and the solo-mode bookkeeping. CMixerWnd owns the records and keeps
 * them in the same order as the view's strips, so that index i is both strip i and track i. It
 * also handles the master strip, in-place typing into readouts, the output menu, layout snapping
 * and scrolling.
 */
#include "editor/app/MixerWnd.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/TrackWave.h"
#include "editor/controls/ControlIds.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/PnlScrollBar.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"

namespace {

// Colour of the readout and route texts; the strip number is drawn in white instead.
constexpr QRgb kReadoutColour = qRgb(0, 255, 214);

// Our own pictures of the mixer, drawn once unless a skin put its own under the ids.
void EnsureMixerPictures()
{
    // Builds a picture only when LoadBitmapResource finds nothing under the id, then stores it
    // with SetBitmapResource, so later loads return the stored image.
    auto make = [](int id, int w, int h, auto paint) {
        if (!LoadBitmapResource(id).isNull()) return;
        QImage image(w, h, QImage::Format_RGB32);
        QPainter p(&image);
        paint(p, w, h);
        p.end();
        SetBitmapResource(id, image);
    };
    auto panel = [](QColor face) {
        return [face](QPainter& p, int w, int h) {
            // Bevel: a lighter top and left edge, a darker right edge, and a black slot at a fixed
            // spot for the fader to travel in.
            p.fillRect(0, 0, w, h, face);
            p.setPen(face.lighter(150));
            p.drawLine(0, 0, w - 1, 0);
            p.drawLine(0, 0, 0, h - 1);
            p.setPen(face.darker(200));
            p.drawLine(w - 1, 0, w - 1, h - 1);
            p.fillRect(25, 100, 4, 118, Qt::black);  // the fader's slot
        };
    };
    make(IDB_MIXER_STRIP, CMixerChannelStrip::kWidth, CMixerChannelStrip::kHeight, panel(QColor(58, 62, 70)));
    make(IDB_MIXER_STRIP_SELECTED, CMixerChannelStrip::kWidth, CMixerChannelStrip::kHeight, panel(QColor(78, 86, 100)));
    make(IDB_MIXER_MASTER, CMixerMasterStrip::kWidth, CMixerMasterStrip::kHeight, panel(QColor(70, 58, 58)));
    make(IDB_MIXER_MASTER_SELECTED, CMixerMasterStrip::kWidth, CMixerMasterStrip::kHeight, panel(QColor(90, 74, 74)));
    make(IDB_MIXER_BACKGROUND, 8, 8, [](QPainter& p, int w, int h) { p.fillRect(0, 0, w, h, QColor(40, 40, 44)); });
    // Knobs: four frames stacked (normal, pressed, two spare).
    auto knob = [](QColor face) {
        return [face](QPainter& p, int w, int h) {
            // Frame height is the picture height over four: 10 pixels for the 16x40 fader knobs
            // and 14 for the 7x56 pan knob. Frame 1 is drawn lighter than the rest.
            const int frame = h / 4;
            for (int k = 0; k < 4; ++k) {
                p.fillRect(0, k * frame, w, frame, k == 1 ? face.lighter(130) : face);
                p.setPen(Qt::black);
                p.drawRect(0, k * frame, w - 1, frame - 1);
            }
        };
    };
    make(IDB_MIXER_FADER_KNOB, 16, 40, knob(QColor(200, 200, 200)));
    make(IDB_MIXER_MASTER_KNOB, 16, 40, knob(QColor(230, 190, 120)));
    make(IDB_MIXER_PAN_KNOB, 7, 56, knob(QColor(200, 200, 200)));
    // Toggles: six frames stacked (clear, clear pressed, set, set pressed, two spare).
    auto toggle = [](QColor on, const char* label) {
        return [on, label](QPainter& p, int w, int h) {
            // A 78-pixel-high picture gives 13-pixel frames, which matches the 25x13 size of the
            // mute and solo rectangles. Only frames 2 and 3 get the "on" colour.
            const int frame = h / 6;
            for (int k = 0; k < 6; ++k) {
                const bool set = k == 2 || k == 3;
                p.fillRect(0, k * frame, w, frame, set ? on : QColor(90, 90, 90));
                p.setPen(Qt::white);
                p.setFont(PointFont(60, "MS UI Gothic"));
                p.drawText(QRect(0, k * frame, w, frame), Qt::AlignCenter, label);
            }
        };
    };
    // The mute and solo pictures are stored under the control ids, which the strips pass as the
    // picture id when they create those buttons.
    make(IDC_MIXER_MUTE, 25, 78, toggle(QColor(220, 60, 40), "M"));
    make(IDC_MIXER_SOLO, 25, 78, toggle(QColor(230, 200, 40), "S"));
}

QFont MixerFont()
{
    // The point size set here is replaced by a fixed 10-pixel height, so the text keeps the same
    // pixel size on any screen.
    QFont font = PointFont(80, "MS UI Gothic");
    font.setPixelSize(10);
    return font;
}

void DrawTexts(QPainter& painter, const QRect& host, const tagMixerChannel& record, const QRect& readout,
               const QRect& number, const QRect& route)
{
    // Save and restore keep the font, pen and background mode from leaking into the next strip's
    // drawing.
    painter.save();
    painter.setFont(MixerFont());
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setPen(QColor(kReadoutColour));
    // The record's rectangles are relative to the strip, so each one is shifted by the strip's
    // top-left corner in the painter's space.
    painter.drawText(readout.translated(host.topLeft()), Qt::AlignCenter, QString::fromStdString(record.readout));
    painter.setPen(Qt::white);
    painter.drawText(number.translated(host.topLeft()), Qt::AlignCenter, QString::fromStdString(record.number));
    painter.setPen(QColor(kReadoutColour));
    const QRect routeRect = route.translated(host.topLeft());
    // The route name is cut on the right with an ellipsis to fit the rectangle width.
    const QString text =
        painter.fontMetrics().elidedText(QString::fromStdString(record.route), Qt::ElideRight, routeRect.width());
    painter.drawText(routeRect, Qt::AlignCenter, text);
    painter.restore();
}

std::string Format(const char* format, double value)
{
    // Output is cut off at 31 characters; snprintf always ends the buffer with a terminator.
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string FormatInt(int value)
{
    return std::to_string(value);
}

// The fader position nearest to a typed dB value; half way the quieter one. In -17..67.
int NearestFaderPosition(double& db)
{
    // At or above the first table entry the value is clamped to that entry and the first position
    // is returned. Below the last entry it is clamped to the last entry. Only these two cases
    // change db.
    if (db >= kFaderDbTable.front()) {
        db = kFaderDbTable.front();
        return -kFaderZeroIndex;
    }
    if (db < kFaderDbTable.back()) {
        db = kFaderDbTable.back();
        return kFaderPositions - 1 - kFaderZeroIndex;
    }
    // Entry i is taken as the quieter neighbour and entry i-1 as the louder one. A tie goes to the
    // quieter one. For example, with neighbours -3.0 and -4.0, a typed -3.4 is 0.6 from the
    // quieter and 0.4 from the louder, so it picks i-1. A typed -3.5 is a tie and picks i.
    const int i = FaderIndexAtOrBelow(db);
    const double louder = kFaderDbTable[size_t(i - 1)];
    const double quieter = kFaderDbTable[size_t(i)];
    // Table indices become fader positions by subtracting kFaderZeroIndex, so table index
    // kFaderZeroIndex is position 0.
    return (db - quieter <= louder - db ? i : i - 1) - kFaderZeroIndex;
}

}  // namespace

int FaderPositionAtOrBelow(double db)
{
    const int i = FaderIndexAtOrBelow(db);
    // When the lookup returns a negative index, the position falls back to 0 instead of going out
    // of range.
    return i < 0 ? 0 : i - kFaderZeroIndex;
}

double FaderPositionDb(int position)
{
    // Any position is clamped into the table, so an out-of-range fader still reads a real dB
    // value.
    const int i = std::clamp(position + kFaderZeroIndex, 0, kFaderPositions - 1);
    return kFaderDbTable[size_t(i)];
}

// ---- strips ----------------------------------------------------------------------------------

const QRect CMixerChannelStrip::kMuteRect = QRect(QPoint(15, 31), QPoint(39, 43));
// The rectangles are relative to the strip. QRect built from two corner points includes both
// corners, so kMuteRect is 25x13, kPanRect is 47x14 and kVolumeRect is 16x118, which match the
// button frames and knob widths drawn above.
const QRect CMixerChannelStrip::kSoloRect = QRect(QPoint(15, 46), QPoint(39, 58));
const QRect CMixerChannelStrip::kPanRect = QRect(QPoint(3, 67), QPoint(49, 80));
const QRect CMixerChannelStrip::kVolumeRect = QRect(QPoint(19, 100), QPoint(34, 217));
const QRect CMixerChannelStrip::kReadoutRect = QRect(QPoint(9, 227), QPoint(43, 236));
const QRect CMixerChannelStrip::kNumberRect = QRect(QPoint(9, 240), QPoint(43, 249));
const QRect CMixerChannelStrip::kRouteRect = QRect(QPoint(9, 252), QPoint(43, 263));

const QRect CMixerMasterStrip::kMuteRect = QRect(QPoint(35, 31), QPoint(59, 43));
const QRect CMixerMasterStrip::kPanRect = QRect(QPoint(23, 67), QPoint(69, 80));
const QRect CMixerMasterStrip::kVolumeRect = QRect(QPoint(39, 100), QPoint(54, 217));
const QRect CMixerMasterStrip::kReadoutRect = QRect(QPoint(9, 227), QPoint(83, 236));
const QRect CMixerMasterStrip::kNumberRect = QRect(QPoint(9, 240), QPoint(83, 249));
const QRect CMixerMasterStrip::kRouteRect = QRect(QPoint(9, 252), QPoint(83, 263));

int CMixerChannelStrip::Create(const QRect& rect, int id, tagMixerChannel* record)
{
    // The controls keep pointers into the record, so the record must outlive the strip and must
    // not move while the strip exists.
    CPnlItem::Create(rect, id, nullptr);
    m_record = record;
    m_mute.Create(kMuteRect, IDC_MIXER_MUTE, this, IDC_MIXER_MUTE, &record->mute);
    m_solo.Create(kSoloRect, IDC_MIXER_SOLO, this, IDC_MIXER_SOLO, &record->solo);
    m_pan.Create(kPanRect, IDC_MIXER_PAN, this, false, IDB_MIXER_PAN_KNOB, 0, &record->pan);
    m_pan.SetRange(kMinPanStep, kMaxPanStep);
    m_volume.Create(kVolumeRect, IDC_MIXER_VOLUME, this, true, IDB_MIXER_FADER_KNOB, 0, &record->fader);
    // The fader range is the same span that NearestFaderPosition returns, so position plus
    // kFaderZeroIndex is always a valid table index.
    m_volume.SetRange(-kFaderZeroIndex, kFaderPositions - 1 - kFaderZeroIndex);
    return 1;
}

CPnlItem* CMixerChannelStrip::ControlAt(int x, int y)
{
    for (CPnlItem* control : Children()) {
        // Returns the first child whose host rectangle holds the point. The point must be in the
        // same coordinate space as those rectangles, which is the view's space once PlaceStrips
        // has run.
        if (control->GetHostRect().contains(x, y)) return control;
    }
    return nullptr;
}

void CMixerChannelStrip::Draw(QPainter& painter)
{
    const QRect host = GetHostRect();
    // Background first, then the controls on top of it, then the texts last so they are not
    // covered.
    painter.drawImage(host.topLeft(), LoadBitmapResource(m_selected ? IDB_MIXER_STRIP_SELECTED : IDB_MIXER_STRIP));
    for (CPnlItem* control : Children()) control->Draw(painter);
    if (m_record) DrawTexts(painter, host, *m_record, kReadoutRect, kNumberRect, kRouteRect);
}

int CMixerMasterStrip::Create(const QRect& rect, tagMixerChannel* record)
{
    // The master strip has no solo button, and its volume uses its own id and knob picture so the
    // window can tell it apart from a channel fader.
    CPnlItem::Create(rect, 0, nullptr);
    m_record = record;
    m_mute.Create(kMuteRect, IDC_MIXER_MUTE, this, IDC_MIXER_MUTE, &record->mute);
    m_pan.Create(kPanRect, IDC_MIXER_PAN, this, false, IDB_MIXER_PAN_KNOB, 0, &record->pan);
    m_pan.SetRange(kMinPanStep, kMaxPanStep);
    m_volume.Create(kVolumeRect, IDC_MIXER_MASTER_VOLUME, this, true, IDB_MIXER_MASTER_KNOB, 0, &record->fader);
    m_volume.SetRange(-kFaderZeroIndex, kFaderPositions - 1 - kFaderZeroIndex);
    return 1;
}

CPnlItem* CMixerMasterStrip::ControlAt(int x, int y)
{
    for (CPnlItem* control : Children()) {
        if (control->GetHostRect().contains(x, y)) return control;
    }
    return nullptr;
}

void CMixerMasterStrip::Draw(QPainter& painter)
{
    const QRect host = GetHostRect();
    // The background choice follows the item's m_state here, not a selected flag as on channel
    // strips.
    painter.drawImage(host.topLeft(), LoadBitmapResource(m_state > 0 ? IDB_MIXER_MASTER_SELECTED : IDB_MIXER_MASTER));
    for (CPnlItem* control : Children()) control->Draw(painter);
    if (m_record) DrawTexts(painter, host, *m_record, kReadoutRect, kNumberRect, kRouteRect);
}

// ---- strip view ------------------------------------------------------------------------------

CMixerStripView::CMixerStripView(CMixerWnd* owner) : QWidget(owner), m_owner(owner)
{
    // ClickFocus lets a click on a strip take keyboard focus, which OnLButtonDown also asks for
    // directly.
    SetDlgCtrlID(this, IDC_MIXER_VIEW);
    setFocusPolicy(Qt::ClickFocus);
}

CMixerStripView::~CMixerStripView() = default;

CMixerChannelStrip* CMixerStripView::GetStrip(int index) const
{
    // Any index outside 0..count-1, including -1 for "none", yields nullptr, so callers can pass
    // m_selected unchecked.
    return index >= 0 && index < GetStripCount() ? m_strips[size_t(index)].get() : nullptr;
}

void CMixerStripView::PlaceStrips()
{
    for (int i = 0; i < GetStripCount(); ++i) {
        // Strips sit side by side at kWidth*i, shifted left by the scroll offset. For example,
        // with the offset at two strip widths, strip 2 starts at x 0 and strips 0 and 1 lie off
        // the left edge.
        m_strips[size_t(i)]->SetRect(
            QRect(CMixerChannelStrip::kWidth * i - m_scroll, 0, CMixerChannelStrip::kWidth, CMixerChannelStrip::kHeight),
            nullptr);
    }
}

void CMixerStripView::Renumber()
{
    // Numbers are 1-based positions, rewritten after every insert, remove or move so they always
    // follow the current order.
    for (int i = 0; i < GetStripCount(); ++i) m_strips[size_t(i)]->Record()->number = FormatInt(i + 1);
}

void CMixerStripView::InsertStrip(int index, tagMixerChannel* record)
{
    auto strip = std::make_unique<CMixerChannelStrip>();
    strip->Create(QRect(), IDC_MIXER_VIEW, record);
    m_strips.insert(m_strips.begin() + index, std::move(strip));
    // The selection and the solo owner at or after the insertion point move up by one so they stay
    // on the same strip.
    if (m_selected >= index) ++m_selected;
    if (m_soloOwner >= index) ++m_soloOwner;
    // Any drag in progress is dropped, because m_captureStrip holds an index that the insert may
    // have shifted.
    m_capture = nullptr;
    PlaceStrips();
    Renumber();
}

void CMixerStripView::RemoveStrip(int index)
{
    if (GetStrip(index) == nullptr) return;
    // Checked before erasing, because the owner index is adjusted below.
    const bool owner = index == m_soloOwner;
    m_strips.erase(m_strips.begin() + index);
    if (m_selected == index) {
        m_selected = -1;
    } else if (m_selected > index) {
        --m_selected;
    }
    if (m_soloOwner > index) --m_soloOwner;
    m_capture = nullptr;
    m_current = -1;
    PlaceStrips();
    Renumber();
    // Removing the strip that started solo mode ends solo mode. This restores every remaining
    // strip's saved mute and pushes the result to playback.
    if (owner && m_soloMode) {
        EndSoloMode();
        SendMutes();
    }
}

void CMixerStripView::MoveStrip(int from, int to)
{
    if (GetStrip(from) == nullptr || to == from) return;
    auto strip = std::move(m_strips[size_t(from)]);
    m_strips.erase(m_strips.begin() + from);
    const int count = GetStripCount();
    // After the erase, any target that is negative or past the end appends. A target after the
    // source is lowered by one, because the erase shifted those strips left. For example, with
    // five strips, moving 1 to 4 gives at = 3, so the strip lands just before the one that was at
    // index 4.
    const int at = to < 0 || to > count ? count : (to < from ? to : to - 1);
    m_strips.insert(m_strips.begin() + at, std::move(strip));
    // Selection and solo owner are cleared instead of remapped to the new order.
    m_selected = -1;
    m_soloOwner = -1;
    m_capture = nullptr;
    PlaceStrips();
    Renumber();
}

void CMixerStripView::RemoveAllStrips()
{
    // Nothing is redrawn or re-placed here; the caller repaints.
    m_strips.clear();
    m_scroll = 0;
    m_selected = -1;
    m_capture = nullptr;
    m_captureStrip = -1;
    m_current = -1;
    m_soloMode = false;
    m_soloCount = 0;
    m_soloOwner = -1;
}

void CMixerStripView::SetScrollOffset(int pixels)
{
    // A negative offset is clamped to 0, so the first strip never moves right of the view's left
    // edge.
    m_scroll = std::max(0, pixels);
    PlaceStrips();
    update();
}

int CMixerStripView::StripAt(const QPoint& point) const
{
    for (int i = 0; i < GetStripCount(); ++i) {
        // Host rectangles already include the scroll shift, so the point is in plain view
        // coordinates.
        if (m_strips[size_t(i)]->GetHostRect().contains(point)) return i;
    }
    return -1;
}

void CMixerStripView::OnLButtonDown(const QPoint& point)
{
    const int index = StripAt(point);
    if (index < 0) return;
    // Only one strip is selected at a time: the old one is cleared before the new one is set.
    if (m_selected != index) {
        if (CMixerChannelStrip* old = GetStrip(m_selected)) old->SetSelected(false);
        m_strips[size_t(index)]->SetSelected(true);
        m_selected = index;
    }
    m_current = index;
    setFocus();
    CPnlItem* control = m_strips[size_t(index)]->ControlAt(point.x(), point.y());
    if (control != nullptr) {
        // A control that answers the press with nonzero becomes the drag target. OnControl is
        // still called whether or not it captures, so toggles act on the press itself.
        if (control->OnLButtonDown(nullptr, 0, point.x(), point.y())) {
            m_capture = control;
            m_captureStrip = index;
        }
        OnControl(index, control->Id());
    }
    update();
}

void CMixerStripView::OnMouseMove(const QPoint& point)
{
    if (m_capture == nullptr) return;
    m_capture->OnMouseMove(nullptr, 0, point.x(), point.y());
    // Every move while dragging pushes the new pan or volume straight to playback and the readout.
    OnControl(m_captureStrip, m_capture->Id());
    update();
}

void CMixerStripView::OnLButtonUp(const QPoint& point)
{
    if (m_capture == nullptr) return;
    CPnlItem* control = m_capture;
    // The capture is cleared before the control is told, so no further moves reach it.
    m_capture = nullptr;
    control->OnLButtonUp(nullptr, 0, point.x(), point.y());
    // Only pan and volume are sent again on release. Mute and solo already acted on the press, and
    // OnSoloToggled counts solos, so sending a toggle twice would count it twice.
    if (control->Id() == IDC_MIXER_PAN || control->Id() == IDC_MIXER_VOLUME) OnControl(m_captureStrip, control->Id());
    m_captureStrip = -1;
    update();
}

void CMixerStripView::OnLButtonDblClk(const QPoint& point)
{
    const int index = StripAt(point);
    if (index < 0) return;
    // A double-click on the readout starts typing into it. Anywhere else it is handled as one more
    // press, so fast clicks on a button still toggle it.
    const QRect readout = CMixerChannelStrip::kReadoutRect.translated(m_strips[size_t(index)]->GetHostRect().topLeft());
    if (readout.contains(point)) {
        m_owner->BeginReadoutEdit(index);
        return;
    }
    OnLButtonDown(point);
}

void CMixerStripView::OnControl(int index, int id)
{
    // The index comes from the caller, so it is checked here. The record is read after the control
    // has written its new value into it.
    CMixerChannelStrip* strip = GetStrip(index);
    if (strip == nullptr) return;
    tagMixerChannel& record = *strip->Record();
    CPlaybackManager* manager = m_owner->GetPlaybackManager();
    switch (id) {
    case IDC_MIXER_PAN:
        if (manager) manager->SetTrackPan(index, record.pan);
        m_owner->SetReadout(record, 0);
        break;
    case IDC_MIXER_VOLUME:
        // The stored dB is the table value for the fader position, and playback gets the same
        // value converted by DbToTenths.
        record.db = static_cast<float>(FaderPositionDb(record.fader));
        if (manager) manager->SetTrackVolume(index, DbToTenths(FaderPositionDb(record.fader)));
        m_owner->SetReadout(record, 1);
        break;
    case IDC_MIXER_MUTE:
        OnMuteToggled(index);
        // A mute or solo change can alter other strips too, so every strip's mute and solo are
        // sent, not just this one.
        SendMutes();
        break;
    case IDC_MIXER_SOLO:
        OnSoloToggled(index);
        SendMutes();
        break;
    default: break;
    }
}

void CMixerStripView::OnMuteToggled(int index)
{
    // record.mute holds the value the mute button has just written through its pointer.
    tagMixerChannel& record = *m_strips[size_t(index)]->Record();
    // In solo mode the mute button moves a strip in and out of the solo group: unmuting it solos
    // it and adds to the count, and muting it takes it out. Outside solo mode it only changes the
    // readout.
    if (m_soloMode) {
        if (record.mute) {
            record.solo = 0;
            record.readout = "MUTE";
            m_soloCount = std::max(0, m_soloCount - 1);
        } else {
            record.solo = 1;
            record.readout = "SOLO";
            ++m_soloCount;
        }
        return;
    }
    record.readout = record.mute ? "MUTE" : Format("%.1f", record.db);
}

void CMixerStripView::OnSoloToggled(int index)
{
    tagMixerChannel& record = *m_strips[size_t(index)]->Record();
    // The first solo enters solo mode. It saves every strip's mute, solos this strip and mutes all
    // others. Later solos only unmute their strip and raise the count. For example, with three
    // strips: solo strip 1 mutes strips 0 and 2 (count 1); solo strip 2 makes the count 2; unsolo
    // 1 makes it 1; unsolo 2 brings it to 0 and ends solo mode.
    if (record.solo) {
        if (!m_soloMode) {
            for (int k = 0; k < GetStripCount(); ++k) {
                tagMixerChannel& other = *m_strips[size_t(k)]->Record();
                other.savedMute = static_cast<uint32_t>(other.mute);
                other.solo = k == index ? 1 : 0;
                other.mute = k == index ? 0 : 1;
                other.readout = k == index ? "SOLO" : "MUTE";
            }
            m_soloOwner = index;
            m_soloCount = 1;
            m_soloMode = true;
        } else {
            record.mute = 0;
            record.readout = "SOLO";
            ++m_soloCount;
        }
        return;
    }
    record.mute = 1;
    record.readout = "MUTE";
    m_soloCount = std::max(0, m_soloCount - 1);
    // When the last solo is released, every strip's saved mute comes back.
    if (m_soloCount == 0) EndSoloMode();
}

void CMixerStripView::EndSoloMode()
{
    m_soloMode = false;
    m_soloCount = 0;
    m_soloOwner = -1;
    for (auto& strip : m_strips) {
        tagMixerChannel& record = *strip->Record();
        // Restores the mute saved on entering solo mode and rebuilds each readout as a volume
        // readout (kind 1).
        record.mute = static_cast<int>(record.savedMute);
        record.solo = 0;
        m_owner->SetReadout(record, 1);
    }
}

void CMixerStripView::SendMutes()
{
    CPlaybackManager* manager = m_owner->GetPlaybackManager();
    if (manager == nullptr) return;
    for (int k = 0; k < GetStripCount(); ++k) {
        const tagMixerChannel& record = *m_strips[size_t(k)]->Record();
        // Strip k is sent as track k, which relies on the window keeping strips in the same order
        // as the playback tracks.
        manager->SetTrackSolo(k, record.solo);
        manager->SetTrackMute(k, record.mute);
    }
}

void CMixerStripView::paintEvent(QPaintEvent*)
{
    // Strips are drawn into an off-screen image and copied in one step. The white fill shows to
    // the right of the last strip.
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        for (auto& strip : m_strips) strip->Draw(painter);
    }
    QPainter(this).drawImage(0, 0, image);
}

void CMixerStripView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDown(event->position().toPoint());
}

void CMixerStripView::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
}

void CMixerStripView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonUp(event->position().toPoint());
}

void CMixerStripView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnLButtonDblClk(event->position().toPoint());
}

// ---- window ----------------------------------------------------------------------------------

CMixerWnd::CMixerWnd(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    // Pictures must exist before the first paint or layout reads them.
    EnsureMixerPictures();
    setWindowTitle("CANTORIX Mixer");
    setFont(MixerFont());
    m_view = new CMixerStripView(this);
    m_scrollBar = new CPnlScrollBar(Qt::Horizontal, this);
    SetDlgCtrlID(m_scrollBar, IDC_MIXER_SCROLL);
    m_scrollBar->SetBitmaps(IDB_HSCROLL_LEFT, IDB_HSCROLL_RIGHT, IDB_HSCROLL_TRACK, IDB_HSCROLL_THUMB);
    // The scroll bar sends code and position to OnScroll, which clamps them to the range that
    // UpdateScrollRange set.
    connect(m_scrollBar, &CPnlScrollBar::scroll, this, [this](CPnlScrollBar*, int code, int position) {
        OnScroll(code, position);
    });
    // A single editor is created hidden and reused for every readout, moved over the readout being
    // edited.
    m_edit = new CInPlaceEdit(this);
    m_edit->hide();
    connect(m_edit, &CInPlaceEdit::command, this, &CMixerWnd::OnEditCommand);
    m_master.route = OutputLabel();
    m_master.readout = "0.0";
    // The master strip binds its controls to m_master, which lives as long as the window.
    m_masterStrip.Create(QRect(), &m_master);
    // resize triggers resizeEvent, which snaps the width; ApplyLayout then places the children for
    // the final size.
    resize(kInitialWidth, kClientHeight);
    ApplyLayout();
}

CMixerWnd::~CMixerWnd() = default;

tagMixerChannel* CMixerWnd::GetChannel(int index) const
{
    return index >= 0 && index < GetChannelCount() ? m_channels[size_t(index)].get() : nullptr;
}

std::string CMixerWnd::RouteText() const
{
    // Output mode 2 sends each track to ReWire on its own; any other mode routes tracks through
    // the master.
    return m_manager && m_manager->GetOutputMode() == 2 ? "ReWire" : "Master";
}

std::string CMixerWnd::OutputLabel() const
{
    if (m_manager == nullptr) return "";
    switch (m_manager->GetOutputMode()) {
    // Mode 1 sends the master to ReWire. Mode 2 shows "-" on the master, since the tracks go out
    // one by one. Mode 0 and any other value show the audio device name.
    case 1: return "ReWire";
    case 2: return "-";
    default: return m_manager->GetAudioDeviceName();
    }
}

void CMixerWnd::SetReadout(tagMixerChannel& record, uint16_t kind)
{
    // The kind is kept in the record, because ApplyReadoutText uses it to decide whether typed
    // text is a pan step (0) or a dB value (1).
    record.readoutKind = kind;
    if (kind == 0) {
        record.readout = FormatInt(record.pan);
    } else {
        record.readout = record.mute ? "MUTE" : Format("%.1f", record.db);
    }
}

void CMixerWnd::BuildChannels(CPlaybackManager* manager)
{
    m_manager = manager;
    // Old strips and records are dropped even when the new manager is null, which leaves an empty
    // mixer.
    RemoveAllChannels();
    if (manager == nullptr) return;
    m_master.route = OutputLabel();
    m_master.db = static_cast<float>(manager->GetMasterVolumeDb());
    m_master.mute = manager->GetMasterMute();
    m_master.pan = manager->GetMasterPanStep();
    m_master.fader = FaderPositionAtOrBelow(m_master.db);
    m_master.readout = Format("%.1f", m_master.db);
    m_master.readoutKind = 1;
    // At most kMaxStrips tracks get a strip; any later tracks get none.
    for (int i = 0; i < manager->GetTrackWaveCount() && i < CMixerStripView::kMaxStrips; ++i) {
        const CTrackWave* wave = manager->GetTrackWave(i);
        auto record = std::make_unique<tagMixerChannel>();
        if (wave != nullptr) {
            record->mute = wave->GetMute();
            record->solo = wave->GetSolo();
            // Track pan is a float scaled by 64 into integer pan steps. A missing track wave
            // leaves the record at its default values.
            record->pan = static_cast<int>(wave->GetPan() * 64);
            record->db = static_cast<float>(wave->GetVolumeDb());
        }
        // The fader snaps to the position at or below the track's dB, but db keeps the exact value
        // for the readout.
        record->fader = FaderPositionAtOrBelow(record->db);
        record->route = RouteText();
        record->readout = Format("%.1f", record->db);
        m_channels.push_back(std::move(record));
        m_view->InsertStrip(i, m_channels.back().get());
    }
    // Writes the records back to the tracks so playback matches what the strips show.
    ApplyToPlayback();
    UpdateScrollRange();
    RepaintStrips();
}

void CMixerWnd::RemoveAllChannels()
{
    // Strips are removed before the records they point into are destroyed.
    m_view->RemoveAllStrips();
    m_channels.clear();
    m_scrollBar->SetScrollRange(0, 0, true);
    m_scrollBar->SetScrollPos(0, true);
    RepaintStrips();
}

void CMixerWnd::ApplyToPlayback()
{
    if (m_manager == nullptr) return;
    for (int i = 0; i < GetChannelCount(); ++i) {
        CTrackWave* wave = m_manager->GetTrackWave(i);
        // Each channel is read through GetChannelState, so the pan reaches the track as a float
        // from PanStepToFloat. Only bit 0 of the flags, mute, is applied to the track.
        if (wave == nullptr) continue;
        CMixerChannelState state;
        GetChannelState(i, state);
        wave->SetMute(state.flags & 1);
        wave->SetVolumeDb(state.volume);
        wave->SetPanFromFloat(state.pan);
    }
    m_manager->SetMasterVolumeDb(m_master.db);
    m_manager->SetMasterPan(static_cast<float>(PanStepToFloat(m_master.pan)));
    m_manager->SetMasterMute(m_master.mute);
}

void CMixerWnd::GetMasterState(CMixerChannelState& state) const
{
    // Flags bit 0 is mute and bit 1 is solo. The route is cut to the buffer size, and snprintf
    // always terminates it.
    state.flags = (m_master.mute ? 1u : 0u) | (m_master.solo ? 2u : 0u);
    std::snprintf(state.route, sizeof state.route, "%s", m_master.route.c_str());
    state.volume = m_master.db;
    state.pan = static_cast<float>(PanStepToFloat(m_master.pan));
}

void CMixerWnd::SetMasterState(const CMixerChannelState& state)
{
    m_master.mute = state.flags & 1;
    m_master.solo = (state.flags >> 1) & 1;
    // The fader snaps to the position at or below the given dB, but db keeps the exact value.
    m_master.fader = FaderPositionAtOrBelow(state.volume);
    m_master.db = state.volume;
    // For the master the caller puts the pan step itself into the pan field.
    m_master.pan = ClampPanStep(static_cast<int>(state.pan));
    m_master.readout = Format("%.1f", m_master.db);
    m_master.readoutKind = 1;
    RepaintStrips();
}

int CMixerWnd::GetChannelState(int index, CMixerChannelState& state) const
{
    const tagMixerChannel* record = GetChannel(index);
    if (record == nullptr) return 0;
    state.flags = (record->mute ? 1u : 0u) | (record->solo ? 2u : 0u);
    std::snprintf(state.route, sizeof state.route, "%s", record->route.c_str());
    state.volume = record->db;
    state.pan = static_cast<float>(PanStepToFloat(record->pan));
    return 1;
}

int CMixerWnd::SetChannelState(int index, const CMixerChannelState& state)
{
    tagMixerChannel* record = GetChannel(index);
    if (record == nullptr) return 0;
    // A solo flag wins: a soloed channel is always unmuted. Without it, the channel is forced
    // muted while solo mode is on, so it stays silent beside the soloed ones.
    if (state.flags & 2) {
        record->solo = 1;
        record->mute = 0;
    } else {
        record->solo = 0;
        record->mute = m_view->IsSoloMode() ? 1 : static_cast<int>(state.flags & 1);
    }
    record->fader = FaderPositionAtOrBelow(state.volume);
    record->db = state.volume;
    // The float pan is scaled by 64 into steps and clamped.
    record->pan = ClampPanStep(static_cast<int>(state.pan * 64));
    record->readout = Format("%.1f", record->db);
    record->readoutKind = 1;
    // strnlen stops at the buffer size, so a route with no terminator is still read safely.
    record->route.assign(state.route, strnlen(state.route, sizeof state.route));
    RepaintStrips();
    return 1;
}

std::unique_ptr<tagMixerChannel> CMixerWnd::DefaultRecord() const
{
    auto record = std::make_unique<tagMixerChannel>();
    // A channel added during solo mode starts muted, like every other channel outside the solo
    // group.
    record->mute = m_view->IsSoloMode() ? 1 : 0;
    record->route = RouteText();
    record->readout = "0.0";
    return record;
}

int CMixerWnd::InsertChannel(int index)
{
    // index may equal the count, which appends. The call is refused when full or out of range and
    // returns 0.
    if (GetChannelCount() >= CMixerStripView::kMaxStrips || index < 0 || index > GetChannelCount()) return 0;
    // The record is inserted first so the strip can bind to its final address. The unique_ptr
    // keeps that address stable when the vector grows.
    m_channels.insert(m_channels.begin() + index, DefaultRecord());
    m_view->InsertStrip(index, m_channels[size_t(index)].get());
    OnStripsChanged();
    return 1;
}

int CMixerWnd::InsertChannelAt(int index, int after)
{
    // A nonzero after inserts just past index, not at it.
    return InsertChannel(after ? index + 1 : index);
}

int CMixerWnd::AddChannel()
{
    return InsertChannel(GetChannelCount());
}

int CMixerWnd::RemoveChannel(int index)
{
    if (GetChannel(index) == nullptr) return 0;
    // The strip goes first, because it holds a pointer into the record. RemoveStrip may end solo
    // mode, which reads only the records of the remaining strips.
    m_view->RemoveStrip(index);
    m_channels.erase(m_channels.begin() + index);
    OnStripsChanged();
    return 1;
}

int CMixerWnd::MoveChannel(int from, int to)
{
    if (GetChannel(from) == nullptr || to == from) return 0;
    auto record = std::move(m_channels[size_t(from)]);
    m_channels.erase(m_channels.begin() + from);
    const int count = GetChannelCount();
    // Same target rule as CMixerStripView::MoveStrip, which gets the original from and to and
    // recomputes it, so records and strips stay aligned.
    const int at = to < 0 || to > count ? count : (to < from ? to : to - 1);
    m_channels.insert(m_channels.begin() + at, std::move(record));
    m_view->MoveStrip(from, to);
    OnStripsChanged();
    return 1;
}

void CMixerWnd::UpdateOutputLabel()
{
    m_master.route = OutputLabel();
    for (auto& record : m_channels) record->route = RouteText();
    RepaintStrips();
}

void CMixerWnd::ApplyReadoutText(int index, const QString& text)
{
    // A negative index stands for the master record.
    tagMixerChannel* record = index < 0 ? &m_master : GetChannel(index);
    if (record == nullptr) return;
    const QByteArray bytes = text.toUtf8();
    if (record->readoutKind == 1) {
        // Typed text is read with atof, so text that is not a number reads as 0. The fader snaps
        // to the nearest position, while the value is kept unless it was past either end of the
        // table, where it is clamped.
        double v = std::atof(bytes.constData());
        record->fader = NearestFaderPosition(v);
        record->db = static_cast<float>(v);
        record->readout = Format("%.1f", v);
        if (m_manager) {
            if (index < 0) {
                m_manager->SetMasterVolume(DbToTenths(v));
            } else {
                m_manager->SetTrackVolume(index, DbToTenths(v));
            }
        }
    } else {
        // Pan text is read with atoi and clamped to the pan step range before it is stored and
        // sent.
        const int n = ClampPanStep(std::atoi(bytes.constData()));
        record->pan = n;
        record->readout = FormatInt(n);
        if (m_manager) {
            if (index < 0) {
                m_manager->SetMasterPanStep(n);
            } else {
                m_manager->SetTrackPan(index, n);
            }
        }
    }
    RepaintStrips();
}

void CMixerWnd::BeginReadoutEdit(int index)
{
    tagMixerChannel* record = index < 0 ? &m_master : GetChannel(index);
    if (record == nullptr) return;
    QRect area;
    if (index < 0) {
        // The master strip is laid out in window coordinates. A channel strip's rectangle is in
        // view coordinates, so the view's position is added, because the editor is a child of the
        // window.
        area = CMixerMasterStrip::kReadoutRect.translated(m_masterStrip.GetHostRect().topLeft());
    } else {
        area = CMixerChannelStrip::kReadoutRect.translated(m_view->GetStrip(index)->GetHostRect().topLeft() +
                                                           m_view->pos());
    }
    // The editor is placed 2 pixels taller above and below than the readout, and starts with the
    // current readout text.
    m_editIndex = index;
    m_edit->setGeometry(area.adjusted(0, -2, 0, 2));
    m_edit->SetBkColor(QColor(240, 240, 240));
    const QString text = QString::fromStdString(record->readout);
    m_edit->show();
    m_edit->Begin(&text, 0);
}

void CMixerWnd::OnEditCommand(int, int code)
{
    if (code != kInPlaceEditEnded) return;
    const int index = m_editIndex;
    // -2 marks "no edit", because -1 already means the master strip.
    m_editIndex = -2;
    // The modified flag and text are read before hiding. An unchanged edit applies nothing, so an
    // untouched readout does not re-snap its fader.
    const bool modified = m_edit->isModified();
    const QString text = m_edit->text();
    m_edit->hide();
    if (modified) ApplyReadoutText(index, text);
}

void CMixerWnd::OnMasterLButtonDown(const QPoint& point)
{
    const QRect host = m_masterStrip.GetHostRect();
    // A click on the master's route text opens the output menu instead of reaching a control. Each
    // action carries its command id in its data.
    if (CMixerMasterStrip::kRouteRect.translated(host.topLeft()).contains(point)) {
        if (isVisible()) {
            QMenu menu(this);
            for (const OutputItem& item : OutputMenuItems()) {
                QAction* action = menu.addAction(item.text);
                action->setCheckable(true);
                action->setChecked(item.checked);
                action->setEnabled(item.enabled);
                action->setData(item.command);
            }
            // menu.exec blocks until the menu closes and returns nullptr when nothing is chosen.
            if (QAction* chosen = menu.exec(mapToGlobal(point))) OnOutputCommand(chosen->data().toInt());
        }
        return;
    }
    CPnlItem* control = m_masterStrip.ControlAt(point.x(), point.y());
    if (control == nullptr) return;
    // As in the strip view, a control that answers the press with nonzero becomes the drag target
    // for later moves.
    if (control->OnLButtonDown(nullptr, 0, point.x(), point.y())) m_masterCapture = control;
    const int id = control->Id();
    // Without a manager, the controls still change m_master, but the readout is not refreshed and
    // nothing is sent.
    if (m_manager) {
        if (id == IDC_MIXER_MUTE) {
            m_manager->SetMasterMute(m_master.mute);
            SetReadout(m_master, 1);
        } else if (id == IDC_MIXER_PAN) {
            m_manager->SetMasterPanStep(m_master.pan);
            SetReadout(m_master, 0);
        } else if (id == IDC_MIXER_MASTER_VOLUME) {
            m_master.db = static_cast<float>(FaderPositionDb(m_master.fader));
            m_manager->SetMasterVolume(DbToTenths(FaderPositionDb(m_master.fader)));
            SetReadout(m_master, 1);
        }
    }
    update();
}

void CMixerWnd::OnMasterMouseMove(const QPoint& point)
{
    if (m_masterCapture == nullptr) return;
    m_masterCapture->OnMouseMove(nullptr, 0, point.x(), point.y());
    const int id = m_masterCapture->Id();
    // Only pan and master volume follow drags; mute has nothing to update while moving.
    if (m_manager && id == IDC_MIXER_PAN) {
        m_manager->SetMasterPanStep(m_master.pan);
        SetReadout(m_master, 0);
    } else if (m_manager && id == IDC_MIXER_MASTER_VOLUME) {
        m_master.db = static_cast<float>(FaderPositionDb(m_master.fader));
        m_manager->SetMasterVolume(DbToTenths(FaderPositionDb(m_master.fader)));
        SetReadout(m_master, 1);
    }
    update();
}

void CMixerWnd::OnMasterLButtonUp(const QPoint& point)
{
    if (m_masterCapture == nullptr) return;
    // The release point is applied as a last move first, so the final position reaches playback.
    OnMasterMouseMove(point);
    m_masterCapture->OnLButtonUp(nullptr, 0, point.x(), point.y());
    m_masterCapture = nullptr;
    update();
}

std::vector<CMixerWnd::OutputItem> CMixerWnd::OutputMenuItems() const
{
    const int mode = m_manager ? m_manager->GetOutputMode() : 0;
    // Every item is disabled while playback runs; the checked item follows the current output
    // mode.
    const bool enabled = !(m_manager && m_manager->IsPlaying());
    const QString device = m_manager ? QString::fromStdString(m_manager->GetAudioDeviceName()) : QString();
    return {{"ReWire(Master)", ID_OUTPUT_REWIRE_MASTER, mode == 1, enabled},
            {"ReWire(All Tracks)", ID_OUTPUT_REWIRE_ALL, mode == 2, enabled},
            {device, ID_OUTPUT_DEVICE, mode == 0, enabled}};
}

void CMixerWnd::OnOutputCommand(int command)
{
    int mode = 0;
    switch (command) {
    case ID_OUTPUT_REWIRE_MASTER: mode = 1; break;
    case ID_OUTPUT_REWIRE_ALL: mode = 2; break;
    case ID_OUTPUT_DEVICE: mode = 0; break;
    // Unknown commands are ignored, and the mode is not changed while playing.
    default: return;
    }
    if (m_manager && m_manager->IsPlaying()) return;
    if (m_settings) {
        tagSystemSettings system;
        m_settings->GetSystemSettings(system);
        // The system settings are written only when the stored mode differs.
        if (system.outputMode != mode) {
            system.outputMode = mode;
            m_settings->SetSystemSettings(system);
        }
    }
    if (m_manager) m_manager->SetOutputMode(mode);
    UpdateOutputLabel();
}

CMixerWnd::Layout CMixerWnd::LayoutFor(int clientWidth)
{
    // n is the number of whole strips that fit beside the master area. For example, a width of
    // kMasterArea plus 3.5 strip widths gives 3. The view is exactly n strips wide, the scroll bar
    // sits 16 pixels high below it, and the master strip hugs the right edge.
    const int n = std::max(0, (clientWidth - kMasterArea) / CMixerChannelStrip::kWidth);
    const int stripsWidth = n * CMixerChannelStrip::kWidth;
    return {QRect(0, 0, stripsWidth, CMixerChannelStrip::kHeight), QRect(0, CMixerChannelStrip::kHeight, stripsWidth, 16),
            QRect(clientWidth - CMixerMasterStrip::kWidth, 0, CMixerMasterStrip::kWidth, CMixerMasterStrip::kHeight)};
}

int CMixerWnd::SnapClientWidth(int clientWidth) const
{
    const int most = std::max(1, GetChannelCount());
    // The width snaps to a whole number of strips, at least one and at most the channel count.
    // With five channels and room for eight, it snaps to five strip widths plus kMasterArea.
    const int n = std::clamp((clientWidth - kMasterArea) / CMixerChannelStrip::kWidth, 1, most);
    return n * CMixerChannelStrip::kWidth + kMasterArea;
}

void CMixerWnd::ApplyLayout()
{
    const Layout layout = LayoutFor(width());
    m_view->setGeometry(layout.view);
    m_scrollBar->setGeometry(layout.scroll);
    m_masterStrip.SetRect(layout.master, nullptr);
    UpdateScrollRange();
}

void CMixerWnd::UpdateScrollRange()
{
    // Scrolling counts whole strips. With 10 channels and 4 visible, the range is 0..6. A position
    // past the new end is pulled back before the pixel offset is set.
    const int visible = std::max(1, m_view->width() / CMixerChannelStrip::kWidth);
    const int last = std::max(0, GetChannelCount() - visible);
    m_scrollBar->SetScrollRange(0, last, true);
    if (m_scrollBar->GetScrollPos() > last) m_scrollBar->SetScrollPos(last, true);
    m_view->SetScrollOffset(m_scrollBar->GetScrollPos() * CMixerChannelStrip::kWidth);
}

void CMixerWnd::OnScroll(int code, int position)
{
    const int visible = std::max(1, m_view->width() / CMixerChannelStrip::kWidth);
    int pos = m_scrollBar->GetScrollPos();
    switch (code) {
    case SB_LINEUP: --pos; break;
    case SB_LINEDOWN: ++pos; break;
    // A page moves half the visible strips, at least one. With 5 visible it moves 2.
    case SB_PAGEUP: pos -= std::max(1, visible / 2); break;
    case SB_PAGEDOWN: pos += std::max(1, visible / 2); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = position; break;
    default: return;
    }
    int minimum = 0, maximum = 0;
    m_scrollBar->GetScrollRange(&minimum, &maximum);
    // Each result is clamped to the bar's range, so line steps past either end stop there.
    pos = std::clamp(pos, minimum, maximum);
    m_scrollBar->SetScrollPos(pos, true);
    m_view->SetScrollOffset(pos * CMixerChannelStrip::kWidth);
}

void CMixerWnd::OnStripsChanged()
{
    UpdateScrollRange();
    RepaintStrips();
}

void CMixerWnd::RepaintStrips()
{
    // m_repaint is set here and cleared by paintEvent. The view paints the channel strips and the
    // window paints the master strip.
    m_repaint = true;
    m_view->update();
    update();
}

void CMixerWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage background = LoadBitmapResource(IDB_MIXER_BACKGROUND);
    // The small background picture is tiled over the whole window before the master strip is
    // drawn.
    if (!background.isNull()) painter.drawTiledPixmap(rect(), QPixmap::fromImage(background));
    m_masterStrip.Draw(painter);
    m_repaint = false;
}

void CMixerWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int snapped = SnapClientWidth(width());
    // The window keeps a fixed height and a snapped width. Resizing starts another resizeEvent,
    // which does the layout once the size already fits.
    if (snapped != width() || height() != kClientHeight) {
        resize(snapped, kClientHeight);
        return;
    }
    ApplyLayout();
}

void CMixerWnd::closeEvent(QCloseEvent* event)
{
    // Closing only hides: the next show finds the window as it was.
    event->ignore();
    hide();
    // The window hides and emits hiddenByClose, rather than closing.
    emit hiddenByClose();
}

void CMixerWnd::mousePressEvent(QMouseEvent* event)
{
    // Mouse events on the window itself only reach the master strip, since the strip view handles
    // its own area.
    if (event->button() == Qt::LeftButton) OnMasterLButtonDown(event->position().toPoint());
}

void CMixerWnd::mouseMoveEvent(QMouseEvent* event)
{
    OnMasterMouseMove(event->position().toPoint());
}

void CMixerWnd::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) OnMasterLButtonUp(event->position().toPoint());
}

void CMixerWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // A double-click on the master readout opens the editor with index -1; anywhere else it counts
    // as a press.
    if (CMixerMasterStrip::kReadoutRect.translated(m_masterStrip.GetHostRect().topLeft()).contains(point)) {
        BeginReadoutEdit(-1);
        return;
    }
    OnMasterLButtonDown(point);
}
