// Opening and importing: the file image split into tracks, the editor's files rebuilt from their
// text pieces, other Standard MIDI Files converted, the block files, and the small helpers.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "editor/app/ImportOptions.h"
#include "editor/app/SequenceFileIO.h"
#include "platform/MemoryPolicy.h"
#include "platform/MessageBox.h"
#include "platform/ReplaceFile.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/midi/GlobalBuffer.h"
#include "seqlib/midi/MidiSequence.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/SampaTransformer.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/TextEncoding.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Headlines of the two-part failure messages: the first for opening a file, the second for
// importing one into a song that is already open.
constexpr const char* kCannotOpen = "Cannot open the specified file.";
constexpr const char* kCannotImport = "Cannot import the specified file.";

// Reads four bytes with the most significant byte first, as every length in a Standard MIDI File
// is stored. The caller must make sure that four bytes can be read; for example, 00 00 00 06 gives
// 6.
uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Reads two bytes with the most significant byte first; for example, 01 E0 gives 480.
uint16_t BigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Joins a headline and its cause with a blank line and an arrow, for example "Cannot open the
// specified file.\n\n-> Invalid File".
std::string TwoPart(const char* first, const std::string& second)
{
    return std::string(first) + "\n\n-> " + second;
}

// A text meta event (FF 01) whose data starts with "KX:". The length test comes before the
// comparison, so an event shorter than three bytes is never read past its end.
bool IsKxPiece(const tagEvent& e)
{
    return e.status == 0xFF && e.data1 == 0x01 && e.length >= 3 && e.data && std::memcmp(e.data, "KX:", 3) == 0;
}

// Drops control bytes and spaces (every byte at or below 0x20) from both ends. The unsigned cast
// keeps bytes of 0x80 and above, such as UTF-8 letters, from counting as negative and being
// stripped. A string that is blank throughout gives an empty string.
std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') {
        ++a;
    }
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') {
        --b;
    }
    return s.substr(a, b - a);
}

// One event of a MIDI track with its absolute tick.
struct MidiEvent {
    // Absolute tick in the file's own division; it is not yet rescaled to 480.
    uint32_t tick;
    uint8_t status, data1, data2;
    // Payload of a meta or system event, as the track reader returned it.
    const uint8_t* data;
    uint32_t length;
};

// The track's events (channel messages of one channel only, when channel >= 0); the result is
// the reader's last code.
int ReadEvents(const CMidiFileImage& image, int index, int channel, std::vector<MidiEvent>& out)
{
    // A fresh, rewound copy of the track, so this read starts at the first event and moves no
    // other reader's position.
    std::unique_ptr<CxMidiTrack> track = image.ReadTrack(index);
    if (!track) {
        return kSmfInvalidTrack;
    }
    tagEvent e{};
    while (track->GetEvent(&e)) {
        // The channel test applies to channel messages (status below F0) only; meta and system
        // events always pass. With channel 2, for example, 0x92 is kept and 0x93 is dropped.
        if (channel >= 0 && e.status < 0xF0 && (e.status & 0x0F) != channel) {
            continue;
        }
        out.push_back({track->GetTickPosition(), e.status, e.data1, e.data2, e.data, e.length});
    }
    // Callers accept kSmfNone and kSmfEndOfTrack as a complete read and treat any other code as a
    // failure.
    return track->GetLastError();
}

// Rescales a tick from the file's division to 480 per quarter, rounding to the nearest tick and
// capping at kMaxClock. The product is taken in 64 bits so that large ticks cannot overflow. With
// division 96, tick 100 gives (48000 + 48) / 96 = 500. The division is never 0, because ParseImage
// refuses that file.
uint32_t Tick480(uint32_t t, int division)
{
    if (division == 480) {
        return t;
    }
    const uint64_t v = (uint64_t{t} * 480 + static_cast<uint64_t>(division) / 2) / static_cast<uint64_t>(division);
    return static_cast<uint32_t>(std::min<uint64_t>(v, kMaxClock));
}

std::string TrackNameOf(const tagImportTrackRecord& r)
{
    // The track name when the record has one, else the instrument name, with the blank ends
    // trimmed.
    return Trim(!r.trackName.empty() ? r.trackName : r.instrumentName);
}

// A meta event the master track takes (tempo, time or key signature), at its tick.
struct MasterMeta {
    uint32_t tick;
    // One of kMasterTempo, kMasterTimeSignature or kMasterKeySignature.
    uint32_t kind;
    // The tempo as its 24-bit number, or the first two data bytes packed with the first one in the
    // low byte.
    uint32_t value;
};

// Turns a tempo (FF 51), time signature (FF 58) or key signature (FF 59) meta event into a
// MasterMeta. Other events are ignored, and so are events too short to hold the bytes read here.
// Tempo bytes 07 A1 20 give 500000; a tempo of 0 is dropped. Time signature bytes 04 02 are packed
// as 0x0204.
void CollectMasterMeta(const tagEvent& e, uint32_t tick, std::vector<MasterMeta>& metas)
{
    if (e.status != 0xFF) {
        return;
    }
    if (e.data1 == 0x51 && e.length >= 3) {
        const uint32_t tempo = uint32_t{e.data[0]} << 16 | uint32_t{e.data[1]} << 8 | e.data[2];
        if (tempo != 0) {
            metas.push_back({tick, kMasterTempo, tempo});
        }
    } else if (e.data1 == 0x58 && e.length >= 2) {
        metas.push_back({tick, kMasterTimeSignature, uint32_t{e.data[0]} | uint32_t{e.data[1]} << 8});
    } else if (e.data1 == 0x59 && e.length >= 2) {
        metas.push_back({tick, kMasterKeySignature, uint32_t{e.data[0]} | uint32_t{e.data[1]} << 8});
    }
}

// The "KX:" pieces of one track, taken event by event and joined in the order of their numbers.
class PieceJoiner {
public:
    // Accepts a piece of the form "KX:<number>:<text>"; any other event is passed over. The piece
    // keeps a pointer into the event's bytes and does not copy them, so those bytes must still
    // exist when Join runs.
    void Add(const tagEvent& e)
    {
        if (!IsKxPiece(e)) {
            return;
        }
        uint32_t colon = 0;
        // The second colon is searched for only among bytes 3 to 126, so a number that does not
        // end within that span counts as malformed.
        for (uint32_t i = 3; i < e.length && i <= 126; ++i) {
            if (e.data[i] == ':') {
                colon = i;
                break;
            }
        }
        // Colon 0 means that no second colon was found, colon 3 means an empty number, and more
        // than nine digits could overflow 32 bits. Any of these marks the whole track malformed.
        // For example, "KX:0012:..." has its colon at 7 and gives the number 12.
        if (colon == 0 || colon == 3 || colon - 3 > 9) {
            m_valid = false;
            return;
        }
        uint32_t number = 0;
        for (uint32_t i = 3; i < colon; ++i) {
            // A non-digit marks the track malformed, but the loop still runs to the end; Join then
            // refuses the track as a whole.
            if (!std::isdigit(e.data[i])) {
                m_valid = false;
            }
            number = number * 10 + static_cast<uint32_t>(e.data[i] - '0');
        }
        m_pieces.push_back({number, e.data + colon + 1, e.length - colon - 1});
    }

    // The length of the joined text.
    size_t Size() const
    {
        size_t size = 0;
        for (const Piece& p : m_pieces) {
            size += p.length;
        }
        return size;
    }

    // 1 with the joined text; 0 for a missing, repeated or malformed number.
    int Join(std::string& out) const
    {
        out.clear();
        if (!m_valid) {
            return 0;
        }
        // The piece numbers must be exactly 0 to n−1, each one used once. Pieces numbered 1 and 0
        // join in the order 0, then 1. Pieces numbered 0 and 2 fail, because 2 is not below the
        // count of 2.
        std::vector<const Piece*> byNumber(m_pieces.size(), nullptr);
        size_t size = 0;
        for (const Piece& p : m_pieces) {
            if (p.number >= m_pieces.size() || byNumber[p.number]) {
                return 0;
            }
            byNumber[p.number] = &p;
            size += p.length;
        }
        out.reserve(size);
        // Every slot is filled at this point: n distinct numbers below n cover every slot. A track
        // with no pieces joins to an empty text and still returns 1.
        for (const Piece* p : byNumber) {
            out.append(reinterpret_cast<const char*>(p->data), p->length);
        }
        return 1;
    }

private:
    struct Piece {
        uint32_t number;
        const uint8_t* data;
        uint32_t length;
    };
    std::vector<Piece> m_pieces;
    bool m_valid = true;
};

