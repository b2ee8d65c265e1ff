// The encoding half of CxArdelMidiFile: one track into the engine stream.
#include <algorithm>
#include <cstring>

#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/midi/KXOutBreakPoint.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/TypedFile.h"

namespace {

// The extract resolutions in ticks that a setting may hold. GetExtractResolution reads them by
// index 0..10, and IsValidExtractResolution accepts any of them as well as -1. A resolution of -1
// makes the dynamics and vibrato writers use their non-linear output instead of OutputParamLinear.
constexpr int kResolutions[CxArdelMidiFile::kExtractResolutionCount] = {1, 2, 4, 8, 16, 30, 60, 90, 120, 240, 480};
// Voice-control ids in the order of the track's voice-control lists. Entry i goes both to
// CxKXOutVoiceControl and to OutputParamInterbal for the list GetVoiceControlBreakPointList(i).
constexpr int kVoiceControlIds[CSequenceObject::kVoiceControlLists] = {48, 49, 50, 51, 64, 65, 66, 67, 80,
                                                                        81, 82, 83, 96, 97, 98, 99, 112, 52};
// Bits of a note record's attribute. kJoinsPrevious suppresses the note's attack and the head bit
// of its first segment. kJoinsNext makes CreateArdelNoteStruct look ahead for the following note
// and clears the tail bit of the last segment.
constexpr int kJoinsPrevious = 1;
constexpr int kJoinsNext = 2;
// Matches the 16-character phonemes and advancement arrays of tagArdelNoteSegment.
constexpr int kMaxPhonemeChars = 16;

// Keeps the low 7 bits, so 130 becomes 2 and a missing item of -1 becomes 127.
uint8_t Byte7(int v)
{
    return static_cast<uint8_t>(v & 0x7F);
}

// Reads one value of the ArdelMidi section as a decimal number.
long ReadLong(const CxTypedFile& file, const char* key, long fallback)
{
    const std::string text = file.ReadAt("ArdelMidi", key, nullptr);
    // A missing or empty value keeps the fallback.
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The whole text must parse, so "30x" gives the fallback rather than 30.
    return end && *end == '\0' ? v : fallback;
}

}  // namespace

// Stops at the first NUL or after 16 characters, because a full phoneme array has no terminator.
int tagArdelNoteSegment::PhonemeCount() const
{
    int n = 0;
    while (n < kMaxPhonemeChars && phonemes[n] != '\0') {
        ++n;
    }
    return n;
}

// The expression database is taken once here; when it is null, ExpressionItem answers -1 for every
// icon.
CxArdelMidiFile::CxArdelMidiFile() : m_expressionDB(theQPL.GetExpressionDB()) {}

CxArdelMidiFile::~CxArdelMidiFile() = default;

// ---- settings -----------------------------------------------------------------------------

int CxArdelMidiFile::IsValidExtractResolution(long ticks)
{
    // Besides the table values, -1 is valid and selects the non-linear output.
    return ticks == -1 || std::find(std::begin(kResolutions), std::end(kResolutions), ticks) != std::end(kResolutions)
               ? 1
               : 0;
}

int CxArdelMidiFile::GetExtractResolution(int index)
{
    // An index outside 0..10 gives -1.
    return index >= 0 && index < kExtractResolutionCount ? kResolutions[index] : -1;
}

// Each value is read and range-checked separately, so one bad entry does not reset the others. For
// example, a Presend of 400 is outside 500..5000 and becomes 2000.
tagArdelMidiSettings CxArdelMidiFile::ReadSettings(const CxTypedFile& settings)
{
    tagArdelMidiSettings s;
    // The fallback is the struct's own default, so a missing key still passes the range check.
    const long presend = ReadLong(settings, "Presend", s.presendTime);
    s.presendTime = IsValidPresendTime(presend) ? static_cast<uint32_t>(presend) : GetDefaultPresendTime();
    const long interval = ReadLong(settings, "Interval", s.eventInterval);
    s.eventInterval = IsValidEventInterval(interval) ? static_cast<uint32_t>(interval) : GetDefaultEventInterval();
    // The same read-and-check steps serve all three resolution keys.
    auto resolution = [&](const char* key) {
        const long r = ReadLong(settings, key, GetDefaultExtractResolution());
        return IsValidExtractResolution(r) ? static_cast<int>(r) : GetDefaultExtractResolution();
    };
    s.dynamicsResolution = resolution("DynamicsReso");
    s.vibratoDepthResolution = resolution("VibratoDepthReso");
    s.vibratoRateResolution = resolution("VibratoRateReso");
    return s;
}

