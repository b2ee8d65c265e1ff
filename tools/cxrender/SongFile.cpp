/*
 * Turns a Standard MIDI File image into a sung sequence in two calls. Parse reads every MIDI track
 * into notes, lyrics and tempo, time-signature and key events. It checks the result and keeps it
 * in m_parsed. Build then needs that parsed result and an open singer database. It computes a
 * lead-in of whole measures and writes the master track. It then writes one sequence track per
 * kept MIDI track: a singer change, then one note at a time with a lyric object each. Fail clears
 * the sequence and the track list, so a failed Build leaves no half-built song behind, while
 * m_parsed and the warnings stay.
 */
#include "tools/cxrender/SongFile.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/midi/MidiSequence.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/TextEncoding.h"

namespace cx::render {

namespace {

// Every file tick is rescaled to this resolution, whatever the file's division: with a division of
// 96, file tick 96 becomes 480.
constexpr uint32_t kTicks = 480;

// value packs the event: the 24-bit tempo as it stands, the time signature as numerator |
// denominator power << 8, the key signature as its first byte | second byte << 8.
struct TimedMeta {
    uint32_t tick;
    uint32_t kind;  // kMasterTempo, kMasterTimeSignature, kMasterKeySignature
    uint32_t value;
};

struct Lyric {
    uint32_t tick;
    std::string text;
    bool undecodable = false;  // neither UTF-8 nor the Japanese code page: read with U+FFFD
};

struct Note {
    uint32_t tick;
    uint32_t length;
    int key;
    int velocity;
};

// What one MIDI track holds, in ticks of 480 a quarter.
struct TrackEvents {
    std::string name;
    int bankLanguage = -1;  // bank select LSB seen before the first program change
    int program = -1;
    std::vector<Note> notes;
    std::vector<Lyric> lyrics;
    // The track's own tempo, time-signature and key events; Parse pools them across all tracks.
    std::vector<TimedMeta> master;
    // Set when reading the track ended on kSmfInvalidFile.
    bool invalid = false;
    int unreleased = 0;  // note-ons that no release followed, dropped
};

// Held at the largest clock rather than wrapping: such a song is refused as too long.
uint32_t ToTicks(uint64_t tick, int division)
{
    // Rounds down. With division 960, file tick 1000 gives 1000 * 480 / 960 = 500.
    const uint64_t ticks = tick * kTicks / uint64_t(division);
    return static_cast<uint32_t>(std::min<uint64_t>(ticks, 0xFFFFFFFFu));
}

// Bytes of value 32 and above, trimmed at both ends; UTF-8, or converted from the Japanese code
// page of older files. undecodable: set when the bytes are neither.
std::string LyricText(const uint8_t* data, uint32_t length, bool* undecodable = nullptr)
{
    // Control bytes below 32 are dropped wherever they are; bytes of 128 and above stay for the
    // decoding below.
    std::string text;
    for (uint32_t i = 0; i < length; ++i) {
        if (data[i] >= 32) {
            text += static_cast<char>(data[i]);
        }
    }
    // Only spaces are trimmed, after control bytes are gone: "\t la " becomes "la". Text of
    // nothing but spaces gives an empty string.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    if (IsValidUtf8(text)) {
        return text;
    }
    // undecodable is written only on this path, so a caller must start it at false. It becomes
    // true when the converted text holds the UTF-8 bytes of U+FFFD.
    std::string converted = Cp932ToUtf8(text);
    if (undecodable) *undecodable = converted.find("\xEF\xBF\xBD") != std::string::npos;
    return converted;
}

// Walks the track's events once and converts each absolute tick to 480 a quarter. It collects the
// name, bank, program, notes, lyrics and master events, then tidies them. The lyrics come back
// with one per tick, and the notes come back without the unreleased ones and ordered by tick.
TrackEvents ReadTrack(CxMidiTrack& track, int division)
{
    TrackEvents out;
    // Starts from the first event whatever an earlier read left the position at.
    track.SeekToBegin();
    uint64_t tick = 0;
    // Open note-ons per channel and key, oldest first.
    std::map<int, std::deque<size_t>> open;
    tagEvent e{};
    while (track.GetEvent(&e)) {
        // The absolute tick is summed in file units and converted as a whole, so rounding never
        // accumulates. With division 960 and deltas of 1, converting each delta would give 0 every
        // time; this gives 1 every second event.
        tick += e.delta;
        const uint32_t t = ToTicks(tick, division);
        const uint8_t kind = e.status & 0xF0;
        const int channel = e.status & 0x0F;
        // Meta events: data1 holds the meta type and data/length its bytes.
        if (e.status == 0xFF) {
            switch (e.data1) {
            case 0x03:
                // Only the first non-empty track name counts. A name of nothing but spaces stays
                // empty and Parse names the track instead.
                if (out.name.empty() && e.length > 0) out.name = LyricText(e.data, e.length);
                break;
            case 0x05: {
                bool undecodable = false;
                std::string text = LyricText(e.data, e.length, &undecodable);
                if (!text.empty()) out.lyrics.push_back({t, std::move(text), undecodable});
                break;
            }
            case 0x51:
                if (e.length >= 3) {
                    // Big-endian 24-bit value; a tempo of 0 is dropped.
                    const uint32_t tempo = uint32_t{e.data[0]} << 16 | uint32_t{e.data[1]} << 8 | e.data[2];
                    if (tempo > 0) out.master.push_back({t, kMasterTempo, tempo});
                }
                break;
            case 0x58:
                // The numerator must be positive and the denominator power at most 6. For example,
                // 6/8 arrives as 6, 3 and is stored as 6 | 3 << 8 = 0x306.
                if (e.length >= 2 && e.data[0] > 0 && e.data[1] <= 6) {
                    out.master.push_back({t, kMasterTimeSignature, uint32_t{e.data[0]} | uint32_t{e.data[1]} << 8});
                }
                break;
            case 0x59:
                if (e.length >= 2) {
                    out.master.push_back({t, kMasterKeySignature, uint32_t{e.data[0]} | uint32_t{e.data[1]} << 8});
                }
                break;
            default: break;
            }
        } else if (kind == 0xB0 && e.data1 == 32) {
            if (out.program < 0) out.bankLanguage = e.data2;
        } else if (kind == 0xC0) {
            if (out.program < 0) out.program = e.data1;
        } else if (kind == 0x90 && e.data2 > 0) {
            // Length 0xFFFFFFFF marks the note as still open until a release sets it.
            open[channel << 8 | e.data1].push_back(out.notes.size());
            out.notes.push_back({t, 0xFFFFFFFF, e.data1, e.data2});
        } else if (kind == 0x80 || kind == 0x90) {
            // A release closes the oldest open note of its channel and key. A release with nothing
            // open is ignored. t never runs below n.tick, because ticks only grow, so a release at
            // the same tick gives length 0.
            auto it = open.find(channel << 8 | e.data1);
            if (it != open.end() && !it->second.empty()) {
                Note& n = out.notes[it->second.front()];
                n.length = t - n.tick;
                it->second.pop_front();
            }
        }
    }
    // Only kSmfInvalidFile marks the track invalid; reading stops on any other error with what was
    // read so far kept.
    out.invalid = track.GetLastError() == kSmfInvalidFile;
    // Lyrics at the same time belong to notes sung together, of which one is kept: so is the
    // first lyric.
    std::stable_sort(out.lyrics.begin(), out.lyrics.end(), [](const Lyric& a, const Lyric& b) { return a.tick < b.tick; });
    // std::unique keeps the first of each run of equal ticks. The stable sort kept file order, so
    // the earliest lyric in the file at that tick wins.
    out.lyrics.erase(std::unique(out.lyrics.begin(), out.lyrics.end(),
                                 [](const Lyric& a, const Lyric& b) { return a.tick == b.tick; }),
                     out.lyrics.end());
    // A note-on that is never released is no note.
    out.unreleased = static_cast<int>(std::erase_if(out.notes, [](const Note& n) { return n.length == 0xFFFFFFFF; }));
    // Stable, so notes at one tick keep file order; Build keeps the first of these.
    std::stable_sort(out.notes.begin(), out.notes.end(), [](const Note& a, const Note& b) { return a.tick < b.tick; });
    return out;
}

}  // namespace

