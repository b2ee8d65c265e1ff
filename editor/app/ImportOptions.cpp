/*
 * Prepares the track selection for opening or importing a standard MIDI file. Init sets title,
 * prompt and offset mode, queries the database's singers, reads every track into a record, and
 * then turns the records into display rows. Records hold what the scan found: notes per channel,
 * names, meta-event counts, and the chosen singer per track and per channel. Rows hold what the
 * user sees and ticks. The caller edits rows through SetTicked, SetRowSinger and StepOffset. OnOK
 * validates the selection and the offset and writes the ticks back into the records or the channel
 * flags.
 */
#include "editor/app/ImportOptions.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/midi/MidiSequence.h"
#include "seqlib/model/TextEncoding.h"
#include "seqlib/model/TextField.h"
#include "seqlib/model/TypedFile.h"

namespace {

constexpr const char* kInvalidImport = "Cannot import the specified file.\n\n-> Invalid File";

int Box(const std::string& text, uint32_t flags)
{
    return cx::MessageBox(text, CSequenceFileIO::kCaption, flags);
}

// Formatted into a fixed 256-byte buffer, so longer results are cut off by snprintf.
std::string Format(const char* format, int a, int b = 0)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// Matches a text meta event whose data begins with "KX:". BuildRecord treats such a track as
// carrying the program's own text data.
bool StartsWithKx(const tagEvent& e)
{
    return e.status == 0xFF && e.data1 == 0x01 && e.length >= 3 && e.data[0] == 'K' && e.data[1] == 'X' && e.data[2] == ':';
}

}  // namespace

// Note-ons counted over all 16 channels.
int tagImportTrackRecord::TotalNotes() const
{
    int total = 0;
    for (int n : channelNotes) {
        total += n;
    }
    return total;
}

// Number of channels with at least one note; more than one gives a row the "Multi channel used"
// remark.
int tagImportTrackRecord::UsedChannels() const
{
    return static_cast<int>(std::count_if(channelNotes.begin(), channelNotes.end(), [](int n) { return n > 0; }));
}

CImportOptions::CImportOptions(int mode, const CMidiFileImage& file, int maximum, CArdelDBManager& database)
    : m_mode(mode), m_file(file), m_maximum(maximum), m_database(database)
{
}

// Non-ASCII text that is valid UTF-8 keeps every byte of 32 or above except 127, cut to kNameBytes
// on a character boundary. Everything else is scanned as stored text: single bytes in the
// printable ranges are kept, and a lead byte of 129–159 or 224–239 is kept together with its trail
// byte. The result is converted with StoredTextToUtf8.
std::string CImportOptions::CleanName(const std::string& raw)
{
    bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && IsValidUtf8(raw)) {
        // Text written by tools of today: keep it, without control characters.
        std::string kept;
        for (char c : raw) {
            if (static_cast<unsigned char>(c) >= 32 && c != 127) {
                kept += c;
            }
        }
        return std::string(Utf8Prefix(kept, kNameBytes));
    }
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw[i]);
        if ((b >= 32 && b <= 126) || (b >= 161 && b <= 223)) {
            if (out.size() + 1 <= kNameBytes) {
                out += raw[i];
            }
        } else if ((b >= 129 && b <= 159) || (b >= 224 && b <= 239)) {
            // A lead byte at the very end, or one followed by a byte outside the trail ranges, is
            // dropped. In the second case the following byte is examined on the next pass.
            if (i + 1 < raw.size()) {
                const auto t = static_cast<unsigned char>(raw[i + 1]);
                if ((t >= 64 && t <= 126) || (t >= 128 && t <= 252)) {
                    // A pair that would overflow kNameBytes is dropped whole, but its trail byte
                    // is still skipped so it is never read as a lead byte.
                    if (out.size() + 2 <= kNameBytes) {
                        out += raw[i];
                        out += raw[i + 1];
                    }
                    ++i;
                }
            }
        }
    }
    return StoredTextToUtf8(out);
}

