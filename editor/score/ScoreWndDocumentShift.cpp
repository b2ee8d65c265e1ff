// What opening and importing do to a song after reading it: the automatic vibrato of a plain
// MIDI file's notes, the shift by the pre-measures (and the user's offset), the re-alignment of
// imported tracks to this song's pre-measures, the removal of everything after the last song
// measure, and the conversion of an old file's lead-in into the configured pre-measures.
#include <algorithm>
#include <climits>
#include <memory>

#include "editor/model/EditTrack.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/Sequence.h"

namespace {

// Always returns at least one entry, which SignatureAt relies on when it reads map.front(). An
// absent or empty master map becomes one entry at measure 0 with the master's initial signature,
// or with {4, 2} when there is no master at all.
std::vector<tagTimeSignatureMap> SignatureMap(CMasterTrack* master)
{
    std::vector<tagTimeSignatureMap> map;
    if (master) master->GetTimeSignatureMap(map);
    if (map.empty()) map.push_back({0, master ? master->GetInitialTimeSig() : tagTimeSignature{4, 2}});
    return map;
}

// The clock at which an absolute measure (from clock 0) starts.
uint32_t MeasureClock(const std::vector<tagTimeSignatureMap>& map, int measure)
{
    // A negative measure is clamped to 0, so it gives the clock of the first measure, never a
    // position before the song.
    return CGridManager::SongPositionToClock(map, std::max(0, measure), 0, 0);
}

// The time signature in force at a clock.
tagTimeSignature SignatureAt(const std::vector<tagTimeSignatureMap>& map, uint32_t clock)
{
    // Walks the entries in order and adds up each entry's start clock from the measure gap to the
    // previous entry times that entry's measure length. It stops at the first entry that starts
    // after the clock. With entries at measures 0 and 2 and a first measure 1920 clocks long, the
    // second entry starts at 3840: clock 3840 gets its signature and clock 3839 the first one.
    tagTimeSignature inForce = map.front().timeSignature;
    int64_t start = 0;
    for (size_t i = 0; i < map.size(); ++i) {
        if (i > 0) {
            start += int64_t{map[i].measure - map[i - 1].measure} * CSequenceObject::MeasureLength(map[i - 1].timeSignature);
        }
        if (start > clock) break;
        inForce = map[i].timeSignature;
    }
    return inForce;
}

// Notes, dynamics icons and the singers after clock 0 marked to move, the rest unmarked.
void MarkMovable(CEditTrack& track)
{
    // The move and delete marks of every item are cleared first, so only the items marked in the
    // loop below are moved.
    track.ModifyItemFlags(0, 0, kFlagMove | kFlagDelete, kItemAll);
    for (POSITION pos = track.GetFirstItemPosition(kItemAll); pos;) {
        CEditItem* item = track.GetNextItem(pos, kItemAll);
        // A singer at clock 0 stays unmarked and so stays at the song start; every other item
        // moves, singers after clock 0 included.
        if (item->GetType() != kItemSinger || item->GetClock() > 0) item->ModifyFlags(kFlagMove, 0);
    }
}

// Moves a track's items and break points by the same signed offset. Items are marked, moved, then
// unmarked, so no move mark outlives the call. A shift beyond the 32-bit range is clamped:
// 3,000,000,000 becomes INT32_MAX.
void MoveTrackBy(CEditTrack& track, int64_t shift)
{
    if (shift == 0) return;
    const int32_t offset = static_cast<int32_t>(std::clamp<int64_t>(shift, INT32_MIN, INT32_MAX));
    MarkMovable(track);
    track.MoveMarkedItems(offset, 0, 0);
    track.ModifyItemFlags(0, 0, kFlagMove, kItemAll);
    track.ShiftBreakPoints(offset);
}

}  // namespace

// Calls f for the tracks from first (a negative first counts as 0) up to first + count, cut at the
// track count; a negative count means every track from first on. With 4 tracks, first 2 and count
// 3 visit tracks 2 and 3.
void CScoreWnd::ForEachTrackIn(int first, int count, const std::function<void(CEditTrack&)>& f)
{
    const int end = count < 0 ? m_roll.GetTrackCount() : std::min(first + count, m_roll.GetTrackCount());
    for (int i = std::max(0, first); i < end; ++i) f(*m_roll.GetTrackAt(i));
}