// Copies the values without checking them; of these, only the presend time is checked again, in
// EncodeTrack.
void CxArdelMidiFile::ApplySettings(const tagArdelMidiSettings& settings)
{
    m_presendTime = settings.presendTime;
    m_eventInterval = settings.eventInterval;
    m_dynamicsResolution = settings.dynamicsResolution;
    m_vibratoDepthResolution = settings.vibratoDepthResolution;
    m_vibratoRateResolution = settings.vibratoRateResolution;
}

// Folds the result back into 0..127 by whole octaves, so the pitch class is kept. A low overflow
// lands in 0..11 and a high one in 116..127.
int CxArdelMidiFile::Transpose(int note, int semitones)
{
    int n = note + semitones;
    if (n < 0) {
        // Example: 5 - 10 = -5 gives (11 + 5) / 12 = 1 octave up, which is 7. Likewise -13 gives 2
        // octaves up, which is 11.
        n += (11 - n) / 12 * 12;
    } else if (n > 127) {
        // Example: 120 + 10 = 130 gives (130 - 116) / 12 = 1 octave down, which is 118.
        n -= (n - 116) / 12 * 12;
    }
    return n;
}

int CxArdelMidiFile::VoiceControlId(int index)
{
    return index >= 0 && index < CSequenceObject::kVoiceControlLists ? kVoiceControlIds[index] : -1;
}

// ---- encoding -----------------------------------------------------------------------------

CArdelMidiBuffer* CxArdelMidiFile::EncodeSequenceTrack(const tagArdelMidiEncodeStruct& what)
{
    // Hands ownership of the new buffer to the caller, or returns null when encoding fails.
    return EncodeTrack(what).release();
}

std::unique_ptr<CArdelMidiBuffer> CxArdelMidiFile::EncodeTrack(const tagArdelMidiEncodeStruct& what)
{
    // Every group is placed a presend time ahead of its moment, so an out-of-range value is
    // replaced before it reaches the buffer.
    if (!IsValidPresendTime(m_presendTime)) {
        m_presendTime = GetDefaultPresendTime();
    }
    if (!what.track) {
        return nullptr;
    }
    auto buffer = std::make_unique<CArdelMidiBuffer>();
    if (!buffer->Create(kSynthesisMode, m_presendTime, static_cast<int>(m_eventInterval))) {
        return nullptr;
    }
    // The composer and the item memo live only for this encoding. The memo is made anew because
    // the database may change between two encodings.
    m_work = std::make_unique<CArdelNrpnComposer>();
    m_items = std::make_shared<ItemMemo>();
    m_mode = kSynthesisMode;
    m_buffer = buffer.get();
    // The track's own transpose replaces whatever the caller set in m_transpose.
    m_transpose = what.track->GetTranspose();
    const int ok = WriteArdelMidiTrack(what.track, what.timeMap);
    // Clearing m_buffer keeps the object from pointing at a buffer that has now been handed out or
    // destroyed.
    m_work.reset();
    m_items.reset();
    m_buffer = nullptr;
    return ok ? std::move(buffer) : nullptr;
}