// Up to this many threads read the tracks of a file; each reads whole tracks. A small file is
// read on the calling thread alone: starting a thread costs more than reading its tracks. Each
// thread holds one track's parsed text (megabytes) at a time in fresh memory of its own, and
// fresh pages are dear: past four threads a 16-track song opens no faster.
unsigned ReaderThreads(size_t tracks, size_t bytes)
{
    // With 1 MB over 16 tracks on 8 cores, 4 threads are used; with 3 tracks, 3 threads; a file
    // under 256 KB is read on the calling thread only.
    constexpr size_t kThreadedFrom = 256 * 1024;
    constexpr size_t kMostThreads = 4;
    if (bytes < kThreadedFrom) {
        return 1;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A track count of 0 still counts as 1, so the result is never 0.
    return static_cast<unsigned>(std::min<size_t>({cores, kMostThreads, std::max<size_t>(tracks, 1)}));
}

// Calls work(i) for every i below count on up to ReaderThreads threads, this one among them, and
// throws the first exception again here once all are done.
template <class Work>
void ForEachTrack(size_t count, size_t bytes, Work&& work)
{
    // Each index is taken exactly once from this shared counter, by whichever thread asks next.
    // Once the counter passes count, every thread leaves its loop.
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex lock;
    auto run = [&] {
        for (size_t i = next++; i < count; i = next++) {
            // A throwing index does not stop the loop, so the other tracks are still read. Only
            // the first exception is kept, under the lock.
            try {
                work(i);
            } catch (...) {
                std::lock_guard<std::mutex> hold(lock);
                if (!failure) {
                    failure = std::current_exception();
                }
            }
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < ReaderThreads(count, bytes); ++t) {
        try {
            // The threads capture run, and through it the locals above, by reference. Every thread
            // is joined before this function returns.
            threads.emplace_back([&run] {
                // A thread builds megabytes of tracks in a heap of its own.
                cx::AdviseHugePagesForThreadHeap();
                run();
            });
        } catch (const std::system_error&) {
            // Failing to start a thread is not an error: fewer threads share the same counter, and
            // the calling thread always takes part.
            break;  // the threads there are do the work
        }
    }
    run();
    for (std::thread& t : threads) {
        t.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// The track's first singer icon, but only when the first event the singer view finds is a singer;
// otherwise the result is null. An icon that is not a singer also gives null.
CIconSinger* FirstSinger(CSequenceObject* track)
{
    CCsqEventSinger view;
    view.Attach(track);
    view.SeekToBegin();
    if (view.GetNext() != kEventSinger) {
        return nullptr;
    }
    return dynamic_cast<CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
}

}  // namespace

// ---- the image ----

CMidiFileImage::CMidiFileImage() : m_sequence(std::make_unique<CxMidiSequence>()) {}
// Parse copies the bytes into m_bytes. ParseInPlace reads the caller's bytes, which must outlive
// every ReadTrack. ParseOwned keeps the bytes until Release.
CMidiFileImage::~CMidiFileImage() = default;

int CMidiFileImage::Parse(const uint8_t* data, size_t size)
{
    return ParseImage(data, size, true);
}

int CMidiFileImage::ParseInPlace(const uint8_t* data, size_t size)
{
    return ParseImage(data, size, false);
}

int CMidiFileImage::ParseOwned(std::unique_ptr<uint8_t[]> data, size_t size)
{
    m_owned = std::move(data);
    return ParseImage(m_owned.get(), size, false);
}

// Frees the parsed tracks and their bytes. Format, division and m_size are kept, so GetDivision
// still answers afterwards, as BuildFromText needs when it applies the master metas after Release.
void CMidiFileImage::Release()
{
    m_sequence = std::make_unique<CxMidiSequence>();
    m_tracks = 0;
    m_bytes = {};
    m_owned.reset();
}

int CMidiFileImage::ParseImage(const uint8_t* data, size_t size, bool copy)
{
    // The whole image must fit in the 32-bit length given to the sequence, and must be large
    // enough for the chunk tag and its length.
    if (!data || size < 8 || size > 0xFFFFFFFFu) {
        return kSmfInvalidFile;
    }
    size_t at = 0;
    if (std::memcmp(data, "MThd", 4) != 0) {
        // A file may carry a 128-byte prefix before "MThd"; it is skipped. 136 bytes is the prefix
        // plus the eight header bytes.
        if (size < 136 || std::memcmp(data + 128, "MThd", 4) != 0) {
            return kSmfInvalidFile;
        }
        at = 128;
    }
    m_bytes.clear();
    if (copy) {
        m_bytes.assign(data + at, data + size);
    }
    const uint8_t* p = copy ? m_bytes.data() : data + at;
    const size_t n = size - at;
    m_size = n;
    const uint32_t headerLength = BigEndian32(p + 4);
    // A header length of at least 6 that still fits means n is at least 14, so the format, track
    // count and division fields read next lie inside the image.
    if (headerLength < 6 || headerLength > n - 8) {
        return kSmfInvalidFile;
    }
    const uint16_t format = BigEndian16(p + 8);
    const uint16_t tracks = BigEndian16(p + 10);
    const uint16_t division = BigEndian16(p + 12);
    // Ticks per quarter only: no timecode, and nothing to divide by zero.
    if (division == 0 || (division & 0x8000)) {
        return kSmfInvalidFile;
    }
    if (!m_sequence->Create(p, static_cast<uint32_t>(n))) {
        return m_sequence->GetErrorCode() ? m_sequence->GetErrorCode() : kSmfInvalidFile;
    }
    // With zero tracks, no track list is prepared; Classify later decides on the format alone.
    if (tracks > 0 && !m_sequence->PrepareTrackList(format, tracks, division)) {
        return m_sequence->GetErrorCode() ? m_sequence->GetErrorCode() : kSmfInvalidFile;
    }
    m_format = format;
    m_tracks = tracks;
    m_division = division;
    size_t pos = 8 + size_t{headerLength};
    for (int i = 0; i < tracks; ++i) {
        // pos never passes n, because each chunk's length was checked to fit. So n − pos cannot
        // wrap, and eight more bytes are checked before the tag and its length are read. Chunks
        // after the declared track count are never looked at.
        if (n - pos < 8 || std::memcmp(p + pos, "MTrk", 4) != 0) {
            return kSmfInvalidFile;
        }
        const uint32_t length = BigEndian32(p + pos + 4);
        if (length > n - pos - 8) {
            return kSmfInvalidFile;
        }
        if (!m_sequence->AddNewTrack(p + pos + 8, length)) {
            return m_sequence->GetErrorCode() ? m_sequence->GetErrorCode() : kSmfInvalidFile;
        }
        pos += 8 + size_t{length};
    }
    return kSmfNone;
}

int CMidiFileImage::GetFormat() const
{
    return m_format;
}

int CMidiFileImage::GetTrackCount() const
{
    return m_tracks;
}

int CMidiFileImage::GetDivision() const
{
    return m_division;
}

// Returns a copy rewound to its start, so each caller, including each of ForEachTrack's threads,
// walks a track with its own read position. The result is null for an index the sequence does not
// hold.
std::unique_ptr<CxMidiTrack> CMidiFileImage::ReadTrack(int i) const
{
    const CxMidiTrack* track = m_sequence->GetTrack(i);
    if (!track) {
        return nullptr;
    }
    auto copy = std::make_unique<CxMidiTrack>(*track);
    copy->SeekToBegin();
    copy->SetChannelFilter(-1, 1);
    return copy;
}

// ---- the file object ----

CSequenceFileIO::CSequenceFileIO(tagSequenceFileEnvironment environment) : m_environment(environment)
{
    // Without settings from the host, the object owns a default set, so System() always has a
    // target.
    if (!m_environment.system) {
        m_ownSystem = std::make_unique<tagSystemSettings>();
        m_environment.system = m_ownSystem.get();
    }
}

CSequenceFileIO::~CSequenceFileIO() = default;

CArdelDBManager& CSequenceFileIO::Database() const
{
    // Falls back to the global database theQPL when the environment names none.
    return m_environment.database ? *m_environment.database : theQPL;
}

std::unique_lock<std::mutex> CSequenceFileIO::HoldDatabase() const
{
    // Locks only in the readers that BuildFromText creates, which share one mutex; elsewhere the
    // lock is empty and holds nothing.
    return m_databaseLock ? std::unique_lock<std::mutex>(*m_databaseLock) : std::unique_lock<std::mutex>();
}

tagSystemSettings& CSequenceFileIO::System() const
{
    return *m_environment.system;
}

// Every text shown is also kept in m_messages. The result is the message box's answer.
int CSequenceFileIO::Message(const std::string& text, uint32_t flags)
{
    m_messages.push_back(text);
    return cx::MessageBox(text, kCaption, flags);
}

void CSequenceFileIO::ReportWarnings(const std::string& prefix)
{
    struct Bit {
        int bit;
        const char* text;
        uint32_t icon;
    };
    static constexpr Bit kBits[] = {
        {kWarnUserIconReverted,
         "Some User Icons don't correspond to Expression Library.\nThese Icons will revert to Original Icon Name.",
         cx::MB_ICONINFORMATION},
        {kWarnIconReverted,
         "Some Icons don't correspond to Expression Library.\nThese Icons will revert to Default Icon Name.",
         cx::MB_ICONINFORMATION},
        {kWarnIconMissing, "Some Icons couldn't be loaded because there was a problem in the Expression Library.",
         cx::MB_ICONWARNING},
        {kWarnInvalidFile, "Invalid CANTORIX MIDI file !", cx::MB_ICONWARNING},
        {kWarnSingerMissing,
         "Some singer(s) specified in the file are not found in the singer list.\nThe singers are set to the default.",
         cx::MB_ICONWARNING},
        {kWarnStartSingerAdded, "Some track(s) have no singer at their start.\nThe default singer is set there.",
         cx::MB_ICONWARNING},
    };
    // Each warning bit that is set gets a box of its own, in the table's order. A prefix, such as
    // a block's track name, heads each text. The bits themselves are left set.
    for (const Bit& b : kBits) {
        if (m_warning & b.bit) {
            Message(prefix.empty() ? std::string(b.text) : prefix + "\n\n" + b.text, b.icon);
        }
    }
    // The lyric box appears only when there are issues to list. The list is emptied once it has
    // been shown, so the next report does not repeat it.
    if ((m_warning & kWarnLyricsNotConverted) && !m_lyricIssues.empty()) {
        std::string text = "Some lyrics cannot be sung as written and sing the default vowel:\n";
        for (const std::string& issue : m_lyricIssues) text += "\n" + issue;
        text += "\n\nGive the track a singer of the lyrics' language (Singer lane), or change the lyrics.";
        Message(prefix.empty() ? text : prefix + "\n\n" + text, cx::MB_ICONINFORMATION);
        m_lyricIssues.clear();
    }
}

int FileExists(const std::string& path, int report)
{
    std::error_code ec;
    // The error_code overload does not throw. An empty path, a directory or an unreadable path
    // gives 0, with a warning box when report is set.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        return 1;
    }
    if (report) {
        cx::MessageBox("File not found !\n\n" + path, CSequenceFileIO::kCaption, cx::MB_ICONWARNING);
    }
    return 0;
}

std::string CSequenceFileIO::ReplaceExtension(const std::string& path, const std::string& extension)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot counts only within the last name. "dir.v2/song" with "txt" keeps the whole path as the
    // stem and gives "dir.v2/song.txt", while "a/b.mid" gives "a/b.txt". A leading dot on the
    // extension is dropped, so it is not doubled.
    const size_t dot = path.find_last_of('.');
    const std::string ext = !extension.empty() && extension.front() == '.' ? extension.substr(1) : extension;
    const std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
    return stem + "." + ext;
}

// ---- pieces and classification ----

int CSequenceFileIO::JoinPieces(const CxMidiTrack& source, std::string& out)
{
    // Works on a copy, so the caller's track keeps its position. The result is Join's: 1 with the
    // text, which is empty for a track without pieces, or 0 for malformed piece numbers.
    CxMidiTrack track(source);
    track.SeekToBegin();
    track.SetChannelFilter(-1, 1);
    PieceJoiner joiner;
    tagEvent e{};
    while (track.GetNonChannelEvent(&e)) {
        joiner.Add(e);
    }
    return joiner.Join(out);
}

// Returns 1 for a file whose tracks carry "KX:" text pieces, 0 for a plain MIDI file, and −1 when
// a track cannot be read. The answer for one track stops at its first piece and reads no further.
int CSequenceFileIO::Classify(const CMidiFileImage& image)
{
    auto answer = [&](int i) {
        std::unique_ptr<CxMidiTrack> track = image.ReadTrack(i);
        if (!track) {
            return -1;
        }
        tagEvent e{};
        while (track->GetNonChannelEvent(&e)) {
            if (IsKxPiece(e)) {
                return 1;
            }
        }
        const int error = track->GetLastError();
        return error == kSmfNone || error == kSmfEndOfTrack ? 0 : -1;
    };
    const int tracks = image.GetTrackCount();
    // A file without tracks counts as a text file when it is format 1, and as invalid otherwise.
    if (tracks == 0) {
        return image.GetFormat() == 1 ? 1 : -1;
    }
    // With several tracks in format 1 or 2, track 0 is not examined. Every later track must carry
    // pieces; the first one that does not decides, as plain (0) or unreadable (−1).
    if (image.GetFormat() != 0 && tracks > 1) {
        for (int i = 1; i < tracks; ++i) {
            const int a = answer(i);
            if (a != 1) {
                return a;
            }
        }
        return 1;
    }
    return answer(0);
}

// ---- the master track ----

namespace {

// The master track's events from the metas of every track, in the order of the tracks.
int ApplyMasterMetas(std::vector<MasterMeta>& metas, int division, CMasterTrack* master)
{
    using Meta = MasterMeta;
    // The sort is stable, so metas at the same tick keep the order of their tracks and, within a
    // track, of the file.
    std::stable_sort(metas.begin(), metas.end(), [](const Meta& a, const Meta& b) { return a.tick < b.tick; });
    uint32_t tempo = master->GetInitialTempo();
    const tagTimeSignature sig0 = master->GetInitialTimeSig();
    uint32_t signature = uint32_t{sig0.numerator} | uint32_t{sig0.denominator} << 8;
    uint32_t key = master->GetInitialKeySig();
    bool haveTempo = false, haveSignature = false, haveKey = false;
    // At tick 0, only the first meta of each kind replaces the master's initial value; later ones
    // at tick 0 are dropped.
    for (const Meta& m : metas) {
        if (m.tick > 0) {
            break;
        }
        if (m.kind == kMasterTempo && !haveTempo) {
            tempo = m.value;
            haveTempo = true;
        } else if (m.kind == kMasterTimeSignature && !haveSignature) {
            signature = m.value;
            haveSignature = true;
        } else if (m.kind == kMasterKeySignature && !haveKey) {
            key = m.value;
            haveKey = true;
        }
    }
    master->SetInitialTempo(tempo);
    master->SetInitialTimeSig({static_cast<uint8_t>(signature & 0xFF), static_cast<uint8_t>(signature >> 8)});
    master->SetInitialKeySig(key);
    // The three start events come first. The last field of a tempo entry carries the tempo in
    // force before it; at the start, that is the same tempo.
    tagMasterEventEntry entry{0, kMasterTempo, 0, tempo, tempo};
    int ok = master->AddEvent(&entry);
    entry = {0, kMasterTimeSignature, 0, signature, 0};
    ok = ok && master->AddEvent(&entry);
    entry = {0, kMasterKeySignature, 0, key, 0};
    ok = ok && master->AddEvent(&entry);
    uint32_t previous = 0;
    for (const Meta& m : metas) {
        // Once an AddEvent fails, the remaining metas are skipped and the failure is returned.
        if (m.tick == 0 || !ok) {
            continue;
        }
        // current refers to the running value of this meta's kind, so a change that repeats the
        // value in force adds no event.
        uint32_t& current = m.kind == kMasterTempo ? tempo : m.kind == kMasterTimeSignature ? signature : key;
        if (m.value == current) {
            continue;
        }
        const uint32_t clock = Tick480(m.tick, division);
        // Deltas count from the last event written, in 480 ticks. With division 960, a tempo
        // change at tick 1920 lands at clock 960 and gets delta 960 after the start.
        entry = {clock - previous, m.kind, 0, m.value, m.kind == kMasterTempo ? current : 0};
        ok = master->AddEvent(&entry);
        previous = clock;
        current = m.value;
    }
    return ok;
}

}  // namespace

int CSequenceFileIO::BuildMasterTrack(const CMidiFileImage& image, CMasterTrack* master)
{
    if (!master) {
        return 0;
    }
    std::vector<MasterMeta> metas;
    // Metas are gathered from every track; a track that cannot be read is skipped and is not an
    // error.
    for (int i = 0; i < image.GetTrackCount(); ++i) {
        std::unique_ptr<CxMidiTrack> track = image.ReadTrack(i);
        if (!track) {
            continue;
        }
        tagEvent event{};
        while (track->GetNonChannelEvent(&event)) {
            CollectMasterMeta(event, track->GetTickPosition(), metas);
        }
    }
    return ApplyMasterMetas(metas, image.GetDivision(), master);
}

// ---- singers ----

CIconObject* CSequenceFileIO::CreateSingerIcon(int language, int program)
{
    // The database stays locked for the whole search and for creating the icon.
    const std::unique_lock<std::mutex> hold = HoldDatabase();
    CArdelDBManager& db = Database();
    CCrossReferenceMap map;
    db.GetVariationReferenceMap(map, kIconSinger, 1);
    uint32_t exact = 0, sameLanguage = 0, first = 0;
    for (CCrossReferenceMap::Position p = map.GetHeadPosition(); p;) {
        uint32_t id = 0;
        map.GetNext(p, &id, nullptr);
        const int variation = CArdelDBManager::VariationFromID(id);
        // A variation holds the language in bits 8 to 15 and the program in the low byte; 0x0103,
        // for example, is language 1, program 3.
        const int l = (variation >> 8) & 0xFF, pr = variation & 0xFF;
        if (!first) {
            first = id;
        }
        if (!sameLanguage && l == language) {
            sameLanguage = id;
        }
        if (l == language && pr == program) {
            exact = id;
            break;
        }
    }
    // An exact match is used without a warning. Otherwise the first singer of the language, or
    // else the first singer of all, is used, and kWarnSingerMissing is set. An empty list gives
    // null with no warning. The caller owns the icon until it is attached.
    uint32_t id = exact;
    if (!id) {
        if (!first) {
            return nullptr;
        }
        m_warning |= kWarnSingerMissing;
        id = sameLanguage ? sameLanguage : first;
    }
    return db.CreateIconObject(id);
}

int CSequenceFileIO::AttachDefaultSinger(CSequenceObject* track, tagChartSeqEvent& record)
{
    CIconObject* icon = CreateSingerIcon(0, 0);
    // On failure the icon is deleted here, since no track took it. The initial language is set to
    // 0 even when the fallback singer sings another language.
    const uint32_t handle = icon ? track->AttachIconObject(icon) : 0;
    if (!handle) {
        delete icon;
        return 0;
    }
    record.singer.iconHandle = handle;
    track->SetInitialLanguage(0);
    return 1;
}

int CSequenceFileIO::InsertStartSinger(CSequenceObject* track, int language)
{
    uint32_t variation = 0;
    {
        const std::unique_lock<std::mutex> hold = HoldDatabase();
        variation = Database().GetDefaultSingerVariation(language);
    }
    // 0xFFFFFFFF means that the language has no default singer; program 0 is asked for then.
    CIconObject* icon = CreateSingerIcon(language, variation != 0xFFFFFFFF ? static_cast<int>(variation & 0xFF) : 0);
    const auto* singer = dynamic_cast<const CIconSinger*>(icon);
    const int sung = singer ? singer->GetLanguageCode() : -1;
    const uint32_t handle = icon ? track->AttachIconObject(icon) : 0;
    // Returns −1 on failure. On success, the result is the singer's language code, or −1 when the
    // icon is not a singer.
    if (!handle) {
        delete icon;
        return -1;
    }
    CCsqEventSinger view;
    if (!view.Attach(track)) {
        track->DetachIconObject(handle, 1);
        return -1;
    }
    view.MoveTo(0);
    if (!view.Insert(handle, 0, 0)) {
        track->DetachIconObject(handle, 1);
        return -1;
    }
    return sung;
}

int CSequenceFileIO::CheckSinger(CSequenceObject* track)
{
    CCsqEventSinger view;
    view.Attach(track);
    view.SeekToBegin();
    int language = -1;
    bool atStart = false;
    uint32_t s = view.GetNext();
    // Only singer events at position 0 count; when there are several, the last one sets the
    // language. s ends on the first event that is not a singer at position 0.
    for (; s == kEventSinger && view.GetPosition() == 0; s = view.GetNext()) {
        const auto* singer = dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
        language = singer ? singer->GetLanguageCode() : -1;
        atStart = true;
    }
    if (!atStart) {
        // A track without its singer at the start gets the default singer of the language it
        // sings first (else the first language), rather than the whole file being refused.
        const auto* first = s == kEventSinger ? dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle())) : nullptr;
        // Language 1 is chosen only when the first later event is a singer of language 1;
        // otherwise language 0 is chosen.
        language = InsertStartSinger(track, first && first->GetLanguageCode() == 1 ? 1 : 0);
        if (language < 0) {
            m_warning |= kWarnInvalidFile;
            return 0;
        }
        m_warning |= kWarnStartSingerAdded;
    }
    // Only languages 0 and 1 are accepted; an unknown singer (−1) or any other code refuses the
    // track.
    if (language != 0 && language != 1) {
        m_warning |= kWarnInvalidFile;
        return 0;
    }
    track->SetInitialLanguage(language);
    return 1;
}

