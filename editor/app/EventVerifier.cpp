/*
 * Checks an edit track's events before output. Init takes the settings and the master track's time
 * and time-signature maps, and derives the song start and a limit 999 measures later. Verify
 * resets the error record and then runs the range, note, dynamics and database checks chosen by a
 * bit mask, stopping at the first failure. Fail records the code, clock, item position and
 * controller list, and GetErrorText turns a code into text. CheckRange may raise the pre-send time
 * after asking the user, and marks this in m_presendAdjusted.
 */
#include "editor/app/EventVerifier.h"

#include <algorithm>
#include <string>

#include "editor/model/EditTrack.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SequenceObject.h"

// A null database means the global theQPL.
CEventVerifier::CEventVerifier(CArdelDBManager* database) : m_database(database ? database : &theQPL) {}

CEventVerifier::~CEventVerifier() = default;

int CEventVerifier::Init(void* owner, CMasterTrack* master, const tagSystemSettings& system,
                         const tagMidiStreamSettings& midi)
{
    m_owner = owner;
    m_master = master;
    m_system = system;
    m_midi = midi;
    // The maps are cleared so that a null master track leaves them empty instead of stale.
    m_timeMap.clear();
    m_signatureMap.clear();
    if (master) {
        master->GetSequenceTimeMap(m_timeMap);
        master->GetTimeSignatureMap(m_signatureMap);
    }
    // A negative pre-measure count is treated as 0.
    const int pre = std::max(0, m_system.preMeasure);
    m_songStart = CGridManager::SongPositionToClock(m_signatureMap, pre, 0, 0);
    // The limit is the clock 999 measures after the song start. Events ending beyond it fail with
    // codes 11 to 13.
    m_limit = CGridManager::SongPositionToClock(m_signatureMap, pre + 999, 0, 0);
    m_presendAdjusted = false;
    return 1;
}

// Codes 1 to 13 are the values Fail records; any other code gives the unknown text.
const char* CEventVerifier::GetErrorText(int code)
{
    switch (code) {
    case 1: return "Empty Sequence !";
    case 2: return "Note Overlapped !";
    case 3: return "Dynamics Overlapped !";
    case 4: return "Found Event in Message Delay Zone !";
    case 5: return "Found Event in Pre-Measure Zone !";
    case 6: return "Too Long Note Duration !";
    case 7: return "No Attack Icon in DB !";
    case 8: return "No Vibrato Icon in DB !";
    case 9: return "No Dynamics Icon in DB !";
    case 10: return "No Singer Icon in DB !";
    case 11: return "Found Event after 1000 measure !";
    case 12: return "Found Singer after 1000 measure !";
    case 13: return "Found Controller after 1000 measure !";
    default: return "Unknown Error !";
    }
}

uint32_t CEventVerifier::TimeOf(uint32_t clock)
{
    // m_hint carries the search position from one lookup to the next, and Verify resets it to 0.
    return CMasterTrack::SearchTimePosition(clock, m_timeMap, m_hint);
}

int CEventVerifier::Fail(int code, uint32_t clock, POSITION item, int list)
{
    m_errorCode = code;
    m_errorClock = clock;
    m_errorItem = item;
    m_errorList = list;
    return code;
}

// Each call starts from an empty error record, so a passing track leaves code 0 and no stale
// position.
int CEventVerifier::Verify(CEditTrack* track, int mask)
{
    m_errorCode = 0;
    m_errorClock = 0;
    m_errorItem = nullptr;
    m_errorList = 0;
    m_hint = 0;
    if (!track) {
        return Fail(1, 0, nullptr);
    }
    if (mask & (kCheckRange1 | kCheckRange2)) {
        if (const int e = CheckRange(track, mask)) {
            return e;
        }
    }
    // Range1 alone also makes a track with no notes fail with code 1.
    if (mask & (kCheckRange1 | kCheckOverlap | kCheckDuration)) {
        if (const int e = CheckNotes(track, mask)) {
            return e;
        }
    }
    if (mask & kCheckDynamicsOverlap) {
        if (const int e = CheckDynamics(track)) {
            return e;
        }
    }
    if (mask & kCheckDatabase) {
        if (const int e = CheckDatabase(track)) {
            return e;
        }
    }
    return 0;
}