// Needs m_buffer and m_work, which EncodeTrack sets up. The track's events are walked in order,
// then the curves of the whole track are added. Results of the single writers are not checked:
// only a missing track, buffer or composer, or a failed attach, gives 0.
int CxArdelMidiFile::WriteArdelMidiTrack(CSequenceObject* track, const CSequenceTimeMap* map)
{
    if (!track || !m_buffer || !m_work) {
        return 0;
    }
    m_track = track;
    tagArdelMidiRealtimeInfo info;
    info.map = map;
    // Only the low four bits are used as the MIDI channel.
    info.channel = track->GetChannel() & 0x0F;
    info.dynamics = CIconDynamics::GetDefaultDynamics();
    CCsqEvent cursor;
    if (!cursor.Attach(track)) {
        return 0;
    }
    // Dynamics mode 0 means dynamics come from icons, written as they are met. Any other mode
    // writes the track's dynamics breakpoint list after the walk.
    const bool iconDynamics = track->GetDynamicsMode() == 0;
    for (uint32_t status = cursor.GetNext(); status != kStatusAfterLast; status = cursor.GetNext()) {
        const uint32_t tick = cursor.GetPosition();
        // The realtime info only moves forward, once per new tick, so several events on one tick
        // share one update.
        if (tick > info.tick) {
            UpdateRealTimeInfo(info, tick);
        }
        switch (status) {
        case kEventIcon:
            if (iconDynamics) {
                WriteTvrDynamicsEvent(cursor.GetAiconEventParam()->iconHandle, info);
            }
            break;
        case kEventNote: WriteCsqAnoteEvent(cursor, info); break;
        case kEventSinger: WriteCsqSingerEvent(cursor.GetSingerEventParam()->iconHandle, info); break;
        default: break;
        }
    }
    // The continuous curves follow the walk, so they are placed after every note and icon has
    // moved the buffer's end.
    if (!iconDynamics) {
        InsertContinuousDynamics(track->GetDynamicsBreakPointList(), info);
    }
    InsertContinuousVoiceControl(info);
    InsertContinuousTremoloDepth(info);
    InsertContinuousPitchBend(info);
    InsertContinuousPitchBendSens(info);
    // The end margin is written only in synthesis mode.
    if (m_mode == kSynthesisMode) {
        WriteEndMargin(info);
    }
    return 1;
}

// Duration is set only for note-parameter icons, and depth only when asked for and only for attack
// or release icons. Any other icon keeps the defaults of 64. Always returns 1.
int CxArdelMidiFile::FillIcon(const CIconExpression* icon, tagArdelIconParam& param, bool hasDepth) const
{
    param.key = icon->GetExpressionID();
    param.item = ExpressionItem(icon);
    param.length = icon->GetLength();
    if (const auto* n = dynamic_cast<const CIconNoteParameters*>(icon)) {
        param.duration = n->GetDuration();
    }
    if (hasDepth) {
        if (const auto* a = dynamic_cast<const CIconNoteAttack*>(icon)) {
            param.depth = a->GetDepth();
        } else if (const auto* r = dynamic_cast<const CIconNoteRelease*>(icon)) {
            param.depth = r->GetDepth();
        }
    }
    return 1;
}

// Returns -1 without a database. Outside an encoding, when there is no memo, the database is asked
// directly each time.
int CxArdelMidiFile::ExpressionItem(const CIconExpression* icon) const
{
    if (!m_expressionDB) {
        return -1;
    }
    const tagExpressionEntry& e = *icon->GetExpressionEntry();
    const std::string& name = icon->GetIDString();
    if (!m_items) {
        return m_expressionDB->FindVirtualExpItemID(e, name.c_str());
    }
    // The lock is held across the database call as well, so workers of a save ask the database one
    // question at a time.
    std::lock_guard<std::mutex> hold(m_items->lock);
    auto& byName = m_items->items[{e.category, e.bank, e.program, e.itemNumber}];
    if (auto it = byName.find(name); it != byName.end()) {
        return it->second;
    }
    // Whatever the database answers is remembered, including a failed lookup, so each entry and
    // name is asked only once per encoding.
    const int item = m_expressionDB->FindVirtualExpItemID(e, name.c_str());
    byName.emplace(name, item);
    return item;
}