// Order matters: records look up singers, so the singer list comes first, and rows are built from
// finished records. Open alone gives the "Open" texts. Any other mode is treated as import, and a
// mode with neither flag gains kModeImport.
bool CImportOptions::Init()
{
    if (m_mode & kModeOpen && !(m_mode & kModeImport)) {
        m_title = "Open Options";
        m_promptFormat = "Select tracks to read (max %d tracks).";
    } else {
        m_title = "Import Options";
        m_promptFormat = "Select tracks to import (max %d tracks).";
        if (!(m_mode & (kModeImport | kModeOpen))) {
            m_mode |= kModeImport;
        }
    }
    // Without kModeOffset the offset text is empty and kModeNoOffset is added, so later code can
    // tell that no offset was offered.
    if (m_mode & kModeOffset) {
        m_offsetText = "0";
    } else {
        m_offsetText.clear();
        m_mode |= kModeNoOffset;
    }
    BuildSingerList();
    if (!BuildRecords()) {
        return false;
    }
    BuildRows();
    // A single warning covers all tracks whose singer was replaced by the nearest match.
    if (std::any_of(m_records.begin(), m_records.end(), [](const tagImportTrackRecord& r) { return r.singerSubstituted; })) {
        Box("Some singer(s) specified in the file are not found in the singer list.\nThe singers are set to the default.",
            cx::MB_ICONWARNING);
    }
    return true;
}

std::string CImportOptions::GetPrompt() const
{
    return Format(m_promptFormat.c_str(), m_maximum);
}

void CImportOptions::StepOffset(int delta)
{
    // The result is clamped to 0..kMaxOffset; for example, "0" stepped by -1 stays "0".
    const int now = ParseInteger(m_offsetText);
    m_offsetText = std::to_string(std::clamp(now + delta, 0, kMaxOffset));
}

// Queries every language 0–127 with every program 0–127, so the list is ordered by language and
// then program.
void CImportOptions::BuildSingerList()
{
    m_singers.clear();
    for (int language = 0; language < 128; ++language) {
        for (int program = 0; program < 128; ++program) {
            std::string name;
            if (m_database.GetSingerName(name, language, program)) {
                m_singers.push_back({static_cast<uint16_t>(language), static_cast<uint16_t>(program), name});
            }
        }
    }
}

// Returns the exact match if there is one. Otherwise it returns the lowest program in the same
// language, then the first singer overall, and null only when the list is empty.
const tagImportSinger* CImportOptions::LookupSinger(int language, int program) const
{
    const tagImportSinger* lowest = nullptr;
    for (const tagImportSinger& s : m_singers) {
        if (s.language == language && s.program == program) {
            return &s;
        }
        if (s.language == language && (!lowest || s.program < lowest->program)) {
            lowest = &s;
        }
    }
    return lowest ? lowest : (m_singers.empty() ? nullptr : &m_singers.front());
}

// Empty string when no singer has exactly this language and program; no nearest match is used
// here.
std::string CImportOptions::SingerName(int language, int program) const
{
    for (const tagImportSinger& s : m_singers) {
        if (s.language == language && s.program == program) {
            return s.name;
        }
    }
    return {};
}

void CImportOptions::SetDefaultSinger(tagImportTrackRecord& record) const
{
    // Program -1 never matches exactly, so this picks the lowest program of language 0, or the
    // first singer. Both fall back to 0 when there are no singers at all.
    const tagImportSinger* s = LookupSinger(0, -1);
    const int language = s ? s->language : 0;
    const int program = s ? s->program : 0;
    record.language = language;
    record.program = program;
    record.channelLanguage.fill(language);
    record.channelProgram.fill(program);
}

void CImportOptions::FileSinger::Take(const tagEvent& e)
{
    // Only the first program change counts. Bank selects on controller 32 are taken only before
    // it, so the last one ahead of the program change sets the language.
    if ((e.status & 0xF0) == 0xB0 && e.data1 == 32 && program < 0) {
        language = e.data2;
    } else if ((e.status & 0xF0) == 0xC0 && program < 0) {
        program = e.data1;
    }
}