void CScoreWnd::ApplyAutoVibrato(int first, int count)
{
    // The stored automatic vibrato settings are reloaded into m_autoVibrato before
    // AutomaticVibrato() is read.
    if (m_services.settings) m_autoVibrato = m_services.settings->GetAutoVibrato();
    const AutoVibratoSettings settings = AutomaticVibrato();
    CArdelDBManager* database = m_roll.GetIconDatabase();
    // Disabled vibrato, a missing icon database or no sequence leave every note as it is.
    if (!settings.enabled || !database || !m_sequence) return;
    const std::vector<tagTimeSignatureMap> map = SignatureMap(m_sequence->GetMasterTrack());
    ForEachTrackIn(first, count, [&](CEditTrack& track) {
        for (POSITION pos = track.GetFirstNotePosition(); pos;) {
            // The current note's position is kept because GetNextNote moves pos past it, and
            // SetVibratoIcon needs the note's own position.
            POSITION here = pos;
            CEditNoteItem* note = track.GetNextNote(pos);
            const tagTimeSignature sig = SignatureAt(map, note->GetClock());
            // The beat is 1920 shifted right by the signature's denominator field, with the shift
            // capped at 10. A denominator field of 2 gives 480, so with noteLengthBeats 2 a note
            // needs at least 960 clocks to get a vibrato.
            const uint32_t beat = 1920u >> std::min<uint32_t>(sig.denominator, 10);
            const uint32_t L = note->GetLength();
            if (L < settings.noteLengthBeats * beat) continue;
            std::unique_ptr<CIconObject> icon(database->CreateIconObject(settings.vibratoType));
            // Returning leaves the lambda for this track only. The track's remaining notes get no
            // vibrato and its length is not updated, while the next track is still processed.
            if (!icon) return;
            database->LoadIconParameter(icon.get());
            uint32_t length = 0;
            uint32_t delay = 0;
            // The vibrato's length and delay are derived from the note length L and the configured
            // ratio.
            CPianoRoll::AutoVibratoFit(L, settings.lengthRatio, length, delay);
            track.SetVibratoIcon(here, std::move(icon), length, static_cast<int32_t>(delay));
        }
        track.UpdateLength();
    });
}

// Moves song content right by the pre-measures plus the given measures. For all tracks (count < 0)
// the shift is that many measures of the first signature, and the master events after clock 0 move
// too. For a range of tracks the shift is the clock of that measure through the signature map, and
// the master track is left alone. With 1 pre-measure, measures 0 and a first measure of 1920
// clocks, the shift is 1920.
void CScoreWnd::ShiftByMeasures(int measures, int first, int count)
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    const int pre = std::max(0, master->GetPreMeasure());
    const std::vector<tagTimeSignatureMap> map = SignatureMap(master);
    int64_t shift = 0;
    if (count < 0) {
        shift = int64_t{pre + measures} * CSequenceObject::MeasureLength(map.front().timeSignature);
        if (shift != 0) {
            MasterEventList events = ReadMasterEvents(*master);
            for (MasterEvent& e : events) {
                // Events at clock 0 keep their place, so the song still opens with its initial
                // tempo and signature. The others are clamped to 0..kMaxClock after the shift.
                if (e.clock > 0) e.clock = static_cast<uint32_t>(std::clamp<int64_t>(e.clock + shift, 0, kMaxClock));
            }
            WriteMasterEvents(*master, events);
            m_ruler.Refresh(false);
        }
    } else {
        shift = MeasureClock(map, pre + measures);
    }
    ForEachTrackIn(first, count, [&](CEditTrack& track) { MoveTrackBy(track, shift); });
    UpdateSongExtent();
    update();
}

// sourcePreMeasure is a clock: the point where the imported tracks' own pre-measures ended. The
// tracks move by the difference to where this song's pre-measures end, and that difference can be
// negative. If this song ends them at 3840 and the source at 1920, the tracks move right by 1920.
void CScoreWnd::AlignImportedTracks(uint32_t sourcePreMeasure, int first, int count)
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    const uint32_t end = MeasureClock(SignatureMap(master), std::max(0, master->GetPreMeasure()));
    const int64_t shift = int64_t{end} - sourcePreMeasure;
    ForEachTrackIn(first, count, [&](CEditTrack& track) {
        // The source's own lead-in singers go; the one at clock 0 stays.
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        // Clearing the marks first keeps stale delete marks from taking other singers with them.
        bool any = false;
        for (POSITION pos = track.GetFirstSingerPosition(); pos;) {
            CEditSingerItem* singer = track.GetNextSinger(pos);
            if (singer->GetClock() > 0 && singer->GetClock() < sourcePreMeasure) {
                singer->ModifyFlags(kFlagDelete, 0);
                any = true;
            }
        }
        if (any) track.DeleteMarkedSingers(0);
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        MoveTrackBy(track, shift);
    });
    UpdateSongExtent();
    update();
}