int CEventVerifier::CheckRange(CEditTrack* track, int /*mask*/)
{
    POSITION pos = track->GetFirstItemPosition(kItemAll);
    POSITION firstPos = nullptr;
    CEditItem* first = nullptr;
    // Singer items before the song start are skipped, so the first item found is the first one
    // that has to lie inside the song.
    while (pos) {
        POSITION here = pos;
        CEditItem* item = track->GetNextItem(pos, kItemAll);
        if (item->GetType() == kItemSinger && item->GetClock() < m_songStart) {
            continue;
        }
        first = item;
        firstPos = here;
        break;
    }
    // A track that holds nothing but early singers counts as empty.
    if (!first) {
        return Fail(1, 0, nullptr);
    }
    if (first->GetClock() < m_songStart) {
        return Fail(5, first->GetClock(), firstPos);
    }
    if (first->GetType() != kItemSinger) {
        const uint32_t t = TimeOf(first->GetClock());
        // A negative pre-send counts as 0 and never fails. With presend 1000, a first event at
        // time 700 asks the user; answering yes sets presend to 700, and answering no fails with
        // code 4. A first event at time 300 fails without asking.
        if (t < static_cast<uint32_t>(std::max(0, m_midi.presend))) {
            bool adjusted = false;
            if (t >= 500) {
                const std::string text = std::string(GetErrorText(4)) + "\n\nAdjust Pre-send time ?";
                if (cx::MessageBox(text, "Event Verification", cx::MB_YESNO | cx::MB_ICONQUESTION) == cx::IDYES) {
                    m_midi.presend = static_cast<int32_t>(t);
                    m_presendAdjusted = true;
                    adjusted = true;
                }
            }
            if (!adjusted) {
                return Fail(4, first->GetClock(), firstPos);
            }
        }
    }
    // Not only the last item by start: an earlier, longer note may reach further.
    POSITION furthestPos = nullptr;
    CEditItem* furthest = nullptr;
    uint64_t furthestEnd = 0;
    for (POSITION p = track->GetFirstItemPosition(kItemAll); p;) {
        POSITION here = p;
        CEditItem* item = track->GetNextItem(p, kItemAll);
        // The end is computed in 64 bits so that clock plus length cannot wrap. Because of >=, the
        // later item in the list wins a tie.
        const uint64_t end = uint64_t{item->GetClock()} + item->GetLength();
        if (!furthest || end >= furthestEnd) {
            furthest = item;
            furthestPos = here;
            furthestEnd = end;
        }
    }
    if (furthest && furthestEnd > m_limit) {
        return Fail(furthest->GetType() == kItemSinger ? 12 : 11, furthest->GetClock(), furthestPos);
    }
    // Controller lists 1 to 22 with index 0 are checked, and only the last point of each list. The
    // error records the list id instead of an item position.
    for (int id = 1; id <= 22; ++id) {
        const CBreakPointList* list = track->GetBreakPointList(id, 0);
        if (list && !list->empty() && list->back().clock > m_limit) {
            return Fail(13, list->back().clock, nullptr, id);
        }
    }
    return 0;
}

int CEventVerifier::CheckDuration(CEditTrack* track, CEditNoteItem* note, uint32_t& at)
{
    const uint32_t clock = note->GetClock();
    const uint32_t length = note->GetLength();
    const uint32_t start = TimeOf(clock);
    const uint32_t end = TimeOf(clock + length);
    // Notes whose whole span is short enough pass without a lyric lookup.
    if (end <= start || end - start <= kLongestSegmentMs) {
        return 0;
    }
    const CLyricObject* lyric = track->GetSequenceObject()->LookupLyricObject(note->GetLyricHandle());
    uint32_t segmentStart = clock;
    // Each lyric element takes its share of the length: length 1920 with rates 0.5 and 0.5 gives
    // segments [c, c+960] and [c+960, c+1920]. The first segment that is too long is reported at
    // its start clock. A note without a lyric object passes.
    for (int i = 0; lyric && i < lyric->GetElementCount(); ++i) {
        const uint32_t segmentEnd =
            segmentStart + static_cast<uint32_t>(static_cast<double>(length) * lyric->GetElementAt(i)->GetDeltaRate());
        const uint32_t a = TimeOf(segmentStart), b = TimeOf(segmentEnd);
        if (b > a && b - a > kLongestSegmentMs) {
            at = segmentStart;
            return 6;
        }
        segmentStart = segmentEnd;
    }
    return 0;
}