std::unique_ptr<CSequenceObject> CSequenceFileIO::ReadTextTrack(const std::string& text, CMasterTrack* master)
{
    std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
    if (!track) {
        return nullptr;
    }
    CxTypedFile file;
    // Returns null when the text does not read or its singers do not pass CheckSinger; the reason
    // is left in m_warning.
    file.Load(text.data(), text.size(), 0);
    if (!ReadTrackTextWithMaster(file, track.get(), master) || !CheckSinger(track.get())) {
        return nullptr;
    }
    return track;
}

// ---- conversion of a plain track ----

int CSequenceFileIO::ConvertTrack(CSequenceObject* track, const CMidiFileImage& image, int midiTrack, int channelOnly,
                                  int language, int program, bool useRecord)
{
    std::vector<MidiEvent> events;
    // With channelOnly at 0 or above, only that channel's messages of midiTrack are converted; −1
    // takes every channel.
    const int error = ReadEvents(image, midiTrack, channelOnly, events);
    if (error != kSmfNone && error != kSmfEndOfTrack) {
        return 0;
    }
    const int division = image.GetDivision();
    // First pass: the singer, the channel and the lyrics.
    int foundLanguage = 0, foundProgram = 0, channel = -1;
    bool programSeen = false;
    struct Lyric {
        uint32_t tick;
        std::string text;
    };
    std::vector<Lyric> lyrics;
    // Bank select LSB (CC 32) sets the language, and the first program change sets the program.
    // The first sounding note-on fixes the channel. When no program change came before that note,
    // the language and program go back to 0, so a program change heard later is ignored.
    for (const MidiEvent& e : events) {
        const uint8_t kind = e.status & 0xF0;
        if (e.status < 0xF0 && kind == 0xB0 && e.data1 == 32 && !programSeen) {
            foundLanguage = e.data2;
        } else if (e.status < 0xF0 && kind == 0xC0 && !programSeen) {
            foundProgram = e.data1;
            programSeen = true;
        } else if (e.status < 0xF0 && kind == 0x90 && e.data2 > 0 && channel < 0) {
            channel = e.status & 0x0F;
            if (!programSeen) {
                foundProgram = 0;
                foundLanguage = 0;
            }
        } else if (e.status == 0xFF && e.data1 == 0x05) {
            std::string text;
            // Bytes below 32 are dropped from a lyric before it is converted to UTF-8 and trimmed.
            // Lyrics that are empty after that are dropped, and the tick of each kept lyric is
            // rescaled to 480.
            for (uint32_t i = 0; i < e.length; ++i) {
                if (e.data[i] >= 32) {
                    text += static_cast<char>(e.data[i]);
                }
            }
            text = Trim(StoredTextToUtf8(text));
            if (!text.empty()) {
                lyrics.push_back({Tick480(e.tick, division), text});
            }
        }
    }
    if (channel >= 0) {
        track->SetChannel(channel);
    }
    // With useRecord, the language and program chosen for the import replace those found in the
    // file.
    if (useRecord) {
        foundLanguage = language;
        foundProgram = program;
    }
    const int lang = foundLanguage == 1 ? 1 : 0;
    track->SetInitialLanguage(lang);

    // The four controller lists are emptied, so only the curves of this conversion remain.
    for (int id : {CSequenceObject::kPitchBendList, CSequenceObject::kPitchBendSensitivityList,
                   CSequenceObject::kTremoloDepthList, CSequenceObject::kDynamicsList}) {
        if (CBreakPointList* list = track->GetBreakPointList(id)) {
            list->clear();
        }
    }
    // Releases by channel and key, for pairing each note-on with the first later release.
    std::vector<std::vector<size_t>> releases(16 * 128);
    for (size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& e = events[i];
        const uint8_t kind = e.status & 0xF0;
        if (e.status < 0xF0 && (kind == 0x80 || (kind == 0x90 && e.data2 == 0)) && e.data1 < 128) {
            releases[(e.status & 0x0F) * 128 + e.data1].push_back(i);
        }
    }
    struct Note {
        uint32_t on, off;
        uint16_t key, velocity;
    };
    std::vector<Note> notes;
    CBreakPointList* pitchBend = track->GetBreakPointList(CSequenceObject::kPitchBendList);
    CBreakPointList* dynamics = track->GetBreakPointList(CSequenceObject::kDynamicsList);
    CBreakPointList* depth = track->GetBreakPointList(CSequenceObject::kTremoloDepthList);
    CBreakPointList* sensitivity = track->GetBreakPointList(CSequenceObject::kPitchBendSensitivityList);
    int rpnMsb = -1, rpnLsb = -1;
    for (size_t i = 0; i < events.size(); ++i) {
        const MidiEvent& e = events[i];
        if (e.status < 0x80 || e.status > 0xEF) {
            continue;
        }
        const uint8_t kind = e.status & 0xF0;
        const uint32_t tick = Tick480(e.tick, division);
        if (kind == 0x90 && e.data2 > 0 && e.data1 < 128) {
            const std::vector<size_t>& r = releases[(e.status & 0x0F) * 128 + e.data1];
            // A note ends at the first release of its key after it. Two note-ons at 0 and 240
            // before one release at 480 both end at 480. A note-on with no later release is
            // dropped.
            const auto it = std::upper_bound(r.begin(), r.end(), i);
            if (it != r.end()) {
                notes.push_back({tick, Tick480(events[*it].tick, division), e.data1, e.data2});
            }
        } else if (kind == 0xE0) {
            if (pitchBend) {
                // The 14-bit bend is data2 × 128 + data1, centred on 8192: data1 0 and data2 64
                // give 0, and 16383 gives 8191.
                pitchBend->push_back({tick, static_cast<int16_t>((e.data2 << 7 | e.data1) - 8192), 0});
            }
        } else if (kind == 0xB0) {
            switch (e.data1) {
            case 11:
                if (dynamics) {
                    dynamics->push_back({tick, static_cast<int16_t>(e.data2), 0});
                }
                break;
            case 92:
                if (depth) {
                    depth->push_back({tick, static_cast<int16_t>(e.data2), 0});
                }
                break;
            // RPN selection uses CC 101 (MSB), then CC 100 (LSB). A new MSB clears the LSB, and an
            // LSB without an MSB is ignored.
            case 101:
                rpnMsb = e.data2;
                rpnLsb = -1;
                break;
            case 100:
                if (rpnMsb >= 0) {
                    rpnLsb = e.data2;
                }
                break;
            case 6:
                // Data entry (CC 6) for RPN 0/0, pitch bend sensitivity, is kept only below 25.
                // Any data entry clears the selection, so the next one needs a new RPN.
                if (rpnMsb == 0 && rpnLsb == 0 && e.data2 < 25 && sensitivity) {
                    sensitivity->push_back({tick, static_cast<int16_t>(e.data2), 0});
                }
                rpnMsb = rpnLsb = -1;
                break;
            default: break;
            }
        }
    }

    CCsqBuilder builder;
    if (!builder.OpenBuffer(track)) {
        return 0;
    }
    int ok = 1;
    // When the database has no singers, no singer event is written and the conversion goes on.
    // When the singer cannot be attached, ok becomes 0 and no note is written.
    if (CIconObject* singer = CreateSingerIcon(foundLanguage, foundProgram)) {
        tagChartSeqEvent record = CCsqBuilder::CreateSingerEvent();
        record.singer.iconHandle = track->AttachIconObject(singer);
        if (!record.singer.iconHandle) {
            delete singer;
        } else if (const auto* s = dynamic_cast<const CIconSinger*>(singer)) {
            track->SetInitialLanguage(s->GetLanguageCode() == 1 ? 1 : 0);
        }
        ok = record.singer.iconHandle && builder.SetEvent(0, &record);
    }
    const int trackLanguage = track->GetInitialLanguage();
    size_t next = 0;
    uint32_t previous = 0;
    for (const Note& n : notes) {
        if (!ok) {
            break;
        }
        // A note lasts at least one tick, even when its release comes at the same tick.
        const uint32_t length = std::max<uint32_t>(n.off > n.on ? n.off - n.on : 0, 1);
        const uint32_t s = n.on, end = n.on + length;
        auto lyric = std::make_unique<CLyricObject>();
        // Lyrics before the note's start are skipped for good. Each lyric starting inside [on, on
        // + length) goes to this note, and next moves past it, so no lyric is used twice.
        while (next < lyrics.size() && lyrics[next].tick < s) {
            ++next;
        }
        float given = 0.0f;
        for (bool firstEntry = true; next < lyrics.size() && lyrics[next].tick < end; ++next, firstEntry = false) {
            const bool last = next + 1 >= lyrics.size() || lyrics[next + 1].tick >= end;
            const uint32_t current = firstEntry ? s : lyrics[next].tick;
            // The first lyric is measured from the note's start, each lyric up to the next one,
            // and the last takes what is left. For a note from 0 to 480 with lyrics at 0 and 120,
            // the shares are 0.25 and 0.75.
            const float share = last ? 1.0f - given
                                     : static_cast<float>(lyrics[next + 1].tick - current) / static_cast<float>(length);
            given += share;
            std::vector<std::string> syllables;
            const std::string& text = lyrics[next].text;
            for (size_t pos = 0; pos < text.size();) {
                std::string syllable;
                const size_t used = CLyricObject::SyllabicateLyric(syllable, text.substr(pos), trackLanguage);
                // Stops when the syllabifier consumes nothing, so the loop cannot spin.
                if (syllable.empty() || used == 0) {
                    break;
                }
                syllables.push_back(syllable);
                pos += used;
            }
            if (syllables.empty()) {
                syllables.push_back(CLyricObject::GetDefaultLyric(trackLanguage));
            }
            for (const std::string& syllable : syllables) {
                CLyricElement* element = lyric->AddNewElement();
                element->SetLyricString(syllable);
                std::string phonemes;
                CLyricObject::LyricToPhoneme(phonemes, syllable, trackLanguage);
                element->SetPhonemeString(phonemes, trackLanguage);
                // A lyric's share is split evenly among its syllables.
                element->SetDeltaRate(std::clamp(share, 0.0f, 1.0f) / static_cast<float>(syllables.size()));
            }
        }
        // A note without any lyric sings the language's default lyric over its whole length.
        if (lyric->GetElementCount() == 0) {
            CLyricElement* element = lyric->AddNewElement();
            const std::string text = CLyricObject::GetDefaultLyric(trackLanguage);
            element->SetLyricString(text);
            std::string phonemes;
            CLyricObject::LyricToPhoneme(phonemes, text, trackLanguage);
            element->SetPhonemeString(phonemes, trackLanguage);
            element->SetDeltaRate(1.0f);
        }
        tagChartSeqEvent record = CCsqBuilder::CreateNoteEvent();
        record.note.length = length;
        record.note.noteNumber = n.key;
        record.note.dynamics = n.velocity;
        // The lyric object passes to the track only when a handle comes back; otherwise the
        // unique_ptr deletes it.
        record.note.lyricHandle = track->AttachLyricObject(lyric.get());
        if (record.note.lyricHandle) {
            lyric.release();
        }
        // Deltas count from the previous note-on. This relies on the notes being in the order of
        // the file's events.
        ok = builder.SetEvent(n.on - previous, &record);
        previous = n.on;
    }
    // The buffer is closed even after a failure. Lyrics are converted only when every event was
    // written, with labels such as "Ch. 3" for channel index 2 or "MTrk 5" for track index 4.
    builder.CloseBuffer();
    if (ok) {
        ConvertLyrics(track, channelOnly >= 0 ? "Ch. " + std::to_string(channelOnly + 1)
                                              : "MTrk " + std::to_string(midiTrack + 1));
    }
    return ok;
}