// Removes every track item, break point and master event past the end of the last allowed song
// measure. That measure is counted after the pre-measures.
void CScoreWnd::TrimAfterLastMeasure()
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    const uint32_t limit =
        MeasureClock(SignatureMap(master), std::max(0, master->GetPreMeasure()) + kLastSongMeasure);
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        CEditTrack& track = *m_roll.GetTrackAt(i);
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        bool events = false;
        bool singers = false;
        for (POSITION pos = track.GetFirstItemPosition(kItemAll); pos;) {
            CEditItem* item = track.GetNextItem(pos, kItemAll);
            // The end is summed in 64 bits, so an item near the top of the clock range cannot
            // wrap. An item ending exactly at the limit is kept: with limit 1000, clock 900 and
            // length 100 stays, while length 101 goes.
            if (uint64_t{item->GetClock()} + item->GetLength() <= limit) continue;
            item->ModifyFlags(kFlagDelete, 0);
            (item->GetType() == kItemSinger ? singers : events) = true;
        }
        if (events) track.DeleteMarkedEvents(0);
        if (singers) track.DeleteMarkedSingers(0);
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        track.RemoveBreakPoints(static_cast<int32_t>(std::min<uint32_t>(limit, INT32_MAX)), 0);
    }
    MasterEventList events = ReadMasterEvents(*master);
    const size_t before = events.size();
    // A master event exactly at the limit stays. The list is written back only when something was
    // removed.
    std::erase_if(events, [limit](const MasterEvent& e) { return e.clock > limit; });
    if (events.size() != before) WriteMasterEvents(*master, events);
    m_ruler.Refresh(false);
    UpdateSongExtent();
    UpdateScrollBars();
    update();
}

// Measures an old file's lead-in as the whole measures before its earliest content. It then moves
// the song so the lead-in becomes the configured pre-measure count, and clears what is left inside
// the new pre-measures except each track's singer at clock 0.
void CScoreWnd::ConvertOldFormat()
{
    CMasterTrack* master = m_sequence ? m_sequence->GetMasterTrack() : nullptr;
    if (!master) return;
    // The earliest note or icon and the earliest curve point after the start value.
    bool anyItem = false;
    uint32_t firstClock = UINT32_MAX;
    ForEachTrackIn(0, -1, [&](CEditTrack& track) {
        for (POSITION pos = track.GetFirstItemPosition(kItemNote | kItemIcon); pos;) {
            // Only the first item each track yields is looked at, and only the first break point
            // after clock 0 in each list; the overall minimum is kept.
            firstClock = std::min(firstClock, track.GetNextItem(pos, kItemNote | kItemIcon)->GetClock());
            anyItem = true;
            break;
        }
        for (int id = 1; id <= CEditTrack::kLists; ++id) {
            const CBreakPointList* list = track.GetBreakPointList(id, 0);
            if (!list) continue;
            for (const tagBreakPoint& p : *list) {
                if (p.clock == 0) continue;
                firstClock = std::min(firstClock, p.clock);
                break;
            }
        }
    });
    // Without any note or icon, the lead-in is measured from clock 0, whatever the break points
    // say.
    if (!anyItem) firstClock = 0;
    const std::vector<tagTimeSignatureMap> map = SignatureMap(master);
    // Counts the measures that start at or before the earliest clock, up to 100000. With
    // 1920-clock measures and content at 4000, measure 1 starts at 1920, measure 2 at 3840 and
    // measure 3 at 5760, so the lead-in is 2. It is never less than 1.
    int leadIn = 0;
    while (leadIn < 100000 && MeasureClock(map, leadIn + 1) <= firstClock) ++leadIn;
    leadIn = std::max(leadIn, 1);

    const int pre = m_services.settings ? m_services.settings->GetPreMeasure() : m_ruler.GetPreMeasures();
    // The content moves from the old lead-in to the new count first; only then do the master track
    // and the ruler take the new count.
    ChangePreMeasure(pre, leadIn);
    master->SetPreMeasure(pre);
    m_ruler.SetPreMeasures(pre);
    m_ruler.Refresh(false);
    // The map is read again because ChangePreMeasure rewrote the master events.
    const uint32_t end = MeasureClock(SignatureMap(master), pre);
    ForEachTrackIn(0, -1, [&](CEditTrack& track) {
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        bool events = false;
        bool singers = false;
        for (POSITION pos = track.GetFirstItemPosition(kItemAll); pos;) {
            CEditItem* item = track.GetNextItem(pos, kItemAll);
            if (item->GetType() == kItemSinger) {
                // Singers inside the new pre-measures go, except the one at clock 0. Other items
                // go when they end before the song top, so an item that reaches the top or crosses
                // it stays.
                if (item->GetClock() > 0 && item->GetClock() < end) {
                    item->ModifyFlags(kFlagDelete, 0);
                    singers = true;
                }
            } else if (uint64_t{item->GetClock()} + item->GetLength() < end) {
                item->ModifyFlags(kFlagDelete, 0);
                events = true;
            }
        }
        if (events) track.DeleteMarkedEvents(0);
        if (singers) track.DeleteMarkedSingers(0);
        track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
        track.RemoveBreakPoints(0, static_cast<int32_t>(std::min<uint32_t>(end, INT32_MAX)));
        track.SelectAll(0);
    });
    UpdateSongExtent();
    UpdateScrollBars();
    RefreshAllPanes();
    InvalidateTrackWaves(-1);
}
