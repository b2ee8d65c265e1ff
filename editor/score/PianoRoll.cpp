// The piano roll's data, track list, coordinates, rectangles and hit testing.
#include "editor/score/PianoRoll.h"

#include <QFontMetrics>
#include <algorithm>

#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"
#include "editor/model/EditorCaption.h"
#include "editor/model/UndoAction.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/PianoRollPictures.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/Sequence.h"

namespace {

constexpr int kMinItemWidth = 10;
constexpr int kIconBox = 20;
constexpr int kBandHeight = 14;
constexpr int kPhonemeBandHeight = 16;
constexpr const char* kRealtimeLimitText =
    "\"Play With Synthesis\" mode can be assigned to 4 tracks. \n\"Play After Synthesis\" mode is assigned to the "
    "other tracks.";

// Rounds toward negative infinity rather than toward zero. Example: FloorDiv(-1, 10) gives q = 0,
// the remainder is nonzero and the signs differ, so the result is -1. With truncation, pixels just
// above the first row would wrongly map to row 0.
int FloorDiv(int a, int b)
{
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::unique_ptr<CUndoManager> NewUndoManager(IPianoRollOwner* owner)
{
    // Each track gets its own undo manager. It is bound to the owner's undo target, or to none
    // without an owner.
    auto undo = std::make_unique<CUndoManager>();
    undo->Init(owner ? owner->UndoTarget() : nullptr, 1);
    return undo;
}

}  // namespace

CPianoRoll::CPianoRoll() : m_icons(&theQPL) {}

CPianoRoll::~CPianoRoll()
{
    DestroyEntryBox();
    ClearTracks();
}

// ---- set-up

int CPianoRoll::Init(IPianoRollOwner* owner, CTimeRuler* ruler, ISkinSource* skin)
{
    // The owner, ruler and skin are kept as plain pointers, not owned. Init always reports success
    // (1).
    m_owner = owner;
    m_ruler = ruler;
    m_skin = skin;
    m_font8 = PointFont(80, QStringLiteral("MS UI Gothic"));
    m_font9 = PointFont(90, QStringLiteral("MS UI Gothic"));
    // Crisp text: the selection colour written under a label stays the selection colour.
    m_font8.setStyleStrategy(QFont::NoAntialias);
    m_font9.setStyleStrategy(QFont::NoAntialias);
    m_headGlyphs = RollGlyphs(kHeadGlyphs);
    m_vibratoGlyphs = RollGlyphs(kVibratoGlyphs);
    m_dynamicsGlyphs = RollGlyphs(kDynamicsGlyphs);
    LoadSkin();
    m_showVertGrid = owner && owner->ShowVerticalGridSetting();
    return 1;
}

void CPianoRoll::LoadSkin()
{
    m_rollPictures = m_skin ? m_skin->GetPianoRollResources() : PianoRollResources{};
    m_noteImages = m_skin ? m_skin->GetNoteImageResources() : NoteImageResources{};
    const QImage& keyboard = m_rollPictures.bitmaps[0];
    // The keyboard picture is divided into twelve key rows. Example: a 120-pixel picture gives
    // rows 10 pixels high. A picture under 12 pixels, including the empty one used without a skin,
    // falls back to 10.
    m_keyHeight = keyboard.height() >= 12 ? keyboard.height() / 12 : 10;
}

void CPianoRoll::RefreshSkin()
{
    LoadSkin();
    // The cached background patterns are dropped and marked unbuilt, so they are made again from
    // the new pictures.
    ReleaseBackground();
}

int CPianoRoll::BuildTracks(CSequence* sequence, int first, int count)
{
    // m_sequence is replaced even when the new value is null, and the call then fails with 0.
    m_sequence = sequence;
    if (!sequence) return 0;
    // first is clamped to the current list size so the insert below stays in range. The sequence
    // is then walked past its first `first` objects, so sequence object n lands at list index n.
    first = std::clamp(first, 0, GetTrackCount());
    TrackPosition object = sequence->GetHeadObjectPosition();
    for (int i = 0; object && i < first; ++i) sequence->GetNextObject(object);
    int index = first;
    // A negative count takes every remaining object. If Attach fails, the call returns 0 at once,
    // and tracks already inserted stay in the list.
    for (int made = 0; object && (count < 0 || made < count); ++made) {
        CSequenceObject* seq = sequence->GetNextObject(object);
        auto track = std::make_unique<CEditTrack>();
        if (!track->Attach(seq, NewUndoManager(m_owner))) return 0;
        // Colours cycle through 16 slots by list index. Example: the track at index 17 gets colour
        // 1.
        track->SetColorIndex(index % 16);
        m_tracks.insert(m_tracks.begin() + index, std::move(track));
        ++index;
    }
    return 1;
}

void CPianoRoll::ClearTracks()
{
    m_tracks.clear();
    // The current track and the cached hit are reset because both may point into the tracks just
    // destroyed.
    m_current = nullptr;
    m_sequence = nullptr;
    m_hit = PianoRollHit{};
}

// ---- the track list

CPianoRoll::TrackPos CPianoRoll::GetTrackAt(int index) const
{
    // An index outside 0..count-1 gives nullptr.
    return index >= 0 && index < GetTrackCount() ? m_tracks[static_cast<size_t>(index)].get() : nullptr;
}

int CPianoRoll::GetTrackIndex(TrackPos pos) const
{
    // Linear search by pointer. A null or foreign position gives -1.
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        if (m_tracks[i].get() == pos) return static_cast<int>(i);
    }
    return -1;
}