// Builds the note of the event under the cursor. It returns 0 when a head or tail icon is missing
// or has the wrong kind, when a joined note has no following note, or when there is no lyric with
// at least one element.
int CxArdelMidiFile::CreateArdelNoteStruct(CCsqEvent& cursor, const tagArdelMidiRealtimeInfo& info,
                                           tagArdelMidiOutNoteParam& note)
{
    const tagCsqEventAnote* record = cursor.GetAnoteEventParam();
    CSequenceObject* track = cursor.GetSequence();
    if (!record || !track) {
        return 0;
    }
    const tagCsqEventAnote rec = *record;  // the lookahead below moves the cursor's copy
    note = {};
    note.position = cursor.GetPosition();
    note.length = rec.length;
    // Note records carry no channel of their own: every group of a track shares its channel,
    // so the engine keeps one delay per track.
    note.channel = info.channel;
    note.noteNumber = Transpose(rec.noteNumber, m_transpose);
    note.dynamics = rec.dynamics;
    note.attribute = rec.attribute;
    note.delay = m_presendTime;

    if (rec.noteHeadHandle) {
        const auto* head = dynamic_cast<const CIconExpression*>(track->LookupIconObject(rec.noteHeadHandle));
        if (!head) {
            return 0;
        }
        if (head->GetStatus() == kIconNoteAttack) {
            // A note that joins the previous one has no attack of its own.
            if (!(note.attribute & kJoinsPrevious)) {
                FillIcon(head, note.attack, true);
            }
        } else if (head->GetStatus() == kIconNoteTransit) {
            FillIcon(head, note.transition, false);
        } else {
            return 0;
        }
    }
    if (rec.noteTailHandle) {
        const auto* tail = dynamic_cast<const CIconExpression*>(track->LookupIconObject(rec.noteTailHandle));
        if (!tail) {
            return 0;
        }
        // The head is handled first, so a tail transition replaces one from the head.
        if (tail->GetStatus() == kIconNoteTransit) {
            FillIcon(tail, note.transition, false);
        } else if (tail->GetStatus() == kIconNoteRelease) {
            FillIcon(tail, note.release, true);
        } else {
            return 0;
        }
    }
    if (rec.vibratoHandle) {
        const auto* vib = dynamic_cast<const CIconVibrato*>(track->LookupIconObject(rec.vibratoHandle));
        if (vib) {
            tagArdelIconParam p;
            FillIcon(vib, p, false);
            note.vibratoKey = p.key;
            note.vibratoItem = p.item;
            // Computed in 64 bits and clamped to 0..kMaxClock, so a negative delay cannot wrap.
            // Example: position 480 and delay 240 start at 720; a length of 960 ends at 1680.
            const int64_t start = int64_t{note.position} + rec.vibratoDelay;
            note.vibratoStart = static_cast<uint32_t>(std::clamp<int64_t>(start, 0, kMaxClock));
            note.vibratoEnd = static_cast<uint32_t>(std::min<int64_t>(int64_t{note.vibratoStart} + vib->GetLength(),
                                                                       kMaxClock));
            note.vibrato = vib;
        }
    }
    // For a note joined to the next, the next note's attack icon becomes this note's transition.
    if (note.attribute & kJoinsNext) {
        tagLocateMarker here;
        cursor.StoreLocation(&here);
        uint32_t status = cursor.GetNext();
        while (status != kStatusAfterLast && status != kEventNote) {
            status = cursor.GetNext();
        }
        const tagCsqEventAnote* next = status == kEventNote ? cursor.GetAnoteEventParam() : nullptr;
        const uint32_t nextHead = next ? next->noteHeadHandle : 0;
        const bool found = next != nullptr;
        const auto* icon = nextHead ? dynamic_cast<const CIconExpression*>(track->LookupIconObject(nextHead)) : nullptr;
        if (icon && icon->GetStatus() == kIconNoteAttack) {
            // Cleared first so that no field of an earlier head or tail transition survives.
            note.transition = {};
            FillIcon(icon, note.transition, false);
        }
        // Restoring the cursor lets the main walk continue from this note, so the next note is
        // still written in its turn.
        cursor.RestoreLocation(&here, 1);
        if (!found) {
            return 0;
        }
    }
    // Every note must carry a lyric: one segment is made per lyric element.
    const CLyricObject* lyric = rec.lyricHandle ? track->LookupLyricObject(rec.lyricHandle) : nullptr;
    if (!lyric || lyric->GetElementCount() < 1) {
        return 0;
    }
    note.segments.resize(static_cast<size_t>(lyric->GetElementCount()));
    for (int k = 0; k < lyric->GetElementCount(); ++k) {
        SetNoteSegmentParam(note, k, *lyric->GetElementAt(k), info);
    }
    return 1;
}