// What Parse hands to Build. It holds the tracks with notes, at most kMaxTracks of them, and the
// master events of every track, noteless ones included. The master events are in track order until
// Build sorts them.
struct SongFile::Parsed {
    std::vector<TrackEvents> tracks;
    std::vector<TimedMeta> master;
};

SongFile::SongFile() = default;
SongFile::~SongFile() = default;

// Returns false so callers can end with return Fail(...). m_parsed and m_warnings are left as they
// are.
bool SongFile::Fail(const std::string& message)
{
    m_error = message;
    m_sequence.reset();
    m_tracks.clear();
    return false;
}

// Rebuilds the time map from the master track on every call. Adding m_leadInTicks makes the result
// count from the song's start. Without a built sequence the result is 0.
uint32_t SongFile::TickToMs(uint32_t fileTick) const
{
    if (!m_sequence) return 0;
    std::vector<tagSequenceTimeMap> map;
    m_sequence->GetMasterTrack()->GetSequenceTimeMap(map);
    int hint = 0;
    return CMasterTrack::SearchTimePosition(fileTick + m_leadInTicks, map, hint);
}

bool SongFile::Parse(const std::vector<uint8_t>& image)
{
    m_error.clear();
    m_warnings.clear();
    m_tracks.clear();
    m_sequence.reset();
    m_parsed.reset();

    CxMidiSequence smf;
    // The size is checked before it is narrowed to the 32-bit length Create takes.
    if (image.size() > 0xFFFFFFFFu || !smf.Create(image.data(), static_cast<uint32_t>(image.size()))) {
        return Fail("The file is not a Standard MIDI File.");
    }
    const int code = smf.ReadChunks();
    if (code != kSmfNone || smf.GetNumTracks() <= 0) {
        // A fault description of the raw bytes is preferred. Otherwise the reader's code is used,
        // and a file that read cleanly but has no tracks is reported as an invalid file.
        std::string why = CxMidiSequence::DescribeFault(image.data(), image.size());
        if (why.empty()) why = CxMidiSequence::GetSMFMessage(code == kSmfNone ? kSmfInvalidFile : code);
        return Fail("The file is not a Standard MIDI File: " + why + ".");
    }
    const int division = smf.GetTimeDivision();
    // Only 1 to 0x7FFF is accepted; a division of SMPTE frames has bit 15 set and lands outside
    // this range.
    if (division <= 0 || division > 0x7FFF) {
        return Fail("The file's time division is not in ticks per quarter note; it cannot be read.");
    }

    std::vector<TrackEvents> tracks;
    std::vector<TimedMeta> master;
    int unreleased = 0;
    for (int i = 0; i < smf.GetNumTracks(); ++i) {
        TrackEvents t = ReadTrack(*smf.GetTrack(i), division);
        // One damaged track refuses the whole file.
        if (t.invalid) {
            return Fail("The file is not a Standard MIDI File: track " + std::to_string(i + 1) +
                        " is damaged: its events run past its chunk or break off.");
        }
        // Noteless tracks still give their master events, so a separate tempo track keeps its
        // tempo.
        master.insert(master.end(), t.master.begin(), t.master.end());
        if (t.name.empty()) t.name = "Track " + std::to_string(i);
        unreleased += t.unreleased;
        // The warning is given only for tracks that keep notes. Unreleased notes of other tracks
        // show only in the total for the no-notes message.
        if (t.unreleased > 0 && !t.notes.empty()) {
            m_warnings.push_back("\"" + t.name + "\": " + std::to_string(t.unreleased) +
                                 " note(s) without a release (note-off) were left out.");
        }
        // Dropping noteless tracks here means every later index counts only tracks with notes.
        if (!t.notes.empty()) tracks.push_back(std::move(t));
    }
    if (tracks.empty()) {
        return Fail(unreleased == 0 ? std::string("The song has no notes.")
                                    : "The song has no notes: its " + std::to_string(unreleased) +
                                          " note(s) have no release (note-off) and were left out.");
    }
    // Clocks of a song stay far below the stream's end mark, lead-in and all.
    constexpr uint32_t kLongest = 0x3FFFFFFF;
    for (const TrackEvents& t : tracks) {
        for (const Note& n : t.notes) {
            // Written as a subtraction so tick + length cannot overflow; every note ends at or
            // before kLongest.
            if (n.tick > kLongest || n.length > kLongest - n.tick) {
                return Fail("The song is too long to be sung.");
            }
        }
    }
    size_t lyricCount = 0;
    for (const TrackEvents& t : tracks) lyricCount += t.lyrics.size();
    // Lyrics are counted over all tracks with notes, before the track cap below, so a lyric in a
    // track cut off there still passes this check.
    if (lyricCount == 0) {
        return Fail("The song has no lyrics: every note to be sung needs a lyric event (one syllable a note).");
    }
    if (tracks.size() > size_t(kMaxTracks)) {
        m_warnings.push_back("The song has " + std::to_string(tracks.size()) + " tracks with notes; the first " +
                             std::to_string(kMaxTracks) + " are sung.");
        tracks.resize(kMaxTracks);
    }
    // m_parsed is set only on success, which is what Build checks for.
    m_parsed = std::make_unique<Parsed>();
    m_parsed->tracks = std::move(tracks);
    m_parsed->master = std::move(master);
    return true;
}