CPianoRoll::TrackPos CPianoRoll::SetCurrentTrack(TrackPos pos, bool redraw)
{
    const TrackPos former = m_current;
    // A position that is not in the list clears the current track rather than keeping a dangling
    // one. The former track is returned so the caller can restore it.
    m_current = GetTrackIndex(pos) >= 0 ? pos : nullptr;
    m_hit = PianoRollHit{};
    if (redraw) InvalidateAll(true);
    return former;
}

int CPianoRoll::CountTracksWithPlayMode(int mode) const
{
    return static_cast<int>(
        std::count_if(m_tracks.begin(), m_tracks.end(), [mode](const auto& t) { return t->GetPlayMode() == mode; }));
}

bool CPianoRoll::CanUseRealtimePlayMode(bool report) const
{
    // Play mode 1 is limited to four tracks: with three or fewer using it, another may. With
    // report set, a refusal also shows a message box.
    if (CountTracksWithPlayMode(1) < 4) return true;
    if (report) cx::MessageBox(kRealtimeLimitText, kEditorCaption, cx::MB_OK | cx::MB_ICONINFORMATION);
    return false;
}

CPianoRoll::TrackPos CPianoRoll::InsertTrack(TrackPos reference, bool after)
{
    // The new object copies the reference track's dynamics mode. It gets play mode 1 only while
    // fewer than four tracks use that mode, and this check may show the limit message.
    if (!m_sequence) return nullptr;
    std::unique_ptr<CSequenceObject> object(CSequence::CreateObject());
    if (!object) return nullptr;
    const int refIndex = GetTrackIndex(reference);
    if (refIndex >= 0) object->SetDynamicsMode(reference->GetDynamicsMode());
    object->SetPlayMode(CanUseRealtimePlayMode(true) ? 1 : 0);
    CSequenceObject* raw = object.get();
    TrackPosition refObject = refIndex >= 0 ? reference->GetSequenceObject() : nullptr;
    // If the sequence refuses the object, the unique_ptr still owns it and deletes it on return.
    if (!m_sequence->InsertObject(refObject, raw, after ? 1 : 0)) return nullptr;
    object.release();  // the sequence owns it now
    auto track = std::make_unique<CEditTrack>();
    if (!track->Attach(raw, NewUndoManager(m_owner))) {
        // Attach failed after the sequence had already taken the object, so the object is taken
        // out of the sequence again before returning nullptr.
        m_sequence->RemoveObjectAt(raw, 1);
        return nullptr;
    }
    // The default singer at the start of the stream.
    if (theQPL.IsOpen()) {
        std::unique_ptr<CIconObject> singer(
            theQPL.CreateIconObject(theQPL.MakeDefaultIconID(kIconSinger, 1)));
        if (singer) {
            theQPL.LoadIconParameter(singer.get());
            track->InsertSinger(0, std::move(singer), 0);
        }
    }
    // Without a reference, the track goes at the end when after is set and at the front otherwise.
    // With one, it goes next to the reference. Example: reference at index 2 with after set gives
    // 3. Only the new track's colour is set from this index; the others keep theirs.
    const int at = refIndex < 0 ? (after ? GetTrackCount() : 0) : refIndex + (after ? 1 : 0);
    TrackPos pos = track.get();
    track->SetColorIndex(at % 16);
    m_tracks.insert(m_tracks.begin() + at, std::move(track));
    return pos;
}