// Segment k is derived from segment k-1, so segments must be filled in order from 0.
int CxArdelMidiFile::SetNoteSegmentParam(tagArdelMidiOutNoteParam& note, int k, const CLyricElement& element,
                                         const tagArdelMidiRealtimeInfo& info)
{
    const int n = static_cast<int>(note.segments.size());
    tagArdelNoteSegment& s = note.segments[static_cast<size_t>(k)];
    s = {};
    const uint64_t noteEnd = uint64_t{note.position} + note.length;
    // The first segment starts at the note, using the realtime info of the note's tick.
    if (k == 0) {
        s.startTick = note.position;
        s.startTime = info.time;
    } else {
        const tagArdelNoteSegment& prev = note.segments[static_cast<size_t>(k - 1)];
        s.startTick = prev.startTick + prev.tickLength;
        s.startTime = prev.startTime + prev.msLength;
    }
    // The last segment takes whatever remains of the note. Example: a 480-tick note at 1920 with a
    // first rate of 0.25 gives 1920..2040 and 2040..2400. If earlier rates add up past the note
    // end, the last segment gets 0 ticks.
    if (k == n - 1) {
        s.tickLength = noteEnd > s.startTick ? static_cast<uint32_t>(noteEnd - s.startTick) : 0;
    } else {
        // Rates outside 0..1 are clamped, so a single segment never exceeds the note's length.
        const double rate = std::clamp(static_cast<double>(element.GetDeltaRate()), 0.0, 1.0);
        s.tickLength = static_cast<uint32_t>(note.length * rate);
    }
    // The length in ms comes from the time map at the segment's end, and is floored at 0.
    const uint32_t endTime = SearchTimePosition(s.startTick + s.tickLength, info.map, info.index);
    s.msLength = endTime > s.startTime ? endTime - s.startTime : 0;

    // Kind bit 1 marks a head and bit 2 a tail. A single segment can carry both; middle segments
    // carry neither.
    const bool head = !(note.attribute & kJoinsPrevious);
    const bool tail = !(note.attribute & kJoinsNext);
    if (n == 1) {
        s.kind = static_cast<uint8_t>((head ? 1 : 0) | (tail ? 2 : 0));
    } else if (k == 0) {
        s.kind = head ? 1 : 0;
    } else if (k == n - 1) {
        s.kind = tail ? 2 : 0;
    }
    // The attack belongs only to the first segment; release and transition belong only to the
    // last.
    if (k == 0 && note.attack.key >= 0) {
        s.attackKey = static_cast<int16_t>(note.attack.key);
        s.attackItem = Byte7(note.attack.item);
        s.attackDepth = Byte7(note.attack.depth);
        s.attackDuration = Byte7(note.attack.duration);
    }
    if (k == n - 1 && note.release.key >= 0) {
        s.releaseKey = static_cast<int16_t>(note.release.key);
        s.releaseItem = Byte7(note.release.item);
        s.releaseDepth = Byte7(note.release.depth);
        s.releaseDuration = Byte7(note.release.duration);
    }
    if (k == n - 1 && note.transition.key >= 0) {
        s.transitionKey = static_cast<int16_t>(note.transition.key);
        s.transitionItem = Byte7(note.transition.item);
        s.transitionDuration = Byte7(note.transition.duration);
    }
    // Once the note has a vibrato, every segment sends vibrato key 0 even without overlap, rather
    // than skipping the field.
    if (note.vibrato) {
        long from = 0, to = 0;
        const long segStart = static_cast<long>(s.startTick);
        const long segEnd = static_cast<long>(s.startTick + s.tickLength);
        s.vibratoKey = 0;
        if (s.tickLength > 0 && IntersectTime(from, to, segStart, segEnd, static_cast<long>(note.vibratoStart),
                                              static_cast<long>(note.vibratoEnd))) {
            s.vibratoKey = static_cast<int16_t>(note.vibratoKey);
            s.vibratoItem = Byte7(note.vibratoItem);
            // The overlap is scaled to 0..127 of the segment length. For example, 50 ticks of
            // overlap in a 127-tick segment gives 50.
            int share = CIconObject::MulDiv(to - from, 127, s.tickLength);
            // A vibrato that runs past a non-tail segment sends 0 length. One that ends inside the
            // segment but rounds down to 0 is raised to 1, so it still shows.
            if (static_cast<long>(note.vibratoEnd) > segEnd && (s.kind == 0 || s.kind == 1)) {
                share = 0;
            } else if (static_cast<long>(note.vibratoEnd) <= segEnd && share == 0) {
                share = 1;
            }
            s.vibratoLength = Byte7(share);
            s.vibratoStart = Byte7(CIconObject::MulDiv(from - segStart, 127, s.tickLength));
        }
    }
    s.constant = 1;
    // -1 marks characters that do not start a symbol. For example, symbols "ts" and "a" give "tsa"
    // with advancement only at positions 0 and 2.
    std::fill(std::begin(s.advancement), std::end(s.advancement), int8_t{-1});
    int used = 0;
    for (int i = 0; i < element.GetPhonemeCharaCount(); ++i) {
        const std::string symbol = element.GetPhonemeChara(i);
        // Symbols are cut at 16 characters in total, and once the array is full, later symbols are
        // skipped.
        const int take = std::min<int>(static_cast<int>(symbol.size()), kMaxPhonemeChars - used);
        if (take <= 0) {
            continue;
        }
        std::memcpy(s.phonemes + used, symbol.data(), static_cast<size_t>(take));
        // The engine starts a new symbol at a character that carries an advancement, so a
        // symbol's first character always carries a valid one.
        s.advancement[used] = static_cast<int8_t>(std::clamp(element.GetConsonantAdvancement(i), 0, 127));
        used += take;
    }
    return 1;
}