// Turns m_parsed into m_sequence and m_tracks. It fails when nothing was parsed, when no singer is
// installed, or when memory or the singer's icon cannot be had. The warnings it adds stay after
// the ones Parse gave.
bool SongFile::Build(CArdelDBManager& singers, uint32_t presendMs)
{
    m_error.clear();
    m_tracks.clear();
    m_sequence.reset();
    if (!m_parsed) {
        return Fail("No song is read.");
    }
    std::vector<TrackEvents>& tracks = m_parsed->tracks;
    std::vector<TimedMeta>& master = m_parsed->master;
    // Keyed by language << 8 | program, as the lookups below read it.
    const auto& installed = singers.GetVoiceDB()->GetSingers();
    if (installed.empty()) {
        return Fail("No singer is installed. Install the synthetic singers with \"mksinger --install\" "
                    "(tools/install-system.sh does it).");
    }

    // The master track: the first value of each kind at time 0 is the initial one, later
    // changes are kept where they change something.
    std::stable_sort(master.begin(), master.end(), [](const TimedMeta& a, const TimedMeta& b) { return a.tick < b.tick; });
    // Starts from the default tempo, 4/4 (numerator 4, denominator power 2) and key value 0.
    uint32_t current[3] = {CMasterTrack::kDefaultTempo, 4u | 2u << 8, 0};
    auto slot = [](uint32_t kind) { return kind == kMasterTempo ? 0 : kind == kMasterTimeSignature ? 1 : 2; };
    bool seen[3] = {false, false, false};
    for (const TimedMeta& m : master) {
        // Only tick-0 events set initial values, and the first of each kind wins through seen.
        if (m.tick > 0) break;
        if (!seen[slot(m.kind)]) current[slot(m.kind)] = m.value;
        seen[slot(m.kind)] = true;
    }
    // The lead-in: whole measures of the initial time signature at the initial tempo.
    const uint32_t measureTicks = 4 * kTicks * (current[1] & 0xFF) >> (current[1] >> 8 & 0xFF);
    // A ceiling division, never fewer than one measure. Take a 2000 ms measure: a 500 ms presend
    // gives 1 measure and a 2500 ms presend gives 2.
    const uint32_t measureMs = CMasterTrack::TicksToTime(std::max<uint32_t>(measureTicks, 1), current[0]);
    const uint32_t measures = std::max<uint32_t>(1, (presendMs + std::max<uint32_t>(measureMs, 1) - 1) /
                                                       std::max<uint32_t>(measureMs, 1));
    m_leadInTicks = measures * measureTicks;
    // Exact, because every tempo change is moved behind the lead-in, so the whole lead-in runs at
    // the initial tempo.
    m_leadInMs = CMasterTrack::TicksToTime(m_leadInTicks, current[0]);

    m_sequence = std::make_unique<CSequence>();
    if (!m_sequence->Create(nullptr) || !m_sequence->GetMasterTrack()->Create()) {
        return Fail("Out of memory while building the song.");
    }
    CMasterTrack* mt = m_sequence->GetMasterTrack();
    mt->SetInitialTempo(current[0]);
    mt->SetInitialTimeSig({static_cast<uint8_t>(current[1] & 0xFF), static_cast<uint8_t>(current[1] >> 8)});
    mt->SetInitialKeySig(current[2]);
    mt->SetPreMeasure(static_cast<int>(measures));
    {
        // The fifth field of a tempo entry carries the tempo in force before it; at time 0 that is
        // the initial tempo itself.
        const tagMasterEventEntry first[] = {{0, kMasterTempo, 0, current[0], current[0]},
                                             {0, kMasterTimeSignature, 0, current[1], 0},
                                             {0, kMasterKeySignature, 0, current[2], 0}};
        for (const auto& e : first) mt->AddEvent(&e);
        uint32_t last = 0;
        for (const TimedMeta& m : master) {
            // Tick-0 events are already in the initial values, and a repeat of the value in force
            // adds no event.
            if (m.tick == 0 || current[slot(m.kind)] == m.value) continue;
            // Entries are given as deltas from the previous added entry, which begins with the
            // time-0 entries.
            const uint32_t at = m.tick + m_leadInTicks;
            const tagMasterEventEntry e{at - last, m.kind, 0, m.value, m.kind == kMasterTempo ? current[0] : 0};
            mt->AddEvent(&e);
            current[slot(m.kind)] = m.value;
            last = at;
        }
    }

    for (size_t index = 0; index < tracks.size(); ++index) {
        TrackEvents& t = tracks[index];
        SongTrack info;
        info.name = t.name;
        // The import rule: the bank select LSB names the language when a program follows; a
        // track that names neither sings in the language of its lyrics.
        if (t.program >= 0) {
            info.program = t.program;
            info.language = t.bankLanguage == 1 ? 1 : 0;
        } else if (t.bankLanguage >= 0) {
            info.language = t.bankLanguage == 1 ? 1 : 0;
        } else {
            bool japanese = false;
            // One Japanese lyric makes the track Japanese, and a track without lyrics is Japanese
            // too.
            for (const Lyric& l : t.lyrics) japanese = japanese || IsJapaneseText(l.text);
            info.language = japanese || t.lyrics.empty() ? 0 : 1;
        }

        // The singer: the installed one of this language and program, else the first of the
        // language, else the first of all.
        uint16_t key = 0xFFFF;
        for (const auto& [cell, singer] : installed) {
            if (cell == (info.language << 8 | info.program)) key = cell;
        }
        if (key == 0xFFFF) {
            info.singerFound = false;
            for (const auto& [cell, singer] : installed) {
                if (key == 0xFFFF && cell >> 8 == info.language) key = cell;
            }
            // installed was checked non-empty above, so begin() is valid.
            if (key == 0xFFFF) key = installed.begin()->first;
        }
        const int singerLanguage = key >> 8, singerProgram = key & 0xFF;
        singers.GetSingerName(info.singer, singerLanguage, singerProgram);
        // The warning names the wanted language and program, and the singer actually chosen.
        if (!info.singerFound) {
            m_warnings.push_back("No " + std::string(info.language == 1 ? "English" : "Japanese") +
                                 " singer at program " + std::to_string(info.program) + " is installed: \"" +
                                 info.name + "\" is sung by " + info.singer + ".");
        }

        CSequenceObject* track = CSequence::CreateObject();
        if (!track) {
            return Fail("Out of memory while building the song.");
        }
        track->SetName(info.name);
        // Parse keeps at most kMaxTracks (16) tracks, so each track gets its own channel.
        track->SetChannel(static_cast<int>(index % 16));
        // The chosen singer's language, which differs from info.language when the fallback picked
        // another language.
        track->SetInitialLanguage(singerLanguage);
        m_sequence->AddObject(track);

        // A sung line: one note at a time.
        std::vector<Note> notes;
        int dropped = 0;
        // Notes arrive in tick order. A second note at the same tick is dropped, and a note that
        // runs into the next is cut to end there. For example, a note at 0 of length 600 followed
        // by one at 480 becomes length 480.
        for (const Note& n : t.notes) {
            if (!notes.empty() && notes.back().tick == n.tick) {
                ++dropped;
                continue;
            }
            if (!notes.empty() && notes.back().tick + notes.back().length > n.tick) {
                notes.back().length = n.tick - notes.back().tick;
            }
            notes.push_back(n);
        }
        for (const Lyric& l : t.lyrics) {
            if (!l.undecodable) continue;
            // TickToMs includes the lead-in, so subtracting m_leadInMs gives the time from the
            // file's start. It formats as m:ss.mmm, so 83456 ms is "1:23.456". The master track
            // built above is what TickToMs reads.
            const uint32_t ms = TickToMs(l.tick) - m_leadInMs;
            char at[32];
            std::snprintf(at, sizeof at, "%u:%02u.%03u", ms / 60000, ms / 1000 % 60, ms % 1000);
            m_warnings.push_back("\"" + info.name + "\": the lyric at " + at + " (tick " + std::to_string(l.tick) +
                                 ") is neither UTF-8 nor Japanese text; it is sung as \"" + l.text + "\".");
        }
        if (dropped > 0) {
            m_warnings.push_back("\"" + info.name + "\": " + std::to_string(dropped) +
                                 " note(s) starting together with another were left out (one voice sings one "
                                 "note at a time).");
        }

        CCsqBuilder builder;
        if (!builder.OpenBuffer(track)) {
            return Fail("Out of memory while building the song.");
        }
        // Null when the database gives no icon or the icon is not a singer.
        auto* singerIcon = dynamic_cast<CIconSinger*>(
            singers.CreateIconObject(CArdelDBManager::MakeSingerIconID(singerLanguage, singerProgram)));
        if (!singerIcon) {
            return Fail("The singer \"" + info.singer + "\" cannot be read from the voice database.");
        }
        tagChartSeqEvent singer = CCsqBuilder::CreateSingerEvent();
        singer.singer.iconHandle = builder.RegisterIconObject(singerIcon);
        // The singer change sits at delta 0, before the first note, which previous below also
        // counts from.
        builder.SetEvent(0, &singer);

        // Lyrics: every entry from a note's start up to its end shares the note in proportion
        // to the time it holds; its syllables share its part.
        size_t nextLyric = 0;
        uint32_t previous = 0;
        const int language = singerLanguage;
        for (const Note& n : notes) {
            // A zero-length note is sung for one tick, which keeps end above start and the share
            // division below non-zero.
            const uint32_t length = std::max<uint32_t>(n.length, 1);
            const uint32_t start = n.tick, end = n.tick + length;
            while (nextLyric < t.lyrics.size() && t.lyrics[nextLyric].tick < start) ++nextLyric;
            auto* lyric = new CLyricObject;
            float given = 0.0f;
            bool sung = false;
            // The first entry's span starts at the note's start even when its lyric comes later.
            // Each other span runs to the next lyric's tick, and the last takes what remains so
            // the shares sum to 1. For a note over 0 to 960 with lyrics at 240 and 720, the first
            // gets (720 - 0) / 960 = 0.75 and the second 0.25.
            for (bool first = true; nextLyric < t.lyrics.size() && t.lyrics[nextLyric].tick < end; first = false) {
                const Lyric& entry = t.lyrics[nextLyric++];
                const uint32_t from = first ? start : entry.tick;
                const bool last = nextLyric >= t.lyrics.size() || t.lyrics[nextLyric].tick >= end;
                const float share = last ? 1.0f - given : float(t.lyrics[nextLyric].tick - from) / float(length);
                given += share;
                std::vector<std::string> syllables;
                for (size_t at = 0; at < entry.text.size();) {
                    std::string syllable;
                    // The return value is the number of bytes consumed, and 0 ends the loop so it
                    // cannot spin. Trailing spaces are trimmed and empty syllables left out.
                    const size_t used = CLyricObject::SyllabicateLyric(syllable, entry.text.substr(at), language);
                    if (used == 0) break;
                    at += used;
                    while (!syllable.empty() && syllable.back() == ' ') syllable.pop_back();
                    if (!syllable.empty()) syllables.push_back(syllable);
                }
                for (const std::string& s : syllables) {
                    CLyricElement* element = lyric->AddNewElement();
                    element->SetLyricString(s);
                    std::string phonemes;
                    CLyricObject::LyricToPhoneme(phonemes, s, language);
                    element->SetPhonemeString(phonemes, language);
                    // Each syllable gets an equal part of its entry's share: an entry with share
                    // 0.5 and two syllables gives each 0.25.
                    element->SetDeltaRate(share / float(syllables.size()));
                    sung = true;
                }
            }
            // A note that got no syllable sings the language's default lyric for its whole length.
            if (!sung) {
                lyric->RemoveAll();
                CLyricElement* element = lyric->AddNewElement();
                element->SetLyricString(CLyricObject::GetDefaultLyric(language));
                element->SetPhonemeString(CLyricObject::GetDefaultPhoneme(language), language);
                element->SetDeltaRate(1.0f);
            } else {
                ++info.lyrics;
            }
            // SongNote keeps the file tick without the lead-in and the possibly shortened length.
            // Its lyric is filled only when the file's text was sung, and stays empty for the
            // default lyric.
            SongNote sungNote{n.tick, length, n.key, {}};
            for (int e = 0; sung && e < lyric->GetElementCount(); ++e) {
                sungNote.lyric += lyric->GetElementAt(e)->GetLyricString();
            }
            info.sung.push_back(std::move(sungNote));
            tagChartSeqEvent note = CCsqBuilder::CreateNoteEvent();
            note.note.length = length;
            note.note.noteNumber = static_cast<uint16_t>(n.key);
            note.note.dynamics = static_cast<uint16_t>(n.velocity);
            note.note.lyricHandle = track->AttachLyricObject(lyric);
            // Notes are moved behind the lead-in and written as deltas from the previous event,
            // the singer change at 0 first.
            const uint32_t at = start + m_leadInTicks;
            if (!builder.SetEvent(at - previous, &note)) {
                return Fail("Out of memory while building the song.");
            }
            previous = at;
            ++info.notes;
        }
        builder.CloseBuffer();
        m_tracks.push_back(std::move(info));
    }
    return true;
}

}  // namespace cx::render