void CImportOptions::FileSinger::TakeLyric(const tagEvent& e)
{
    // Lyrics that are only whitespace do not count. Once any lyric is Japanese text, japanese
    // stays true.
    const std::string text = StoredTextToUtf8(std::string(reinterpret_cast<const char*>(e.data), e.length));
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        return;
    }
    lyrics = true;
    japanese = japanese || IsJapaneseText(text);
}

void CImportOptions::SetFileSinger(tagImportTrackRecord& record, const FileSinger& whole,
                                   const std::array<FileSinger, 16>& channels) const
{
    // The language the file names with its bank select, else the language its lyrics are in
    // (Japanese text, or any other text as English); the program its program change names.
    const auto choose = [&](const FileSinger& f, int32_t& language, int32_t& program) {
        // Bank select 1 gives language 1, and any other bank select gives 0. Without a bank
        // select, non-Japanese lyrics give 1, and Japanese lyrics or no lyrics give 0. A missing
        // program change searches for program 0.
        const int wanted = f.language >= 0 ? (f.language == 1 ? 1 : 0) : (f.lyrics && !f.japanese ? 1 : 0);
        if (const tagImportSinger* s = LookupSinger(wanted, std::max(0, f.program))) {
            language = s->language;
            program = s->program;
        }
    };
    choose(whole, record.language, record.program);
    for (size_t ch = 0; ch < channels.size(); ++ch) {
        // A channel without its own bank select sings in the language of the track's lyrics.
        FileSinger f = channels[ch];
        f.lyrics = whole.lyrics;
        f.japanese = whole.japanese;
        choose(f, record.channelLanguage[ch], record.channelProgram[ch]);
    }
}

// A format 0 file can be split into one row per channel if the user answers Yes. Tracks beyond
// kMaxRecords are ignored after a warning, and one unreadable track fails the whole build.
bool CImportOptions::BuildRecords()
{
    m_records.clear();
    if (m_file.GetFormat() == 0 &&
        Box("Dispatch multichannel to each track ?", cx::MB_YESNO | cx::MB_ICONQUESTION) == cx::IDYES) {
        m_channelMode = true;
    }
    int count = m_file.GetTrackCount();
    if (count > kMaxRecords) {
        Box(Format("This file contains more than %d tracks in total.\nReduced the number of tracks to %d.", kMaxRecords,
                   kMaxRecords),
            cx::MB_ICONWARNING);
        count = kMaxRecords;
    }
    for (int i = 0; i < count; ++i) {
        tagImportTrackRecord record;
        if (!BuildRecord(i, record)) {
            return false;
        }
        m_records.push_back(std::move(record));
    }
    return true;
}