// The note group has a fixed field layout. Absent attack, release, vibrato or transition fields
// are skipped rather than left out, so every following field keeps its position.
void CxArdelMidiFile::ComposeNoteGroup(const tagArdelMidiOutNoteParam& note, const tagArdelNoteSegment& s,
                                       int channel)
{
    CArdelNrpnComposer& c = *m_work;
    c.Clear();
    c.WriteStartNPRNEvents(channel, kArdelGroupNote, note.delay);
    c.WriteNextNPRNEvents(note.noteNumber);
    c.WriteNextNPRNEvents(note.dynamics);
    // The duration field holds 14 bits: a longer segment is sent as the longest the engine can
    // plan (16.383 s) rather than wrapping round to a short note.
    const uint32_t ms = std::min(s.msLength, kArdelMaxDelay);
    // Sent as high and low 7-bit halves, so 1000 ms becomes 7 and 104.
    c.WriteNextNPRNEvents(static_cast<int>(ms >> 7), static_cast<int>(ms & 0x7F));
    c.WriteNextNPRNEvents(s.kind);
    // A key of bank << 8 | program is sent as two 7-bit bytes, so 0x0305 becomes 3 and 5.
    auto key = [&](int16_t k) { c.WriteNextNPRNEvents((k >> 8) & 0x7F, k & 0x7F); };
    if (s.attackKey >= 0) {
        key(s.attackKey);
        c.WriteNextNPRNEvents(s.attackItem, s.attackDepth);
        c.WriteNextNPRNEvents(s.attackDuration);
    } else {
        // Three skips match the key, item/depth and duration fields of an attack.
        c.SkipParameters(3);
    }
    if (s.releaseKey >= 0) {
        key(s.releaseKey);
        c.WriteNextNPRNEvents(s.releaseItem, s.releaseDepth);
        c.WriteNextNPRNEvents(s.releaseDuration);
    } else {
        c.SkipParameters(3);
    }
    if (s.vibratoKey >= 0) {
        key(s.vibratoKey);
        c.WriteNextNPRNEvents(s.vibratoItem, s.vibratoLength);
        c.WriteNextNPRNEvents(s.vibratoStart);
    } else {
        c.SkipParameters(3);
    }
    if (s.transitionKey >= 0) {
        key(s.transitionKey);
        c.WriteNextNPRNEvents(s.transitionItem, s.transitionDuration);
    } else {
        c.SkipParameters(2);
    }
    c.WriteNextNPRNEvents(s.constant);
    const int count = s.PhonemeCount();
    c.WriteNextNPRNEvents(count);
    for (int i = 0; i < count; ++i) {
        c.WriteNextNPRNEvents(static_cast<uint8_t>(s.phonemes[i]) & 0x7F, s.advancement[i]);
    }
    // Pads past the phonemes, so the end marker sits at the same slot whatever the phoneme count.
    c.SkipParameters(kArdelNoteEnd - c.GetBlock().next);
    c.WriteNextNPRNEvents(kArdelNoteEnd);
}