void CSequenceFileIO::ConvertLyrics(CSequenceObject* track, const std::string& label)
{
    // As the editor converts a track when a lyric is typed.
    CxSampaTransformer transformer;
    if (!transformer.DoTransform(track, CMasterTrack::kDefaultTempo)) {
        m_warning |= kWarnLyricsNotConverted;
        const int code = transformer.GetLastError();
        // Code 0 is reported as the letter-to-sound libraries not being loaded; any other code is
        // reported as its number.
        m_lyricIssues.push_back(label + ": the lyrics were not converted (" +
                                (code == 0 ? std::string("the letter-to-sound libraries are not loaded")
                                           : "letter-to-sound code " + std::to_string(code)) +
                                ")");
        return;
    }
    std::string words;
    size_t listed = 0;
    for (const CxSampaTransformer::TUnconverted& u : transformer.GetUnconverted()) {
        // After kListedLyrics words, the list ends with ", ...".
        if (++listed > kListedLyrics) {
            words += ", ...";
            break;
        }
        words += (words.empty() ? "" : ", ") + u.lyric;
    }
    if (!words.empty()) {
        m_warning |= kWarnLyricsNotConverted;
        m_lyricIssues.push_back(label + " (" + (track->GetInitialLanguage() == 1 ? "English" : "Japanese") +
                                " singer): " + words);
    }
}