bool CImportOptions::BuildRecord(int index, tagImportTrackRecord& record)
{
    std::unique_ptr<CxMidiTrack> track = m_file.ReadTrack(index);
    if (!track) {
        Box(kInvalidImport, cx::MB_ICONWARNING);
        return false;
    }
    bool haveName = false, haveInstrument = false;
    FileSinger whole;
    std::array<FileSinger, 16> channels;
    tagEvent e{};
    while (track->GetEvent(&e)) {
        // Bank select and program change feed both the track-wide singer and the singer of the
        // event's channel.
        if (e.status < 0xF0 && ((e.status & 0xF0) == 0xB0 || (e.status & 0xF0) == 0xC0)) {
            whole.Take(e);
            channels[e.status & 0x0F].Take(e);
        } else if (e.status == 0xFF && e.data1 == 0x05) {
            whole.TakeLyric(e);
        }
        // A note-on with velocity 0 is not counted.
        if ((e.status & 0xF0) == 0x90 && e.status < 0xF0 && e.data2 > 0) {
            ++record.channelNotes[e.status & 0x0F];
            if (record.firstNoteChannel < 0) {
                record.firstNoteChannel = e.status & 0x0F;
            }
        } else if (e.status == 0xFF) {
            const std::string text(reinterpret_cast<const char*>(e.data), e.length);
            // Only the first track name and the first instrument name are kept; later ones are
            // ignored.
            if (e.data1 == 0x03 && !haveName) {
                haveName = true;
                record.trackName = CleanName(text);
            } else if (e.data1 == 0x04 && !haveInstrument) {
                haveInstrument = true;
                record.instrumentName = CleanName(text);
            } else if (e.data1 == 0x51) {
                ++record.tempoCount;
            } else if (e.data1 == 0x58) {
                ++record.timeSignatureCount;
            } else if (e.data1 == 0x59) {
                ++record.keySignatureCount;
            } else if (StartsWithKx(e)) {
                record.hasText = 1;
            }
        }
    }
    const int error = track->GetLastError();
    // Running to the end of the track without another error is the normal finish; any other error
    // rejects the file.
    if (error != kSmfNone && error != kSmfEndOfTrack) {
        Box(kInvalidImport, cx::MB_ICONWARNING);
        return false;
    }
    if (record.trackName.empty()) {
        // Unnamed tracks are numbered from 1, so index 2 becomes "Track3".
        record.trackName = "Track" + std::to_string(index + 1);
    }
    SetDefaultSinger(record);
    // Tracks without the program's text take their singer from their MIDI events; tracks with it
    // take the singer from the text's sections.
    if (!record.hasText) {
        SetFileSinger(record, whole, channels);
        return true;
    }
    std::string joined;
    const bool joinedOk = CSequenceFileIO::JoinPieces(*m_file.ReadTrack(index), joined) != 0;
    CxTypedFile text;
    if (joinedOk) {
        text.Load(joined.data(), joined.size(), 0);
        std::string version;
        CxEntryMap* common = text.GetEntryMap("Common");
        if (!common || !common->Lookup("Version", version)) {
            Box(kInvalidImport, cx::MB_ICONWARNING);
            return false;
        }
        // Only the trailing digits of the version string are compared with kVersion; for "V3" that
        // is 3.
        size_t digits = version.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(version[digits - 1]))) {
            --digits;
        }
        if (ParseInteger(version.substr(digits)) != CSequenceFileIO::kVersion) {
            Box("Cannot import Cantorix Midi file of Version 1.0.\nTo import the file, you should \"open\" it, save it "
                "again, and then import it.",
                cx::MB_ICONWARNING);
            return false;
        }
    }
    // A text that could not be joined, or has no sections, keeps the default singer.
    if (!joinedOk || text.GetSectionCount() == 0) {
        return true;
    }
    // The last singer at position 0 that names its icon's section.
    CxEntryMap* list = text.GetEntryMap("EventList");
    std::string singerSection;
    if (list) {
        std::string key, value;
        for (SectionPosition pos = list->GetStartPosition(); pos;) {
            list->GetNextAssoc(pos, key, value);
            // Only entries whose key parses to 0 are considered. Each value is a comma-separated
            // list of section names, and the last Singer section with a non-empty IconHandle wins.
            if (ParseDecOrHexLong(key) != 0) {
                continue;
            }
            size_t from = 0;
            for (;;) {
                const size_t comma = value.find(',', from);
                const std::string name = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                const std::string handle = text.ReadAt(name, "IconHandle", nullptr);
                if (text.ReadAt(name, "Type", nullptr) == "Singer" && !handle.empty()) {
                    singerSection = handle;
                }
                if (comma == std::string::npos) {
                    break;
                }
                from = comma + 1;
            }
        }
    }
    if (singerSection.empty()) {
        return true;
    }
    const int language = ParseInteger(text.ReadAt(singerSection, "Language", nullptr));
    const int program = ParseInteger(text.ReadAt(singerSection, "Program", nullptr));
    if (const tagImportSinger* s = LookupSinger(language, program)) {
        record.language = s->language;
        record.program = s->program;
        // Marked substituted when LookupSinger had to fall back to another language or program
        // than the file named.
        record.singerSubstituted = s->language != language || s->program != program ? 1 : 0;
    }
    return true;
}