// Writes one group per segment at the segment's start time, each a presend time early, then the
// note's vibrato curves.
int CxArdelMidiFile::WriteCsqAnoteEvent(CCsqEvent& cursor, tagArdelMidiRealtimeInfo& info)
{
    // A note earlier than the presend time after the song start cannot be sent ahead, so it is not
    // encoded.
    if (info.time < m_presendTime) {
        return 0;
    }
    tagArdelMidiOutNoteParam note;
    if (!CreateArdelNoteStruct(cursor, info, note)) {
        return 0;
    }
    // The composer is checked for overflow before each segment is written, and the first overflow
    // stops the note with 0.
    for (const tagArdelNoteSegment& s : note.segments) {
        ComposeNoteGroup(note, s, note.channel);
        if (m_work->Overflowed()) {
            return 0;
        }
        m_buffer->WriteGroup(info, s.startTime, note.delay, m_work->GetData(), m_work->GetSize());
        // info.noteTick records the start of the last segment written.
        info.noteTick = s.startTick;
    }
    if (note.vibrato) {
        InsertContinuousVibrato(note.vibratoStart, note.vibrato, info);
    }
    const tagArdelNoteSegment& last = note.segments.back();
    // Raising the end to the note's last point keeps the end margin after every note.
    m_buffer->RaiseEnd(last.startTick + last.tickLength, last.startTime + last.msLength);
    return 1;
}

// The language and program groups go into one composer buffer and are written as a single group at
// the event's time.
int CxArdelMidiFile::WriteCsqSingerEvent(uint32_t iconHandle, tagArdelMidiRealtimeInfo& info)
{
    const auto* singer = iconHandle && m_track ? dynamic_cast<const CIconSinger*>(m_track->LookupIconObject(iconHandle))
                                               : nullptr;
    if (!singer) {
        return 0;
    }
    // Too close to the song start to be sent a whole presend time ahead: sent at the start.
    const uint32_t delay = std::min(info.time, m_presendTime);
    // A delay of min(time, presend) means a singer at 800 ms with a 2000 ms presend is sent with
    // delay 800, landing at the start.
    CArdelNrpnComposer& c = *m_work;
    c.Clear();
    c.WriteStartNPRNEvents(info.channel, kArdelGroupLanguage, delay);
    c.WriteNextNPRNEvents(singer->GetLanguageCode());
    c.WriteStartNPRNEvents(info.channel, kArdelGroupProgram, delay);
    c.WriteNextNPRNEvents(singer->GetProgramCode());
    const int ok = m_buffer->WriteGroup(info, info.time, delay, c.GetData(), c.GetSize());
    m_buffer->RaiseEnd(info.tick, info.time);
    return ok;
}

// A dynamics mark sends one value. Other articulations send a curve starting from the current
// dynamics in info.
int CxArdelMidiFile::WriteTvrDynamicsEvent(uint32_t iconHandle, tagArdelMidiRealtimeInfo& info)
{
    const auto* icon = iconHandle && m_track ? dynamic_cast<const CIconDynamics*>(m_track->LookupIconObject(iconHandle))
                                             : nullptr;
    if (!icon || info.time < m_presendTime) {
        return 0;
    }
    // Icons earlier than the presend time were already dropped above, so the full presend delay
    // can be used.
    if (icon->GetArticulation() == kDynamicsMark) {
        CArdelNrpnComposer& c = *m_work;
        c.Clear();
        c.WriteStartNPRNEvents(info.channel, kArdelGroupDynamics, m_presendTime);
        c.WriteNextNPRNEvents(icon->GetStartDynamics());
        const int ok = m_buffer->WriteGroup(info, info.time, m_presendTime, c.GetData(), c.GetSize());
        m_buffer->RaiseEnd(info.tick, info.time);
        // Later icons start from the value of this mark.
        info.dynamics = icon->GetStartDynamics();
        return ok;
    }
    // Linear output at the dynamics resolution is used unless that resolution is -1.
    CxKXOutDynamics out;
    out.AttachObject(icon, info.tick, info.dynamics);
    const int ok = m_dynamicsResolution != -1 ? out.OutputParamLinear(m_buffer, info, m_dynamicsResolution)
                                              : out.OutputParam(m_buffer, info);
    // Carries the end value forward so the next icon starts where this one ended.
    info.dynamics = CIconDynamics::CalcExportDynamics(info.dynamics, icon->GetEndDynamics());
    return ok;
}