// ---- opening ----

std::unique_ptr<CSequence> CSequenceFileIO::OpenFile(const std::string& path)
{
    // m_warning tells the caller the outcome: 3 when the file is missing, −1 when it cannot be
    // read, a parser code when the parse fails, and warning bits otherwise.
    m_warning = 0;
    if (!FileExists(path, 1)) {
        // FileExists has already shown its box, so the text is recorded here by hand.
        m_messages.push_back("File not found !\n\n" + path);
        m_warning = 3;
        return nullptr;
    }
    CxGlobalBuffer buffer;
    const uint8_t* data = buffer.Create(path, 0);
    // A null buffer with no error code goes on to the parser, which refuses it as an invalid file.
    if (!data && buffer.GetLastError() != 0) {
        m_warning = -1;
        Message(TwoPart(kCannotOpen, CxGlobalBuffer::GetErrorMessage(buffer.GetLastError())) + "\n\n" + path,
                cx::MB_ICONWARNING);
        return nullptr;
    }
    // The image takes the file's bytes, so that they go as soon as the tracks are read; a
    // refusal comes before that and may still describe them.
    const size_t size = buffer.GetSize();
    m_source = {path, data, size};
    CMidiFileImage image;
    const int status = image.ParseOwned(buffer.Detach(), size);
    std::unique_ptr<CSequence> sequence = OpenImage(image, status);
    m_source = {};
    return sequence;
}