int CPianoRoll::DetachTrack(TrackPos pos, CTrackUndoAction& action)
{
    const int index = GetTrackIndex(pos);
    if (index < 0 || !m_sequence) return 0;
    // The track before this one (null for the first) is recorded so RestoreTrack can reinsert
    // after it. It must be read before the erase below shifts the list.
    action.listPosition = index > 0 ? m_tracks[static_cast<size_t>(index - 1)].get() : nullptr;
    CSequenceObject* object = pos->GetSequenceObject();
    // With flag 0 the object leaves the sequence and action.keptSequence takes ownership, so undo
    // can put the same object back.
    m_sequence->RemoveObjectAt(object, 0);
    action.keptSequence.reset(object);
    action.keptTrack = std::move(m_tracks[static_cast<size_t>(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    if (m_current == pos) m_current = nullptr;
    m_hit = PianoRollHit{};
    return 1;
}

int CPianoRoll::RestoreTrack(CTrackUndoAction& action)
{
    if (!m_sequence || !action.keptTrack || !action.keptSequence) return 0;
    // A recorded predecessor that is no longer in the list makes the restore fail rather than
    // guess a place. With no predecessor, before is -1, so the track goes to list index 0 and the
    // object to the sequence's front.
    const int before = action.listPosition ? GetTrackIndex(action.listPosition) : -1;
    if (action.listPosition && before < 0) return 0;
    CSequenceObject* object = action.keptSequence.get();
    // The four-track limit on play mode 1 is checked again because other tracks may have taken the
    // slots while this one was detached. In that case the track falls back to mode 0.
    if (object->GetPlayMode() == 1 && !CanUseRealtimePlayMode(true)) object->SetPlayMode(0);
    TrackPosition ref = before >= 0 ? action.listPosition->GetSequenceObject() : nullptr;
    if (!m_sequence->InsertObject(ref, object, before >= 0 ? 1 : 0)) return 0;
    // Ownership passes back to the sequence only after InsertObject succeeds. On failure, the
    // action still holds both parts.
    action.keptSequence.release();
    TrackPos pos = action.keptTrack.get();
    m_tracks.insert(m_tracks.begin() + (before + 1), std::move(action.keptTrack));
    action.listPosition = pos;
    return 1;
}

int CPianoRoll::MoveTrack(TrackPos from, TrackPos to, bool after)
{
    const int i = GetTrackIndex(from);
    if (i < 0 || !m_sequence || from == to) return 0;
    // The sequence object moves first, then the list entry. A null `to` means the end or the
    // front, as in InsertTrack.
    m_sequence->MoveObject(from->GetSequenceObject(), to ? to->GetSequenceObject() : nullptr, after ? 1 : 0);
    auto track = std::move(m_tracks[static_cast<size_t>(i)]);
    m_tracks.erase(m_tracks.begin() + i);
    // The target index is looked up after the erase because removing `from` shifts later tracks.
    // Example: A B C D, move A after C: after the erase B C D, C is at 1, A goes to 2, giving B C
    // A D.
    int at = GetTrackIndex(to);
    at = at < 0 ? (after ? GetTrackCount() : 0) : at + (after ? 1 : 0);
    m_tracks.insert(m_tracks.begin() + at, std::move(track));
    return 1;
}

std::unique_ptr<CEditTrack> CPianoRoll::RemoveTrack(TrackPos pos, bool destroy)
{
    const int index = GetTrackIndex(pos);
    if (index < 0) return nullptr;
    CSequenceObject* object = pos->GetSequenceObject();
    auto track = std::move(m_tracks[static_cast<size_t>(index)]);
    m_tracks.erase(m_tracks.begin() + index);
    if (m_current == pos) m_current = nullptr;
    m_hit = PianoRollHit{};
    // The object is removed only if the sequence still holds it. With destroy set, the returned
    // null lets the track be deleted here. Otherwise the caller receives the track.
    if (m_sequence && m_sequence->FindObject(object)) m_sequence->RemoveObjectAt(object, destroy ? 1 : 0);
    if (destroy) return nullptr;
    return track;
}

void CPianoRoll::ClearModified()
{
    for (auto& track : m_tracks) {
        if (CUndoManager* undo = track->GetUndoManager()) undo->MarkAllModified();
    }
    if (m_sequence) m_sequence->ClearAllModified();
}

// ---- view state

void CPianoRoll::SetRects(const QRect& roll, const QRect& keyboard)
{
    m_roll = roll;
    m_keyboard = keyboard;
    m_hit = PianoRollHit{};
}

QRect CPianoRoll::GetPaneRect() const
{
    return QRect(m_keyboard.topLeft(), m_roll.bottomRight());
}

QPoint CPianoRoll::GetScrollPositionFor(POSITION item) const
{
    // Without an item, the view aims at the song's top clock and note 60.
    uint32_t clock = m_ruler ? m_ruler->GetSongTopClock() : 0;
    int note = 60;
    if (item) {
        clock = item->GetClock();
        note = static_cast<int>(item->GetNoteNumber());
    }
    const int x = m_ruler ? m_ruler->ClockToScreen(static_cast<int32_t>(clock)) : 0;
    // Centres the note's row vertically, with scroll never below 0. Example: keyHeight 10, note
    // 60, roll 200 high gives 67·10 − 100 = 570.
    const int y = std::max(0, (127 - note) * m_keyHeight - m_roll.height() / 2);
    return {x, y};
}

void CPianoRoll::SetViewMask(uint32_t mask)
{
    m_viewMask = mask;
    m_hit = PianoRollHit{};
    InvalidateAll(true);
}

void CPianoRoll::SetShowOtherTracks(bool show)
{
    m_showOtherTracks = show;
    InvalidateAll(true);
}

void CPianoRoll::SetShowVerticalGrid(bool show, bool redraw)
{
    m_showVertGrid = show;
    if (redraw) InvalidateAll(true);
}

int CPianoRoll::SetTool(int tool)
{
    // Tools outside kArrow..kEraser are refused with 0, and the current tool is kept.
    if (tool < kArrow || tool > kEraser) return 0;
    m_tool = tool;
    return 1;
}

// ---- coordinates

int CPianoRoll::RowTop(int note) const
{
    // Note 127 is the top row. Example: keyHeight 10, scrollY 0, roll top 20 puts note 127 at 21
    // and note 126 at 31.
    return (127 - note) * m_keyHeight - m_scrollY + m_roll.y() + 1;
}

int CPianoRoll::NoteAtY(int y) const
{
    // The exact inverse of RowTop: every pixel of a row maps back to its note.
    return 127 - FloorDiv(y - m_roll.y() - 1 + m_scrollY, m_keyHeight);
}

int CPianoRoll::ClockToX(uint32_t clock) const
{
    return m_ruler ? m_ruler->ClockToWindowX(clock) : 0;
}

uint32_t CPianoRoll::XToClock(int x, bool snap) const
{
    if (!m_ruler) return 0;
    // Clocks left of the song start are clamped to 0.
    return static_cast<uint32_t>(std::max(0, m_ruler->ScreenToClock(m_ruler->ContentX(x), nullptr, snap)));
}

QPoint CPianoRoll::SnapPoint(QPoint point, bool middle) const
{
    // x is snapped in the ruler's content coordinates and then converted back to window x. y goes
    // to the top of the clamped note's row, or to its middle when middle is set.
    const int x = m_ruler ? m_ruler->WindowX(m_ruler->SnapScreenPosition(m_ruler->ContentX(point.x()))) : point.x();
    const int note = std::clamp(NoteAtY(point.y()), 0, 127);
    return {x, RowTop(note) + (middle ? m_keyHeight / 2 : 0)};
}

std::string CPianoRoll::NoteName(int note)
{
    static const char* const kNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    if (note < 0 || note > 127) return {};
    // Octaves are numbered so that note 60 is "C3" (60 / 12 − 2 = 3). Notes outside 0..127 give an
    // empty string.
    return std::string(kNames[note % 12]) + std::to_string(note / 12 - 2);
}

// ---- rectangles

QRect CPianoRoll::ItemRect(const CEditItem* item) const
{
    const uint32_t clock = item->GetClock();
    const int x0 = ClockToX(clock);
    // Every item is at least kMinItemWidth pixels wide, so very short items stay visible and
    // hittable. Notes are keyHeight − 2 tall.
    const int x1 = std::max(ClockToX(clock + item->GetLength()), x0 + kMinItemWidth);
    const int y0 = RowTop(static_cast<int>(item->GetNoteNumber()));
    if (item->GetType() == kItemNote) return QRect(x0, y0, x1 - x0, m_keyHeight - 2);
    const CIconObject* icon = static_cast<const CEditIconItem*>(item)->GetIconObject();
    // Dynamics marks, and icon items without an object, get a fixed 20-pixel box whatever their
    // length. Other icons span their length.
    if (!icon || icon->GetArticulation() == kDynamicsMark) return QRect(x0, y0, kIconBox, kBandHeight);
    return QRect(x0, y0, x1 - x0, kBandHeight);
}

CPianoRoll::NoteLayout CPianoRoll::LayoutNote(const QRect& note) const
{
    NoteLayout l;
    l.note = note;
    // The lyric band sits 13 pixels above the note and is 14 high, so it overlaps the note's top
    // pixel.
    l.lyricBand = QRect(note.left(), note.top() - 13, note.width(), 14);
    // The optional bands stack downward from the note's middle in the order phoneme, head icon,
    // vibrato. A band whose view bit is off stays a null rect and takes no space. Example: top
    // 100, height 8 gives phonemes at 104, icons at 120 and vibrato at 134.
    int y = note.top() + note.height() / 2;  // the middle of the note
    if (m_viewMask & kViewPhonemes) {
        l.phonemeBand = QRect(note.left(), y, note.width(), kPhonemeBandHeight);
        y += kPhonemeBandHeight;
    }
    if (m_viewMask & kViewHeadIcons) {
        l.iconBand = QRect(note.left(), y, note.width(), kBandHeight);
        y += kBandHeight;
    }
    if (m_viewMask & kViewVibratos) l.vibratoBand = QRect(note.left(), y, note.width(), kBandHeight);
    return l;
}

QRect CPianoRoll::HeadIconRect(const NoteLayout& l) const
{
    return l.iconBand.isNull() ? QRect() : QRect(l.iconBand.left(), l.iconBand.top(), kIconBox, kBandHeight);
}

QRect CPianoRoll::TailIconRect(const NoteLayout& l) const
{
    if (l.iconBand.isNull()) return QRect();
    // The tail icon takes the last 20 pixels of the icon band.
    return QRect(l.iconBand.left() + l.iconBand.width() - kIconBox, l.iconBand.top(), kIconBox, kBandHeight);
}

QRect CPianoRoll::VibratoRect(const CEditNoteItem* note, const NoteLayout& l) const
{
    const CEditVibratoIcon* vibrato = note->GetVibratoIcon();
    if (!vibrato || l.vibratoBand.isNull()) return QRect();
    const uint32_t clock = note->GetClock();
    // A negative delay counts as 0.
    const int32_t delay = std::max(0, note->GetVibratoDelay());
    const uint32_t length = vibrato->GetIconObject() ? vibrato->GetIconObject()->GetLength() : 0;
    // The vibrato starts at the note's left plus the delay converted to pixels. Its width is at
    // least kMinItemWidth.
    const int left = l.note.left() + (ClockToX(clock + static_cast<uint32_t>(delay)) - ClockToX(clock));
    const int width = std::max(kMinItemWidth, ClockToX(clock + static_cast<uint32_t>(delay) + length) -
                                                  ClockToX(clock + static_cast<uint32_t>(delay)));
    const int noteRight = l.note.left() + l.note.width();
    // When the forced minimum width would stick out past the note's right end, the box is pulled
    // back inside the note.
    if (width == kMinItemWidth && left + kMinItemWidth > noteRight) {
        return QRect(noteRight - kMinItemWidth, l.vibratoBand.top(), kMinItemWidth, kBandHeight);
    }
    return QRect(left, l.vibratoBand.top(), width, kBandHeight);
}

QRect CPianoRoll::LyricLabelRect(const CEditNoteItem* note, const NoteLayout& l, int element, bool measure)
{
    CEditLyric* lyric = note->GetLyric();
    if (!lyric || element < 0 || element >= lyric->GetElementCount()) return QRect();
    CEditLyric::Size size = lyric->GetLyricLabelSize(element);
    // Label sizes are cached in the lyric. Measuring with the 9-point font happens only when
    // measure is set and no width is cached, which is why this method is not const.
    if (size.cx == 0 && measure) {
        const QFontMetrics metrics(m_font9);
        const QString text = QString::fromStdString(lyric->GetLyricString(element));
        size = {metrics.horizontalAdvance(text), metrics.height()};
        lyric->SetLyricLabelSize(element, size.cx, size.cy);
    }
    const uint32_t clock = note->GetClock();
    const uint32_t offset = lyric->GetElementOffset(element);
    // An element's label starts at its clock offset from the note's start, converted to pixels.
    const int x = l.lyricBand.left() + (offset ? ClockToX(clock + offset) - ClockToX(clock) : 0);
    // The width is at least the height, so short labels stay clickable.
    return QRect(x, l.lyricBand.top(), std::max(size.cx, size.cy), l.lyricBand.height());
}

QRect CPianoRoll::PhonemeLabelRect(CEditNoteItem* note, const NoteLayout& l, int element)
{
    CEditLyric* lyric = note->GetLyric();
    if (!lyric || l.phonemeBand.isNull() || element < 0 || element >= lyric->GetElementCount()) return QRect();
    CEditLyric::Size size = lyric->GetPhonemeLabelSize(element);
    // Unlike lyric labels, phoneme labels are always measured when their size is not yet cached.
    // The width below adds 4 pixels of padding.
    if (size.cx == 0) {
        const QFontMetrics metrics(m_font9);
        const QString text = QString::fromStdString(lyric->GetPhonemeString(element));
        size = {metrics.horizontalAdvance(text), metrics.height()};
        lyric->SetPhonemeLabelSize(element, size.cx, size.cy);
    }
    const uint32_t clock = note->GetClock();
    const uint32_t offset = lyric->GetElementOffset(element);
    const int x = l.phonemeBand.left() + (offset ? ClockToX(clock + offset) - ClockToX(clock) : 0);
    return QRect(x, l.phonemeBand.top(), std::max(size.cx + 4, size.cy), l.phonemeBand.height());
}

QRect CPianoRoll::ItemArea(CEditItem* item)
{
    // The union of every part drawn for an item: its rectangle plus, for notes, the visible bands
    // and labels. InvalidateItems repaints exactly this area.
    QRect area = ItemRect(item);
    if (item->GetType() != kItemNote) return area;
    auto* note = static_cast<CEditNoteItem*>(item);
    const NoteLayout l = LayoutNote(area);
    if (m_viewMask & kViewLyrics) {
        if (CEditLyric* lyric = note->GetLyric()) {
            for (int i = 0; i < lyric->GetElementCount(); ++i) area |= LyricLabelRect(note, l, i);
        }
        area |= l.lyricBand;
    }
    if (!l.phonemeBand.isNull()) {
        area |= l.phonemeBand;
        if (CEditLyric* lyric = note->GetLyric()) {
            for (int i = 0; i < lyric->GetElementCount(); ++i) area |= PhonemeLabelRect(note, l, i);
        }
    }
    if (!l.iconBand.isNull()) area |= l.iconBand | HeadIconRect(l);
    if (!l.vibratoBand.isNull()) area |= l.vibratoBand | VibratoRect(note, l);
    return area;
}

QRect CPianoRoll::TargetRect(uint16_t part, int element, POSITION pos)
{
    if (!pos) return QRect();
    // Notes and icon items use their own rectangle. The other parts exist only on notes.
    if (part == kPartIconItem || part == kPartNote) return part == kPartNote ? ItemRect(pos) : ItemRect(pos);
    if (pos->GetType() != kItemNote) return QRect();
    auto* note = static_cast<CEditNoteItem*>(pos);
    const NoteLayout l = LayoutNote(ItemRect(pos));
    switch (part) {
    // The lyric rectangle is widened by one pixel on the right.
    case kPartLyric: return LyricLabelRect(note, l, element).adjusted(0, 0, 1, 0);
    case kPartPhoneme: return PhonemeLabelRect(note, l, element);
    case kPartHead: return HeadIconRect(l);
    case kPartTail: return TailIconRect(l);
    case kPartVibrato: return VibratoRect(note, l);
    default: return QRect();
    }
}

// ---- visible items

uint32_t CPianoRoll::LongestItem(CEditTrack& track) const
{
    uint32_t longest = 0;
    // Scans every note and icon, so the cost grows with the track's length.
    POSITION pos = track.GetFirstItemPosition(kItemNote | kItemIcon);
    while (CEditItem* item = track.GetNextItem(pos, kItemNote | kItemIcon)) longest = std::max(longest, item->GetLength());
    return longest;
}

POSITION CPianoRoll::FirstVisible(CEditTrack& track, uint32_t leftClock, uint32_t mask) const
{
    // Every item that overlaps the view is visited: the scan starts at the left edge less the
    // track's longest item, so that a long note starting far left of the view is drawn too.
    const uint32_t longest = LongestItem(track);
    // Example: view left at 1920 with a longest item of 480 starts the scan at 1440. A longest
    // item beyond the left clock starts at 0 instead of wrapping.
    const uint32_t from = leftClock > longest ? leftClock - longest : 0;
    POSITION pos = track.GetFirstItemPosition(mask);
    while (pos) {
        POSITION here = pos;
        CEditItem* item = track.GetNextItem(pos, mask);
        // Returns the position from before the item was read, so the next GetNextItem yields this
        // first candidate.
        if (item->GetClock() >= from) return here;
    }
    return nullptr;
}

// ---- hit testing

uint32_t CPianoRoll::HitTest(QPoint point, PianoRollHit& hit)
{
    // Any earlier result is cleared first. Outside both the keyboard and the roll the result is 0.
    hit = PianoRollHit{};
    hit.x = point.x();
    hit.y = point.y();
    if (m_keyboard.contains(point)) {
        hit.flags = kHitKeyboard;
        const int note = NoteAtY(point.y());
        // Over the keyboard, element is the note number, or -1 outside 0..127.
        hit.element = static_cast<int16_t>(note >= 0 && note <= 127 ? note : -1);
        return hit.flags;
    }
    if (!m_roll.contains(point)) return 0;
    hit.flags = kHitRoll;
    const int note = NoteAtY(point.y());
    // Without a current track, or outside the note range, the result is only kHitRoll.
    if (!m_current || note < 0 || note > 127) return hit.flags;
    CEditTrack& track = *m_current;
    const uint32_t rightClock = XToClock(RollRight());
    // Icon items are tested only while dynamics are shown. The scan stops at the first item
    // starting at or past the roll's right edge.
    const uint32_t mask = (m_viewMask & kViewDynamics) ? (kItemNote | kItemIcon) : kItemNote;
    const int rollRight = RollRight();
    POSITION pos = track.GetFirstItemPosition(mask);
    while (pos) {
        POSITION here = pos;
        CEditItem* item = track.GetNextItem(pos, mask);
        if (item->GetClock() >= rightClock) break;
        const QRect rect = ItemRect(item);
        auto edges = [&](const QRect& r) {
            uint32_t f = 0;
            // The left edge is the first 3 pixels of a rectangle and the right edge its last 4.
            if (point.x() >= r.left() && point.x() <= r.left() + 2) f |= kHitLeftEdge;
            if (point.x() >= r.left() + r.width() - 4 && point.x() <= r.left() + r.width() - 1) f |= kHitRightEdge;
            return f;
        };
        auto found = [&](uint32_t flags, uint16_t part, int element, const QRect& r) {
            hit.flags |= flags;
            hit.part = part;
            hit.element = static_cast<int16_t>(element);
            hit.pos = here;
            hit.rect = r;
            return hit.flags;
        };
        // Icon items match on their rectangle only. Dynamics marks get no edge flags because they
        // have no length to stretch.
        if (item->GetType() != kItemNote) {
            if (!rect.contains(point)) continue;
            const CIconObject* icon = static_cast<CEditIconItem*>(item)->GetIconObject();
            const bool stretch = icon && icon->GetArticulation() != kDynamicsMark;
            return found(kHitIconItem | (stretch ? edges(rect) : 0), kPartIconItem, -1, rect);
        }
        auto* noteItem = static_cast<CEditNoteItem*>(item);
        const NoteLayout l = LayoutNote(rect);
        CEditLyric* lyric = noteItem->GetLyric();
        const int count = lyric ? lyric->GetElementCount() : 0;
        // For a note, the first match wins in this order: lyric label, note body, phoneme label,
        // head icon, tail icon, vibrato. Across items, the earlier item in the track wins.
        if ((m_viewMask & kViewLyrics) && count > 0) {
            QRect band = l.lyricBand;
            // The band is stretched to the roll's right so labels running past the note's end can
            // still be hit.
            band.setRight(rollRight);
            if (band.contains(point)) {
                for (int i = 0; i < count; ++i) {
                    const QRect label = LyricLabelRect(noteItem, l, i);
                    if (label.contains(point)) return found(kHitPart, kPartLyric, i, label);
                }
            }
        }
        if (rect.contains(point)) return found(kHitNote | edges(rect), kPartNote, -1, rect);
        if (!l.phonemeBand.isNull() && count > 0) {
            QRect band = l.phonemeBand;
            band.setRight(rollRight);
            if (band.contains(point)) {
                for (int i = 0; i < count; ++i) {
                    const QRect label = PhonemeLabelRect(noteItem, l, i);
                    if (label.contains(point)) return found(kHitPart, kPartPhoneme, i, label);
                }
            }
        }
        if (!l.iconBand.isNull()) {
            const QRect head = HeadIconRect(l);
            if (noteItem->GetNoteHeadIcon() && head.contains(point)) return found(kHitPart, kPartHead, -1, head);
            const QRect tail = TailIconRect(l);
            // The tail icon is tested only while tail icons are shown.
            if ((m_viewMask & kViewTailIcons) && noteItem->GetNoteTailIcon() && tail.contains(point)) {
                return found(kHitPart, kPartTail, -1, tail);
            }
        }
        const QRect vib = VibratoRect(noteItem, l);
        if (!vib.isNull() && vib.contains(point)) {
            uint32_t f = edges(vib);
            const int w4 = vib.width() / 4;
            const int x = point.x();
            const int right = vib.left() + vib.width();
            // The shift zones run from 3 pixels inside each end to a quarter of the width.
            // Example: width 40 gives left+3..left+10 and right−10..right−5.
            if ((x >= vib.left() + 3 && x <= vib.left() + w4) || (x >= right - w4 && x <= right - 5)) f |= kHitVibratoZone;
            return found(kHitPart | f, kPartVibrato, -1, vib);
        }
    }
    return hit.flags;
}

uint32_t CPianoRoll::HitTestAt(QPoint point)
{
    // The cached hit is reused while the point is unchanged. InvalidateAll moves the cached point
    // out of reach to force a new test.
    if (point.x() != m_hit.x || point.y() != m_hit.y) HitTest(point, m_hit);
    return m_hit.flags;
}

int CPianoRoll::GetCursorId() const
{
    const uint32_t f = m_hit.flags;
    if (!(f & kHitRoll)) return kCursorArrow;
    if (m_tool == kEraser) return kCursorEraser;
    const bool onItem = (f & (kHitNote | kHitIconItem | kHitPart)) != 0;
    if (!onItem) {
        // Over empty roll, only the pencil changes the cursor. It shows the pencil inside the song
        // and the forbidden cursor elsewhere.
        if (m_tool != kPencil) return kCursorArrow;
        const uint32_t clock = XToClock(m_hit.x);
        return m_ruler && m_ruler->IsClockInSongExclusive(clock) ? kCursorPencil : kCursorForbidden;
    }
    // On a vibrato, either edge resizes, the shift zones shift and the middle moves. On notes and
    // icon items, only the right edge resizes.
    if (m_hit.part == kPartVibrato) {
        if (f & (kHitLeftEdge | kHitRightEdge)) return kCursorResize;
        if (f & kHitVibratoZone) return kCursorVibratoShift;
        return kCursorMove;
    }
    if ((f & (kHitNote | kHitIconItem)) && (f & kHitRightEdge)) return kCursorResize;
    return kCursorMove;
}

QCursor CPianoRoll::GetCursor() const
{
    return RollCursor(GetCursorId());
}

std::optional<QCursor> CPianoRoll::TrackPoint(QPoint point)
{
    HitTestAt(point);
    // Points outside the roll and the keyboard give no cursor and no readout update.
    if (!(m_hit.flags & (kHitRoll | kHitKeyboard))) return std::nullopt;
    OnMouseMove(0, point);
    return GetCursor();
}

void CPianoRoll::OnMouseMove(int /*flags*/, QPoint point)
{
    HitTestAt(point);
    if (!m_owner || !(m_hit.flags & kHitRoll)) return;
    const int note = NoteAtY(point.y());
    if (note < 0 || note > 127) return;
    const int32_t content = m_ruler ? m_ruler->ContentX(point.x()) : 0;
    // Left of the content the position readout shows clock 0.
    m_owner->ShowPosition(IPianoRollOwner::kSourcePianoRoll, content < 0 ? 0 : static_cast<int32_t>(XToClock(point.x())));
    m_owner->ShowReadout(IPianoRollOwner::kSourcePianoRoll, note);
}

// ---- invalidation

void CPianoRoll::Invalidate(const QRect& rect, bool /*erase*/)
{
    if (!m_owner || rect.isEmpty()) return;
    // The erase flag is not used. UpdateNow repaints at once rather than waiting for the event
    // loop.
    m_owner->InvalidateRect(rect);
    m_owner->UpdateNow();
}

void CPianoRoll::InvalidateAll(bool erase)
{
    // Puts the cached hit point out of reach so the next HitTestAt tests again.
    m_hit.x = 0x7FFFFFFF;
    m_hit.y = 0x7FFFFFFF;
    Invalidate(m_roll.adjusted(0, -1, 0, 0), erase);
}

void CPianoRoll::InvalidateItems()
{
    if (!m_current || !m_owner) return;
    // The clip reaches 16 pixels beyond each side of the roll, so parts of visible items up to
    // that far outside are repainted too.
    const QRect clip = m_roll.adjusted(-16, 0, 16, 0);
    const uint32_t left = XToClock(m_roll.left());
    const uint32_t right = XToClock(RollRight());
    const uint32_t mask = (m_viewMask & kViewDynamics) ? (kItemNote | kItemIcon) : kItemNote;
    POSITION pos = FirstVisible(*m_current, left, mask);
    while (CEditItem* item = m_current->GetNextItem(pos, mask)) {
        if (item->GetClock() >= right) break;
        const QRect r = ItemArea(item) & clip;
        if (!r.isEmpty()) m_owner->InvalidateRect(r);
    }
    m_owner->UpdateNow();
}

void CPianoRoll::ReleaseBackground()
{
    for (QImage& pattern : m_patterns) pattern = QImage();
    m_patternsBuilt = false;
}

void CPianoRoll::Beep() const
{
    cx::MessageBeep(cx::MB_ICONASTERISK);
}

IInputSource* CPianoRoll::Input()
{
    return m_owner ? m_owner->DragInput() : nullptr;
}

bool CPianoRoll::HasTimeSelection() const
{
    // A range counts only when both its start and end are nonzero.
    return m_ruler && m_ruler->GetRangeStart() != 0 && m_ruler->GetRangeEnd() != 0;
}

void CPianoRoll::ClearTimeSelection()
{
    if (m_owner) m_owner->ClearTimeSelection();
}

void CPianoRoll::AutoVibratoFit(uint32_t L, uint32_t ratio, uint32_t& length, uint32_t& delay)
{
    // The ratio packs a denominator in its high 16 bits and a numerator in its low 16.
    const uint64_t den = ratio >> 16;
    // The ratio is kept within 0..1: above 1 it would make the vibrato longer than the note,
    // with a negative delay.
    const uint64_t num = den == 0 ? 0 : std::min<uint64_t>(ratio & 0xFFFF, den);
    // Example: L 480 with denominator 4 and numerator 3 gives length 360 and delay 120. The
    // product is taken in 64 bits, so it cannot overflow.
    length = den == 0 ? 0 : static_cast<uint32_t>(L * num / den);
    // A zero denominator or numerator yields length 0, which becomes the full note.
    if (length == 0) length = L;
    delay = den == 0 ? L : static_cast<uint32_t>(L * (den - num) / den);
    // A delay equal to the whole note becomes 0, so in those cases the vibrato covers the note
    // from its start.
    if (delay == L) delay = 0;
}