int CEventVerifier::CheckNotes(CEditTrack* track, int mask)
{
    POSITION pos = track->GetFirstNotePosition();
    if (!pos) {
        // A track without notes is an error only under kCheckRange1.
        return (mask & kCheckRange1) ? Fail(1, 0, nullptr) : 0;
    }
    CEditNoteItem* previous = nullptr;
    while (pos) {
        POSITION here = pos;
        CEditNoteItem* note = track->GetNextNote(pos);
        // Each note is compared only with the note just before it, using an end computed in 64
        // bits.
        if (previous && (mask & kCheckOverlap) &&
            note->GetClock() < uint64_t{previous->GetClock()} + previous->GetLength()) {
            return Fail(2, note->GetClock(), here);
        }
        uint32_t at = 0;
        if ((mask & kCheckDuration) && CheckDuration(track, note, at)) {
            return Fail(6, at, here);
        }
        previous = note;
    }
    return 0;
}

int CEventVerifier::CheckDynamics(CEditTrack* track)
{
    CEditItem* previous = nullptr;
    for (POSITION pos = track->GetFirstIconPosition(); pos;) {
        POSITION here = pos;
        CEditIconItem* icon = track->GetNextIcon(pos);
        // Each icon is compared with the icon just before it, by the same rule as notes.
        if (previous && icon->GetClock() < uint64_t{previous->GetClock()} + previous->GetLength()) {
            return Fail(3, icon->GetClock(), here);
        }
        previous = icon;
    }
    return 0;
}

int CEventVerifier::CheckDatabase(CEditTrack* track)
{
    CSequenceObject* sequence = track->GetSequenceObject();
    // A handle counts as known only if the sequence holds an icon object for it and the database
    // has an overview for that object's icon ID.
    auto known = [&](uint32_t handle) {
        const CIconObject* icon = sequence->LookupIconObject(handle);
        return icon && m_database->LookupIconOverview(icon->GetIconID(), nullptr) != 0;
    };
    for (POSITION pos = track->GetFirstItemPosition(kItemAll); pos;) {
        POSITION here = pos;
        CEditItem* item = track->GetNextItem(pos, kItemAll);
        const uint32_t clock = item->GetClock();
        if (item->GetType() == kItemNote) {
            const auto* note = static_cast<CEditNoteItem*>(item);
            const tagCsqEventAnote* record = note->GetNoteRecord();
            if (!record) {
                continue;
            }
            // For notes, a zero handle means none and is not looked up. Icon and singer handles
            // are always looked up.
            if (record->noteHeadHandle && !known(record->noteHeadHandle)) {
                return Fail(7, clock, here);
            }
            if (record->vibratoHandle && !known(record->vibratoHandle)) {
                const int32_t delay = record->vibratoDelay;  // a packed field: copied, not bound
                // The vibrato error is placed at the vibrato's start; a negative delay counts as
                // 0.
                return Fail(8, clock + static_cast<uint32_t>(std::max(0, delay)), here);
            }
        } else if (item->GetType() == kItemIcon) {
            const tagChartSeqEvent* r = item->GetRecord();
            if (r && !known(r->icon.iconHandle)) {
                return Fail(9, clock, here);
            }
        } else if (item->GetType() == kItemSinger) {
            const tagChartSeqEvent* r = item->GetRecord();
            if (r && !known(r->singer.iconHandle)) {
                return Fail(10, clock, here);
            }
        }
    }
    return 0;
}