// Adds the end-margin group kEndMargin ms after the buffer's last time, and moves the buffer's end
// there. Example: an end at 10000 ms puts the group at 10500 ms, at the tick the time map gives
// for it.
int CxArdelMidiFile::WriteEndMargin(tagArdelMidiRealtimeInfo& info)
{
    UpdateRealTimeInfo(info, m_buffer->GetEndTickPosition());
    // The end margin is measured in ms, then converted back to a tick through the map.
    const uint32_t moment = m_buffer->GetEndTimePosition() + kEndMargin;
    const uint32_t tick = SearchTickPosition(moment, info.map, 0);
    CArdelNrpnComposer& c = *m_work;
    c.Clear();
    // Delay 0: the group is placed at its own moment, not ahead of it.
    c.WriteStartNPRNEvents(info.channel, kArdelGroupEndMargin, 0);
    const int ok = m_buffer->InsertEventAt(tick, c.GetData(), c.GetSize(), static_cast<long>(moment), 1);
    m_buffer->SetEnd(tick, moment);
    return ok;
}

// Used only when the track's dynamics do not come from icons.
int CxArdelMidiFile::InsertContinuousDynamics(const CBreakPointList* list, tagArdelMidiRealtimeInfo& info)
{
    CxKXOutDynamics out;
    out.AttachObject(list);
    return out.OutputParam(m_buffer, info);
}

// Depth is written before rate. Rate is not written when depth fails, and -1 resolutions use the
// interval output.
int CxArdelMidiFile::InsertContinuousVibrato(uint32_t startTick, const CIconVibrato* icon,
                                             tagArdelMidiRealtimeInfo& info)
{
    auto output = [&](int group, int resolution) {
        CxKXOutVibrato out(group);
        out.AttachObject(icon, startTick);
        return resolution != -1 ? out.OutputParamLinear(m_buffer, info, resolution)
                                : out.OutputParamInterbal(m_buffer, info, 0);
    };
    // Each curve gets its own CxKXOutVibrato, made for its group.
    if (!output(kArdelGroupVibratoDepth, m_vibratoDepthResolution)) {
        return 0;
    }
    return output(kArdelGroupVibratoRate, m_vibratoRateResolution);
}

// The tremolo, pitch bend and bend sensitivity lists are each written whole with id 0.
int CxArdelMidiFile::InsertContinuousTremoloDepth(tagArdelMidiRealtimeInfo& info)
{
    CxKXOutTremoloDepth out;
    out.AttachObject(m_track->GetBreakPointList(CSequenceObject::kTremoloDepthList));
    return out.OutputParamInterbal(m_buffer, info, 0);
}

int CxArdelMidiFile::InsertContinuousPitchBend(tagArdelMidiRealtimeInfo& info)
{
    CxKXOutPitchBend out;
    out.AttachObject(m_track->GetPitchBendBreakPointList());
    return out.OutputParamInterbal(m_buffer, info, 0);
}

int CxArdelMidiFile::InsertContinuousPitchBendSens(tagArdelMidiRealtimeInfo& info)
{
    CxKXOutPitchBendSens out;
    out.AttachObject(m_track->GetBreakPointList(CSequenceObject::kPitchBendSensitivityList));
    return out.OutputParamInterbal(m_buffer, info, 0);
}

// Missing lists are skipped. The first list that fails stops the loop with 0, and the lists after
// it are not written.
int CxArdelMidiFile::InsertContinuousVoiceControl(tagArdelMidiRealtimeInfo& info)
{
    for (int i = 0; i < CSequenceObject::kVoiceControlLists; ++i) {
        const CBreakPointList* list = m_track->GetVoiceControlBreakPointList(i);
        if (!list) {
            continue;
        }
        CxKXOutVoiceControl out;
        out.AttachObject(list, kVoiceControlIds[i]);
        // The same id is given to AttachObject and to the output call.
        if (!out.OutputParamInterbal(m_buffer, info, kVoiceControlIds[i])) {
            return 0;
        }
    }
    return 1;
}