std::string CSequenceFileIO::FaultOfSource() const
{
    // m_source is set only while a file or image is being opened; outside that, the data is null
    // and the fault comes from DescribeFault on nothing.
    const uint8_t* data = m_source.data;
    size_t size = m_source.size;
    // A header of 128 bytes before the file is passed over, as the reader passes it over.
    if (data && size >= 136 && std::memcmp(data, "MThd", 4) != 0 && std::memcmp(data + 128, "MThd", 4) == 0) {
        data += 128;
        size -= 128;
    }
    std::string why = CxMidiSequence::DescribeFault(data, size);
    if (why.empty() && size >= 14 && (BigEndian16(data + 12) & 0x8000)) {
        why = "its time division counts timecode frames, not ticks per quarter note";
    }
    if (why.empty()) why = "its tracks cannot be read";
    // The text begins with a blank line, so it can be appended straight to a headline.
    return "\n\n" + (m_source.path.empty() ? std::string() : m_source.path + ": ") + why;
}

// Parse copies the bytes, so the caller's buffer must live only for the length of this call.
std::unique_ptr<CSequence> CSequenceFileIO::OpenImage(const uint8_t* data, size_t size)
{
    m_source = {std::string(), data, size};
    CMidiFileImage image;
    const int status = image.Parse(data, size);
    std::unique_ptr<CSequence> sequence = OpenImage(image, status);
    m_source = {};
    return sequence;
}

std::unique_ptr<CSequence> CSequenceFileIO::OpenImage(CMidiFileImage& image, int status)
{
    m_warning = 0;
    // A copy of the settings is taken before reading, since the file's text may change them; it is
    // put back when the open fails.
    const tagSystemSettings before = System();
    if (status != kSmfNone) {
        m_warning = status;
        Message(TwoPart(kCannotOpen, CxMidiSequence::GetSMFMessage(status)) + FaultOfSource(), cx::MB_ICONWARNING);
        return nullptr;
    }
    std::unique_ptr<CSequence> sequence = OpenParsed(image);
    // A singer given to a track of a file that is refused anyway is no news.
    if (!sequence) m_warning &= ~kWarnStartSingerAdded;
    ReportWarnings({});
    if (!sequence) {
        // The application's pre-measure belongs to the song that stays open.
        System() = before;
    }
    return sequence;
}

std::unique_ptr<CSequence> CSequenceFileIO::OpenParsed(CMidiFileImage& image)
{
    switch (Classify(image)) {
    // m_fileKind is 0 for a file of the editor's own text tracks and 1 for a plain MIDI file.
    case 1: m_fileKind = 0; return BuildFromText(image);
    case 0: m_fileKind = 1; return OpenPlain(image);
    default: Message(TwoPart(kCannotOpen, "Invalid File") + FaultOfSource(), cx::MB_ICONWARNING); return nullptr;
    }
}

std::unique_ptr<CSequence> CSequenceFileIO::BuildFromText(CMidiFileImage& image)
{
    auto sequence = std::make_unique<CSequence>();
    if (!sequence->Create(nullptr)) {
        return nullptr;
    }
    // Tracks are read on several threads in two rounds. First each is walked for its master
    // metas and text pieces and its text joined; the file's bytes then go, so that this thread
    // builds its share of the tracks in the memory they held rather than in fresh pages. Then
    // each text is parsed and built into a track, text and sections let go before the thread
    // takes the next one, so that a thread reuses the memory of the track before. Readers of
    // their own gather each track's warnings; the databases are used by one reader at a time.
    // This thread then takes the master metas and the tracks in file order, as if the tracks
    // had been read one after another.
    struct Read {
        std::vector<MasterMeta> metas;
        // Set once the track could be read at all; a track that could not be read refuses the
        // file.
        bool walked = false;
        // Join's result: 0 means malformed piece numbers and refuses the file.
        int joined = 0;
        // A track without text, such as the conductor track, is passed over.
        bool hasText = false;
        std::string text;
        std::unique_ptr<CSequenceObject> track;
        // Set when the text was read into a track and its singers passed CheckSinger.
        int built = 0;
        int warning = 0;
        // The version this track's reader found, or kNoVersion.
        int version = kNoVersion;
        CxTypedFile master;  // the second track's text, which holds the master's and mixer's
    };
    const size_t count = static_cast<size_t>(std::max(0, image.GetTrackCount()));
    const size_t bytes = image.GetSize();
    std::vector<Read> reads(count);
    ForEachTrack(count, bytes, [&](size_t i) {
        Read& r = reads[i];
        std::unique_ptr<CxMidiTrack> track = image.ReadTrack(static_cast<int>(i));
        if (!track) {
            return;
        }
        PieceJoiner pieces;
        tagEvent e{};
        while (track->GetNonChannelEvent(&e)) {
            if (e.status == 0xFF) {
                CollectMasterMeta(e, track->GetTickPosition(), r.metas);
                pieces.Add(e);
            }
        }
        r.walked = true;
        // Joining copies the pieces into r.text, so nothing refers to the file's bytes after this
        // round and Release may free them.
        r.joined = pieces.Join(r.text);
        r.hasText = !r.text.empty();
    });
    image.Release();
    std::mutex databaseLock;
    ForEachTrack(count, bytes, [&](size_t i) {
        Read& r = reads[i];
        if (!r.joined || !r.hasText) {
            return;
        }
        CxTypedFile file;
        file.Load(r.text.data(), r.text.size(), 0);
        r.text = {};
        // Each track gets a reader of its own, with the same environment, so m_warning and
        // m_version are per track. The shared mutex keeps the database to one reader at a time.
        CSequenceFileIO reader(m_environment);
        reader.m_databaseLock = &databaseLock;
        reader.m_version = kNoVersion;
        r.track.reset(CSequence::CreateObject());
        // An exception in either round is thrown again from ForEachTrack, and this function passes
        // it on.
        r.built = r.track && reader.ReadTrackTextWithMaster(file, r.track.get(), nullptr) && reader.CheckSinger(r.track.get());
        r.warning = reader.m_warning;
        r.version = reader.m_version;
        if (i == 1) {
            r.master = std::move(file);
        }
    });
    std::vector<MasterMeta> metas;
    // Metas are gathered in file order, which the stable sort in ApplyMasterMetas keeps for equal
    // ticks.
    for (Read& r : reads) {
        metas.insert(metas.end(), r.metas.begin(), r.metas.end());
        r.metas = {};
    }
    if (!ApplyMasterMetas(metas, image.GetDivision(), sequence->GetMasterTrack())) {
        return nullptr;
    }
    bool tooMany = false;
    // Warnings and versions are merged in file order; a later track's version replaces an earlier
    // one.
    for (size_t i = 0; i < count; ++i) {
        Read& r = reads[i];
        if (!r.walked || !r.joined) {
            m_warning |= kWarnInvalidFile;
            return nullptr;
        }
        if (!r.hasText) {
            continue;
        }
        if (i == 1) {
            ReadMaster(r.master, sequence->GetMasterTrack());
            ReadMixer(r.master, sequence->GetMasterTrack());
            r.master = CxTypedFile();
        }
        m_warning |= r.warning;
        if (r.version != kNoVersion) {
            m_version = r.version;
        }
        if (!r.built) {
            m_warning |= kWarnInvalidFile;
            return nullptr;
        }
        // Tracks beyond kMaxTracks are dropped and not stored; one message covers them all.
        if (sequence->GetObjectCount() >= kMaxTracks) {
            tooMany = true;
            continue;
        }
        sequence->AddObject(r.track.release());
    }
    if (sequence->GetObjectCount() == 0) {
        m_warning |= kWarnInvalidFile;
        return nullptr;
    }
    if (tooMany) {
        Message(kTooManyTracks, cx::MB_ICONWARNING);
    }
    // A file just opened counts as unmodified.
    sequence->ClearAllModified();
    sequence->SetModify(0);
    return sequence;
}