void CImportOptions::BuildRows()
{
    m_rows.clear();
    int ticked = 0;
    // Channel mode shows 16 rows built from the first record only, ticking every channel that has
    // notes, with no limit from m_maximum.
    if (m_channelMode) {
        const tagImportTrackRecord* first = m_records.empty() ? nullptr : &m_records.front();
        for (int ch = 0; ch < kChannels; ++ch) {
            Row row;
            row.track = "Ch. " + std::to_string(ch + 1);
            const int notes = first ? first->channelNotes[ch] : 0;
            row.ticked = notes > 0;
            if (first) {
                row.name = !first->trackName.empty() ? first->trackName
                           : !first->instrumentName.empty() ? first->instrumentName : "-----";
                row.singer = SingerName(first->channelLanguage[ch], first->channelProgram[ch]);
            }
            row.notes = notes ? std::to_string(notes) : "-";
            m_rows.push_back(row);
        }
        return;
    }
    for (size_t i = 0; i < m_records.size(); ++i) {
        const tagImportTrackRecord& r = m_records[i];
        Row row;
        row.track = "MTrk " + std::to_string(i + 1);
        const int notes = r.TotalNotes();
        // Ticks the first m_maximum tracks that have notes or text. With a maximum of 2 and such
        // tracks at rows 1, 3 and 4, rows 1 and 3 are ticked.
        if ((notes > 0 || r.hasText) && ticked < m_maximum) {
            row.ticked = true;
            ++ticked;
        }
        row.name = !r.trackName.empty() ? r.trackName : !r.instrumentName.empty() ? r.instrumentName : "-----";
        row.notes = notes ? std::to_string(notes) : "-";
        row.remarks = r.hasText ? "CANTORIX" : r.UsedChannels() > 1 ? "Multi channel used" : "";
        row.singer = SingerName(r.language, r.program);
        m_rows.push_back(row);
    }
}

void CImportOptions::SetTicked(int row, bool ticked)
{
    if (row >= 0 && row < static_cast<int>(m_rows.size())) {
        m_rows[row].ticked = ticked;
    }
}

int CImportOptions::CountTicked() const
{
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.ticked; }));
}

// In channel mode the row is a channel of the first record; otherwise it is the record with the
// same index. The singer list is rebuilt before the name lookup, so the row shows the current
// database name.
void CImportOptions::SetRowSinger(int row, int language, int program)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || m_records.empty()) {
        return;
    }
    if (m_channelMode) {
        m_records.front().channelLanguage[row] = language;
        m_records.front().channelProgram[row] = program;
    } else {
        m_records[row].language = language;
        m_records[row].program = program;
    }
    BuildSingerList();
    m_rows[row].singer = SingerName(language, program);
}

// Checks run in order: nothing ticked, too many ticked, then the offset. An offset that is not all
// digits, longer than 9 characters, or above kMaxOffset is reset to "0" and the dialog stays open.
bool CImportOptions::OnOK()
{
    const bool digits =
        std::all_of(m_offsetText.begin(), m_offsetText.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    const int ticked = CountTicked();
    if (ticked == 0) {
        Box("No track selected !", cx::MB_ICONWARNING);
        return false;
    }
    if (ticked > m_maximum) {
        Box(kTooManyTracks, cx::MB_ICONWARNING);
        return false;
    }
    const int offset = digits ? ParseInteger(m_offsetText.substr(0, 9)) : 0;
    if (!digits || m_offsetText.size() > 9 || offset > kMaxOffset) {
        Box("Invalid offset.", cx::MB_ICONWARNING);
        m_offsetText = "0";
        return false;
    }
    // Ticks are written back only after every check passes, as per-channel flags in channel mode
    // or as notTicked per record otherwise.
    if (m_channelMode) {
        for (int ch = 0; ch < kChannels; ++ch) {
            m_channelFlags[ch] = m_rows[ch].ticked ? 1 : 0;
        }
    } else {
        for (size_t i = 0; i < m_records.size(); ++i) {
            m_records[i].notTicked = m_rows[i].ticked ? 0 : 1;
        }
    }
    m_offset = std::clamp(offset, 0, kMaxOffset);
    return true;
}