std::unique_ptr<CSequence> CSequenceFileIO::OpenPlain(const CMidiFileImage& image)
{
    CImportOptions options(CImportOptions::kModeOpen | CImportOptions::kModeOffset, image, kMaxTracks, Database());
    if (!options.Init()) {
        return nullptr;
    }
    // Without a host dialog, the options' own OnOK decides, as if the dialog had been confirmed.
    const int answer = m_environment.importOptions ? m_environment.importOptions->RunImportOptions(options)
                                                   : (options.OnOK() ? cx::IDOK : cx::IDCANCEL);
    if (answer != cx::IDOK) {
        return nullptr;
    }
    m_importOffset = options.GetOffset();
    auto sequence = std::make_unique<CSequence>();
    if (!sequence->Create(nullptr) || !BuildMasterTrack(image, sequence->GetMasterTrack())) {
        return nullptr;
    }
    const std::vector<tagImportTrackRecord>& records = options.GetRecords();
    // In channel mode, track 0 is split into one track per ticked channel, and any failed channel
    // refuses the whole open.
    if (options.IsChannelMode()) {
        if (records.empty()) {
            return nullptr;
        }
        const tagImportTrackRecord& r = records.front();
        for (int ch = 0; ch < CImportOptions::kChannels; ++ch) {
            if (!options.GetChannelFlags()[ch]) {
                continue;
            }
            std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
            if (!track || !ConvertTrack(track.get(), image, 0, ch, r.channelLanguage[ch], r.channelProgram[ch], true)) {
                return nullptr;
            }
            track->SetName(TrackNameOf(r));
            track->SetChannel(ch);
            sequence->AddObject(track.release());
        }
    } else {
        // Record i stands for file track i. Editor text tracks are read as text and other tracks
        // are converted. A track that fails is skipped without a message.
        for (size_t i = 0; i < records.size() && sequence->GetObjectCount() < kMaxTracks; ++i) {
            const tagImportTrackRecord& r = records[i];
            if (r.notTicked) {
                continue;
            }
            std::unique_ptr<CSequenceObject> track;
            if (r.hasText) {
                std::string text;
                if (JoinPieces(*image.ReadTrack(static_cast<int>(i)), text)) {
                    track = ReadTextTrack(text, nullptr);
                }
            } else {
                track.reset(CSequence::CreateObject());
                if (track && ConvertTrack(track.get(), image, static_cast<int>(i), -1, r.language, r.program, true)) {
                    track->SetName(TrackNameOf(r));
                    // The channel of the first note, else the track index, modulo 16; track index
                    // 17 with no notes gets channel 1.
                    track->SetChannel((r.firstNoteChannel >= 0 ? r.firstNoteChannel : static_cast<int>(i)) % 16);
                } else {
                    track.reset();
                }
            }
            if (track) {
                sequence->AddObject(track.release());
            }
        }
        // When every track was skipped, one empty track is added so the song still opens.
        if (sequence->GetObjectCount() == 0) {
            if (CSequenceObject* track = CSequence::CreateObject()) {
                sequence->AddObject(track);
            }
        }
    }
    if (sequence->GetObjectCount() == 0) {
        return nullptr;
    }
    return sequence;
}

// ---- importing ----

int CSequenceFileIO::ImportFile(const std::string& path, CSequence* sequence, int after)
{
    // Returns −1 on failure, 0 when nothing is imported (for example, the song is full or the
    // dialog is cancelled), and otherwise the number of tracks inserted.
    m_warning = 0;
    m_preMeasureTicks = 0;
    m_importOffset = 0;
    if (!sequence) {
        return -1;
    }
    if (!FileExists(path, 1)) {
        m_warning = 3;
        return -1;
    }
    CxGlobalBuffer buffer;
    const uint8_t* data = buffer.Create(path, 0);
    if (!data && buffer.GetLastError() != 0) {
        m_warning = -1;
        Message(TwoPart(kCannotImport, CxGlobalBuffer::GetErrorMessage(buffer.GetLastError())) + "\n\n" + path,
                cx::MB_ICONWARNING);
        return -1;
    }
    m_source = {path, data, buffer.GetSize()};
    CMidiFileImage image;
    // The bytes are read in place; buffer lives until this function returns, which is as long as
    // image is used.
    const int status = image.ParseInPlace(data, buffer.GetSize());
    if (status != kSmfNone) {
        m_warning = status;
        Message(TwoPart(kCannotImport, CxMidiSequence::GetSMFMessage(status)) + FaultOfSource(), cx::MB_ICONWARNING);
        m_source = {};
        return -1;
    }
    if (sequence->GetObjectCount() >= kMaxTracks) {
        Message(kTooManyTracks, cx::MB_ICONWARNING);
        return 0;
    }
    const int kind = Classify(image);
    if (kind < 0) {
        Message(TwoPart(kCannotImport, "Invalid File") + FaultOfSource(), cx::MB_ICONWARNING);
        m_source = {};
        return -1;
    }
    m_source = {};
    const bool editorFile = kind == 1;
    // Editor files are imported without an offset. The dialog may choose only as many tracks as
    // the song still has room for.
    CImportOptions options(editorFile ? CImportOptions::kModeImport | CImportOptions::kModeNoOffset
                                      : CImportOptions::kModeImport | CImportOptions::kModeOffset,
                           image, kMaxTracks - sequence->GetObjectCount(), Database());
    if (!options.Init()) {
        return 0;
    }
    const int answer = m_environment.importOptions ? m_environment.importOptions->RunImportOptions(options)
                                                   : (options.OnOK() ? cx::IDOK : cx::IDCANCEL);
    if (answer != cx::IDOK) {
        return 0;
    }
    m_importOffset = options.GetOffset();
    CMasterTrack* master = sequence->GetMasterTrack();
    // The first track goes right after track after; after = −1 puts it at the front, and an index
    // past the end puts it at the back.
    int slot = std::clamp(after + 1, 0, sequence->GetObjectCount());
    int inserted = 0;
    auto insert = [&](std::unique_ptr<CSequenceObject> track) {
        if (slot == 0) {
            if (sequence->GetObjectCount() == 0) {
                sequence->AddObject(track.release());
            } else {
                sequence->InsertObject(sequence->GetHeadObjectPosition(), track.release(), 0);
            }
        } else {
            // The walk takes slot − 1 steps from the head and inserts after the position it
            // reaches, or after the tail when the walk runs off the end. Each insert raises slot,
            // so the imported tracks keep their file order.
            TrackPosition pos = sequence->GetHeadObjectPosition();
            for (int i = 0; i < slot - 1 && pos; ++i) {
                sequence->GetNextObject(pos);
            }
            sequence->InsertObject(pos ? pos : sequence->GetTailObjectPosition(), track.release(), 1);
        }
        ++slot;
        ++inserted;
    };
    const std::vector<tagImportTrackRecord>& records = options.GetRecords();
    if (editorFile) {
        std::string first;
        // Track 1's text holds the Master section and the mixer slots of the file.
        if (image.GetTrackCount() > 1 && !JoinPieces(*image.ReadTrack(1), first)) {
            m_warning |= kWarnInvalidFile;
            ReportWarnings({});
            return -1;
        }
        CxTypedFile firstText;
        firstText.Load(first.data(), first.size(), 0);
        std::string value;
        CxEntryMap* section = firstText.GetEntryMap("Master");
        // A missing or negative PreMeasure counts as 0. It is converted to ticks with a master
        // built from this file's metas, capped at kMaxClock.
        int preMeasure = section && section->Lookup("PreMeasure", value) ? ParseInteger(value) : 0;
        if (preMeasure < 0) {
            preMeasure = 0;
        }
        CMasterTrack fileMaster;
        if (fileMaster.Create() && BuildMasterTrack(image, &fileMaster)) {
            m_preMeasureTicks = static_cast<int>(std::min<uint32_t>(fileMaster.MeasureToTicks(preMeasure), kMaxClock));
        }
        // source counts the file's text tracks, ticked or not, so each track takes its own mixer
        // slot from the file's text.
        int source = 0;
        for (int i = 0; i < image.GetTrackCount(); ++i) {
            std::string text;
            if (!JoinPieces(*image.ReadTrack(i), text)) {
                m_warning |= kWarnInvalidFile;
                ReportWarnings({});
                return -1;
            }
            // Tracks without text, such as the conductor track, take no record slot of the text
            // tracks and no mixer slot.
            if (text.empty()) {
                continue;
            }
            const tagImportTrackRecord* r = i < static_cast<int>(records.size()) ? &records[i] : nullptr;
            if (!r || r->notTicked) {
                ++source;
                continue;
            }
            std::unique_ptr<CSequenceObject> track = ReadTextTrack(text, nullptr);
            if (!track) {
                ReportWarnings({});
                return -1;
            }
            InsertMixerSlotFromText(firstText, master, source, slot);
            if (CIconSinger* singer = FirstSinger(track.get())) {
                // The singer is reloaded with the language and program chosen in the dialog, and
                // the track's language follows it.
                Database().ReloadSingerIcon(singer, r->language, r->program);
                track->SetInitialLanguage(singer->GetLanguageCode() == 1 ? 1 : 0);
            }
            // Warnings from a track that read well are dropped; only a failure is reported.
            m_warning = 0;
            const std::string name = TrackNameOf(*r);
            if (!name.empty()) {
                track->SetName(name);
            }
            insert(std::move(track));
            ++source;
        }
    } else if (options.IsChannelMode()) {
        if (records.empty()) {
            return -1;
        }
        const tagImportTrackRecord& r = records.front();
        for (int ch = 0; ch < CImportOptions::kChannels; ++ch) {
            if (!options.GetChannelFlags()[ch]) {
                continue;
            }
            std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
            // A failed channel ends the import with −1; tracks already inserted stay in the song.
            if (!track || !ConvertTrack(track.get(), image, 0, ch, r.channelLanguage[ch], r.channelProgram[ch], true)) {
                ReportWarnings({});
                return -1;
            }
            track->SetName(TrackNameOf(r));
            track->SetChannel(ch);
            InsertDefaultMixerSlot(master, slot);
            insert(std::move(track));
        }
    } else {
        for (size_t i = 0; i < records.size(); ++i) {
            const tagImportTrackRecord& r = records[i];
            // The count grows with each insert, so the limit holds as tracks are added. Tracks
            // that fail to convert are skipped silently.
            if (r.notTicked || sequence->GetObjectCount() >= kMaxTracks) {
                continue;
            }
            std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
            if (!track || !ConvertTrack(track.get(), image, static_cast<int>(i), -1, r.language, r.program, true)) {
                continue;
            }
            track->SetName(TrackNameOf(r));
            track->SetChannel((r.firstNoteChannel >= 0 ? r.firstNoteChannel : static_cast<int>(i)) % 16);
            InsertDefaultMixerSlot(master, slot);
            insert(std::move(track));
        }
    }
    ReportWarnings({});
    return inserted;
}

// ---- block files ----

std::vector<std::unique_ptr<CSequenceObject>> CSequenceFileIO::LoadBlockFile(const std::string& path)
{
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return tracks;
    }
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return tracks;
    }
    // Each block runs from its [Common] header to the next one.
    std::vector<size_t> starts;
    // Marks every line whose first character after spaces and tabs starts "[Common]"; the block
    // begins at the start of that line.
    for (size_t at = 0; at < all.size();) {
        size_t lineStart = at;
        while (lineStart < all.size() && (all[lineStart] == ' ' || all[lineStart] == '\t')) {
            ++lineStart;
        }
        if (all.compare(lineStart, 8, "[Common]") == 0) {
            starts.push_back(at);
        }
        const size_t eol = all.find('\n', at);
        at = eol == std::string::npos ? all.size() : eol + 1;
    }
    // Text before the first header becomes a block of its own unless it is only white space. For
    // "\n[Common]...", starts goes from {1} to {0, 1}, then back to {1}. A file with no header at
    // all is read as one block.
    if (starts.empty() || starts.front() != 0) {
        starts.insert(starts.begin(), 0);
        if (starts.size() > 1 && all.find_first_not_of(" \t\r\n") >= starts[1]) {
            starts.erase(starts.begin());
        }
    }
    // The limit counts tracks that were kept, so refused blocks do not use it up.
    for (size_t b = 0; b < starts.size() && static_cast<int>(tracks.size()) < kMaxTracks; ++b) {
        const size_t end = b + 1 < starts.size() ? starts[b + 1] : all.size();
        CxTypedFile text;
        text.Load(all.data() + starts[b], end - starts[b], 0);
        text.SetPathName(path);
        std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
        if (!track) {
            break;
        }
        m_warning = 0;
        const int ok = ReadTrackText(text, track.get());
        CCsqEventSinger view;
        view.Attach(track.get());
        view.SeekToBegin();
        int language = -1;
        // The last singer at position 0 sets the language; with none, or with another language,
        // the track keeps its own.
        for (uint32_t s = view.GetNext(); s == kEventSinger && view.GetPosition() == 0; s = view.GetNext()) {
            const auto* singer = dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
            language = singer ? singer->GetLanguageCode() : -1;
        }
        if (language == 0 || language == 1) {
            track->SetInitialLanguage(language);
        }
        // A block that read well drops the invalid-file warning; a missing singer is never
        // reported for blocks. The warnings left are shown with the track's name, even for a block
        // that is refused.
        m_warning &= ok ? ~kWarnInvalidFile : ~0;
        m_warning &= ~kWarnSingerMissing;
        ReportWarnings(track->GetName());
        if (ok) {
            tracks.push_back(std::move(track));
        }
    }
    return tracks;
}

int CSequenceFileIO::SaveBlockFile(const std::string& path, CSequence* sequence)
{
    if (!sequence) {
        return 0;
    }
    std::string all;
    TrackPosition pos = sequence->GetHeadObjectPosition();
    // Each track's text is written in the sequence's order, one after another. An empty sequence
    // writes an empty file.
    while (CSequenceObject* track = pos ? sequence->GetNextObject(pos) : nullptr) {
        CxTypedFile text;
        WriteTrackText(text, track);
        all += text.Format1();
    }
    // A result of 0 from ReplaceFile counts as success.
    return cx::ReplaceFile(path, all.data(), all.size()) == 0 ? 1 : 0;
}
