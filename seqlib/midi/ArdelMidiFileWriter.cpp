// The file half of CxArdelMidiFile: every track encoded in file mode, thinned of redundant
// NRPN messages and written as a format-1 Standard MIDI File.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/ReplaceFile.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/Sequence.h"

namespace {

// SaveAsFormat1 sets up file mode, a fresh composer, an item memo and the sequence's time map. It
// then has WriteMidiFile write into a replacement file, which takes the target's place only on
// Commit. WriteMidiFile writes the header and master track on the calling thread, then starts
// encoders from MakeWorker. Each encoder takes the next untaken track index from an atomic counter
// and runs MakeTrackChunk: EncodeTrackBuffer fills a file-mode buffer, and FilterTrack thins and
// serialises it. The calling thread waits on each track's slot in index order and writes its MTrk
// chunk, so chunks keep track order whatever order workers finish in. Workers read m_fileMap and
// call the texts source concurrently, and share one m_items.
constexpr uint32_t kDivision = 480;
// The largest delta a four-byte variable-length number can carry: 28 bits of 7 per byte.
constexpr uint32_t kMaxDelta = 0x0FFFFFFF;
constexpr uint32_t kFilterWindowMs = 500;
constexpr uint32_t kPieceBytes = 119;      // text bytes of a piece numbered with four digits
constexpr uint32_t kLongPieceBytes = 115;  // and with eight
// Piece numbers from here on get the eight-digit label, since four digits end at 9999.
constexpr int kLongPieceFrom = 10000;

// Writes v as a MIDI variable-length number, 7 bits per byte, high byte first, with the top bit
// set on every byte but the last. Example: 200 gives bytes[0] = 0x48, then v = 1 gives 0x81, and
// the output is 0x81 0x48. A 32-bit value needs at most five bytes, hence the array size.
void AppendVarLen(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(v & 0x7F);
    while (v >>= 7) {
        bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    }
    while (n) {
        out.push_back(bytes[--n]);
    }
}

// A meta event's bytes: FF type, the length as a variable-length number, the data.
std::vector<uint8_t> Meta(uint8_t type, const void* data, uint32_t size)
{
    std::vector<uint8_t> out = {0xFF, type};
    AppendVarLen(out, size);
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
    return out;
}

// Callers treat a zero result from AddEvent as failure and stop writing the track.
int AddMeta(CArdelMidiBuffer* buffer, uint32_t delta, const std::vector<uint8_t>& bytes)
{
    return buffer->AddEvent(delta, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
}

// How many entries on each side of an entry atOffset scans before it falls back to the sorted
// index.
constexpr size_t kNearEntries = 8;

// True only for entries FilterTrack marked as three-byte control changes whose controller byte
// matches.
bool IsCc(const CxArdelMidiFile::FilterEntry& e, uint8_t controller)
{
    return (e.flags & CxArdelMidiFile::kMessage) && e.bytes[1] == controller;
}


}  // namespace

int CxArdelMidiFile::SaveAsFormat0(const char* /*path*/, CSequence* /*sequence*/, const tagArdelMidiQBKBuffer* /*texts*/)
{
    return 1;
}

// m_buffer is set only while EncodeTrackBuffer runs WriteArdelMidiTrack, so outside that window
// this returns 0 and writes nothing.
int CxArdelMidiFile::WriteChMessage(uint8_t status, uint8_t data1)
{
    const uint8_t bytes[2] = {status, data1};
    return m_buffer ? m_buffer->InsertEvent(bytes, 2, 0, 1) : 0;
}

int CxArdelMidiFile::WriteChMessage(uint8_t status, uint8_t data1, uint8_t data2)
{
    const uint8_t bytes[3] = {status, data1, data2};
    return m_buffer ? m_buffer->InsertEvent(bytes, 3, 0, 1) : 0;
}

// Splits text into text meta events (FF 01), each beginning with a "KX:" label and its piece
// number, and returns how many pieces were written. If AddEvent fails, it stops and returns the
// count so far. Example: 300 bytes from piece 0 make pieces of 119, 119 and 62 bytes, numbered 0
// to 2. Empty text writes nothing and returns 0.
int CxArdelMidiFile::WriteMetaQBKEvent(CArdelMidiBuffer* buffer, const char* text, uint32_t size, int firstPiece)
{
    if (!buffer || !text) {
        return 0;
    }
    int pieces = 0;
    int number = firstPiece;
    for (uint32_t done = 0; done < size; ++number, ++pieces) {
        const bool longNumber = number >= kLongPieceFrom;
        const uint32_t take = std::min(size - done, longNumber ? kLongPieceBytes : kPieceBytes);
        char label[16];
        const int n = std::snprintf(label, sizeof label, longNumber ? "KX:%08d:" : "KX:%04d:", number);
        // The length fits one byte because label plus piece never exceeds 127. A four-digit label
        // is 8 characters, plus 119 bytes. An eight-digit label is 12 characters, plus 115 bytes.
        std::vector<uint8_t> head = {0xFF, 0x01, static_cast<uint8_t>(n + static_cast<int>(take))};
        head.insert(head.end(), label, label + n);
        // Head and text slice are passed as two parts of one event, so the text is not copied into
        // head.
        if (!buffer->AddEvent(0, head.data(), static_cast<uint32_t>(head.size()),
                              reinterpret_cast<const uint8_t*>(text + done), take, 0)) {
            return pieces;
        }
        done += take;
    }
    return pieces;
}

// Writes the name, then one set-tempo event per tempo-map entry at its own clock, then the time
// signatures, then end of track. Returns 0 only if the name or end-of-track meta cannot be added.
int CxArdelMidiFile::WriteMasterTrack(CArdelMidiBuffer* buffer, CMasterTrack* master)
{
    static const char kName[] = "Master Track";
    if (!AddMeta(buffer, 0, Meta(0x03, kName, sizeof kName - 1))) {
        return 0;
    }
    if (master) {
        std::vector<tagTempoMap> tempos;
        master->GetTempoMap(tempos);
        for (const tagTempoMap& t : tempos) {
            // The low 24 bits of the tempo, high byte first, as the set-tempo meta carries them.
            const uint8_t data[3] = {static_cast<uint8_t>(t.tempo >> 16), static_cast<uint8_t>(t.tempo >> 8),
                                     static_cast<uint8_t>(t.tempo)};
            const std::vector<uint8_t> bytes = Meta(0x51, data, 3);
            buffer->InsertEventAt(t.startClock, bytes.data(), static_cast<uint32_t>(bytes.size()), 0, 1);
        }
        std::vector<tagTimeSignatureMap> signatures;
        master->GetTimeSignatureMap(signatures);
        uint64_t tick = 0;
        // Time signatures are kept by measure, so each one's tick is summed from the measures
        // since the previous one, times that previous signature's measure length. Example: 4/4 at
        // measure 0 and 3/4 at measure 4 put the second at 4 × MeasureLength(4/4). A measure
        // number that goes backwards counts as zero measures.
        for (size_t i = 0; i < signatures.size(); ++i) {
            if (i > 0) {
                const tagTimeSignatureMap& prev = signatures[i - 1];
                const uint32_t measures = signatures[i].measure > prev.measure ? signatures[i].measure - prev.measure : 0;
                tick += uint64_t{measures} * CSequenceObject::MeasureLength(prev.timeSignature);
            }
            const tagTimeSignature sig = signatures[i].timeSignature;
            // 24 and 8 are the MIDI clocks per metronome click and the 32nd notes per quarter of
            // the time-signature meta.
            const uint8_t data[4] = {sig.numerator, sig.denominator, 24, 8};
            const std::vector<uint8_t> bytes = Meta(0x58, data, 4);
            buffer->InsertEventAt(static_cast<uint32_t>(std::min<uint64_t>(tick, kMaxClock)), bytes.data(),
                                  static_cast<uint32_t>(bytes.size()), 0, 1);
        }
    }
    // The master track is filtered with a null endDelta, so this end-of-track event is its only
    // one.
    return AddMeta(buffer, 0, Meta(0x2F, nullptr, 0));
}

// SetEnd(0, 0) resets the buffer's end before encoding. Failures while writing the text pieces do
// not fail the track. endDelta is the gap from the written length to the buffer's end tick, zero
// when the end is not past the length. It is capped so that length plus delta stays within
// kMaxClock. Example: length 1000, end 1500 gives 500.
int CxArdelMidiFile::EncodeTrackBuffer(CArdelMidiBuffer* buffer, CSequenceObject* track, const std::string& text,
                                        const CSequenceTimeMap* map, uint32_t& endDelta)
{
    buffer->SetEnd(0, 0);
    m_transpose = track->GetTranspose();
    const std::string& name = track->GetName();
    if (!AddMeta(buffer, 0, Meta(0x03, name.data(), static_cast<uint32_t>(name.size())))) {
        return 0;
    }
    if (!text.empty()) {
        WriteMetaQBKEvent(buffer, text.data(), static_cast<uint32_t>(text.size()), 0);
    }
    // m_buffer is what WriteChMessage writes into; it is cleared right after so later calls cannot
    // reach a finished buffer.
    m_buffer = buffer;
    WriteArdelMidiTrack(track, map);
    m_buffer = nullptr;
    // The end of the track follows the last entry; the writer adds it as it writes the track,
    // so that the track's groups never have to join the stream.
    const uint32_t length = buffer->GetLengthWithWaiting();
    const uint32_t end = buffer->GetEndTickPosition();
    endDelta = std::min(end > length ? end - length : 0, kMaxClock - std::min(length, kMaxClock));
    return 1;
}

// Gathers the buffer's entries, marks redundant NRPN messages dropped in two passes, then
// serialises the kept ones into work.out with recomputed deltas. Returns 0 only when reading an
// event's bytes falls short. work is reused between tracks, so every vector is cleared first.
int CxArdelMidiFile::FilterTrack(CArdelMidiBuffer* buffer, const CSequenceTimeMap* map, TrackScratch& work,
                                 const uint32_t* endDelta)
{
    // Every entry once, flags cleared, with its bytes when it is a controller message.
    std::vector<FilterEntry>& entries = work.entries;
    entries.clear();
    entries.reserve(buffer->GetEntryCountWithWaiting() + 1);
    buffer->VisitEntries([&](const tagArdelMidiEntry& e) {
        FilterEntry f{e.delta, e.offset, e.size, {0, 0, 0}, 0};
        // Only three-byte events whose status has high nibble B (control change) get kMessage and
        // keep their bytes, so later passes need no further reads.
        if (e.size == 3 && buffer->ReadEvent(e.offset, f.bytes, 3) == 3 && (f.bytes[0] & 0xF0) == 0xB0) {
            f.flags = kMessage;
        }
        entries.push_back(f);
    });
    if (endDelta) {
        // The end of track joins as a synthetic entry whose bytes are held in place. It is written
        // from those bytes, never read from the buffer.
        entries.push_back({*endDelta, 0, 3, {0xFF, 0x2F, 0x00}, kEndOfTrack});
    }
    const size_t n = entries.size();

    // Messages are found by their place in the data buffer: a group's messages lie there in
    // the order they were composed, whatever the interval spread them over. They are nearly
    // always close by in the stream; the full index is built only when one is not.
    std::vector<uint32_t>& byOffset = work.byOffset;
    byOffset.clear();
    // Looks near index `near` first, from 8 before to 8 after. Only on a miss is the offset-sorted
    // index built, once per call, and binary-searched. Returns null when no entry starts at that
    // offset.
    auto atOffset = [&](size_t near, uint32_t offset) -> FilterEntry* {
        const size_t from = near > kNearEntries ? near - kNearEntries : 0;
        const size_t to = std::min(n, near + kNearEntries + 1);
        for (size_t k = from; k < to; ++k) {
            if (entries[k].offset == offset) {
                return &entries[k];
            }
        }
        if (byOffset.empty()) {
            byOffset.resize(n);
            for (size_t k = 0; k < n; ++k) {
                byOffset[k] = static_cast<uint32_t>(k);
            }
            std::sort(byOffset.begin(), byOffset.end(),
                      [&](uint32_t a, uint32_t b) { return entries[a].offset < entries[b].offset; });
        }
        auto it = std::lower_bound(byOffset.begin(), byOffset.end(), offset,
                                   [&](uint32_t k, uint32_t o) { return entries[k].offset < o; });
        return it != byOffset.end() && entries[*it].offset == offset ? &entries[*it] : nullptr;
    };
    // A parameter's messages are three-byte records next to each other in the data buffer: the
    // group MSB before the LSB at `at`, and the data bytes after it. Offsets below zero or with no
    // entry are skipped.
    auto dropParameter = [&](size_t i) {
        const uint32_t at = entries[i].offset;
        for (int64_t o : {int64_t{at} - 3, int64_t{at}, int64_t{at} + 3, int64_t{at} + 6}) {
            if (FilterEntry* f = o >= 0 ? atOffset(i, static_cast<uint32_t>(o)) : nullptr) {
                f->flags |= kDropped;
            }
        }
    };
    // VERSION and DELAY: a start or delay parameter equal to the previous one within 500 ms of
    // the last one kept says nothing new.
    struct Repeat {
        bool seen = false;
        uint32_t value = 0;
        uint32_t keptMs = 0;
    } version, delay;
    uint64_t tick = 0;
    // Stops one short of the end because each test reads the following entry.
    for (size_t i = 0; i + 1 < n; ++i) {
        tick += entries[i].delta;
        const FilterEntry& sel = entries[i];
        // Only NRPN LSB messages selecting parameter 0 (version) or 1 (delay) are candidates here.
        if (!IsCc(sel, kCcNrpnLsb) || sel.bytes[2] > 1) {
            continue;
        }
        const uint32_t ms = SearchTimePosition(static_cast<uint32_t>(std::min<uint64_t>(tick, kMaxClock)), map, 0);
        if (sel.bytes[2] == 0 && IsCc(entries[i + 1], kCcDataMsb)) {
            const uint32_t v = entries[i + 1].bytes[2];
            // The window runs from the last kept message, not the last seen one. Example: value 5
            // kept at 1000 ms, 5 again at 1300 ms is dropped, and 5 at 1600 ms is kept and becomes
            // the new reference.
            if (version.seen && v == version.value && ms - version.keptMs < kFilterWindowMs) {
                dropParameter(i);
            } else {
                version.keptMs = ms;
            }
            // The value is recorded even when dropped, so a changed value is always kept.
            version.seen = true;
            version.value = v;
        } else if (sel.bytes[2] == 1 && i + 2 < n && IsCc(entries[i + 1], kCcDataMsb) &&
                   IsCc(entries[i + 2], kCcDataLsb)) {
            // Delay is a 14-bit value: MSB 3 and LSB 20 give 3 × 128 + 20 = 404.
            const uint32_t v = uint32_t{entries[i + 1].bytes[2]} * 128 + entries[i + 2].bytes[2];
            if (delay.seen && v == delay.value && ms - delay.keptMs < kFilterWindowMs) {
                dropParameter(i);
            } else {
                delay.keptMs = ms;
            }
            delay.seen = true;
            delay.value = v;
        }
    }
    // MSB: a group number repeated before each parameter of a run is sent once.
    int lastKeptGroup = -1;
    for (size_t i = 0; i < n; ++i) {
        FilterEntry& f = entries[i];
        if (!IsCc(f, kCcNrpnMsb)) {
            continue;
        }
        // A dropped MSB was removed with its parameter, so the run is broken and the next MSB must
        // be sent.
        if (f.flags & kDropped) {
            lastKeptGroup = -1;
            continue;
        }
        const bool next98 = i + 1 < n && IsCc(entries[i + 1], kCcNrpnLsb);
        // An MSB is dropped only before a non-zero parameter of the same group as the last kept
        // MSB. One before parameter 0 is always kept. Example: groups 3/0, 3/1, 3/2, 4/1 keep the
        // MSBs of the first and last only.
        if (next98 && entries[i + 1].bytes[2] != 0 && lastKeptGroup == f.bytes[2]) {
            f.flags |= kDropped;
            continue;
        }
        lastKeptGroup = f.bytes[2];
    }

    // The kept entries with their deltas, dropped ones' time carried to the next.
    std::vector<uint8_t>& out = work.out;
    out.clear();
    // Dropped entries' deltas add to the next kept entry. Example: deltas 10 kept, 5 dropped, 7
    // kept write 10 and 12, so every kept event keeps its absolute time.
    uint64_t carry = 0;
    for (const FilterEntry& f : entries) {
        if (f.flags & kDropped) {
            carry += f.delta;
            continue;
        }
        uint64_t delta = carry + f.delta;
        carry = 0;
        // Longer waits than a delta can hold go out in steps, each closed by an empty text.
        while (delta > kMaxDelta) {
            AppendVarLen(out, kMaxDelta);
            out.insert(out.end(), {0xFF, 0x01, 0x00});
            delta -= kMaxDelta;
        }
        AppendVarLen(out, static_cast<uint32_t>(delta));
        if (f.flags & (kMessage | kEndOfTrack)) {
            out.insert(out.end(), f.bytes, f.bytes + 3);
            continue;
        }
        const size_t at = out.size();
        out.resize(at + f.size);
        // Other entries are copied from the buffer. A size-0 entry writes only its delta, and a
        // short read fails the whole track.
        if (f.size && buffer->ReadEvent(f.offset, out.data() + at, f.size) != f.size) {
            return 0;
        }
    }
    return 1;
}

// The chunk is closed even when AddData fails so the file's chunk nesting stays balanced. The
// result is 1 only when both succeed.
int CxArdelMidiFile::WriteChunk(const std::vector<uint8_t>& body)
{
    if (!CreateChunk(MakeFourCC("MTrk"), 0)) {
        return 0;
    }
    const int ok = body.empty() || AddData(body.data(), static_cast<uint32_t>(body.size()));
    return CloseChunk() && ok ? 1 : 0;
}

// Each worker gets its own composer because composers are written per group. m_items is the same
// shared memo in every worker and in this encoder.
std::unique_ptr<CxArdelMidiFile> CxArdelMidiFile::MakeWorker() const
{
    auto worker = std::make_unique<CxArdelMidiFile>();
    worker->m_dynamicsResolution = m_dynamicsResolution;
    worker->m_vibratoDepthResolution = m_vibratoDepthResolution;
    worker->m_vibratoRateResolution = m_vibratoRateResolution;
    worker->m_eventInterval = m_eventInterval;
    worker->m_presendTime = m_presendTime;
    worker->m_expressionDB = m_expressionDB;
    worker->m_mode = m_mode;
    worker->m_items = m_items;
    worker->m_work = std::make_unique<CArdelNrpnComposer>();
    return worker;
}

unsigned CxArdelMidiFile::WriterThreads(size_t tracks) const
{
    // Zero in m_writerThreads means one per hardware thread, at least 1. The result is then capped
    // by kMaxWriterThreads and by the track count, at least 1. Example: 8 hardware threads and 3
    // tracks give 3.
    const unsigned wanted = m_writerThreads ? m_writerThreads : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>({wanted, kMaxWriterThreads, std::max<size_t>(tracks, 1)}));
}

// Returns 1 with the track's bytes in work.out, or 0 when the buffer cannot be created or encoding
// fails. Returns -1 when filtering fails, which the caller reports as a generic file error rather
// than an encoding failure.
int CxArdelMidiFile::MakeTrackChunk(CSequenceObject* track, size_t index, const TrackTextSource* texts,
                                    const CSequenceTimeMap* map, TrackScratch& work)
{
    auto buffer = std::make_unique<CArdelMidiBuffer>();
    if (!buffer->Create(kFileMode, m_presendTime, static_cast<int>(m_eventInterval))) {
        return 0;
    }
    // The text source is called only when it is given and tests true; otherwise the track gets no
    // text pieces.
    const std::string text = texts && *texts ? (*texts)(index, track) : std::string();
    uint32_t endDelta = 0;
    if (!EncodeTrackBuffer(buffer.get(), track, text, map, endDelta)) {
        return 0;
    }
    return FilterTrack(buffer.get(), map, work, &endDelta) ? 1 : -1;
}

// encoded turns false only when encoding fails. A failure in file writing leaves it true, which
// SaveAsFormat1 uses to choose the error it sets.
int CxArdelMidiFile::WriteMidiFile(const std::string& path, CSequence* sequence, const TrackTextSource* texts,
                                   bool& encoded)
{
    encoded = true;
    if (!Open(path, CFile::modeCreate | CFile::modeReadWrite)) {
        return 0;
    }
    // One chunk per sequence object plus the master track, cast to 16 bits. Example: 12 objects
    // give header bytes 0 1 0 13 1 E0: format 1, 13 tracks, and 480 ticks (0x01E0) per quarter.
    const uint16_t count = static_cast<uint16_t>(sequence->GetObjectCount() + 1);
    const uint8_t header[6] = {0, 1, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count),
                               static_cast<uint8_t>(kDivision >> 8), static_cast<uint8_t>(kDivision & 0xFF)};
    int ok = CreateChunk(MakeFourCC("MThd"), 0) && AddData(header, 6) && CloseChunk();
    // The master track first, before any worker reads the sequence.
    TrackScratch master;
    if (ok) {
        auto buffer = std::make_unique<CArdelMidiBuffer>();
        encoded = buffer->Create(kFileMode, m_presendTime, static_cast<int>(m_eventInterval)) &&
                  WriteMasterTrack(buffer.get(), sequence->GetMasterTrack());
        if (!encoded) {
            ok = 0;
        } else if (!FilterTrack(buffer.get(), &m_fileMap, master, nullptr)) {
            SetError(CFile::genericException, CFile::GetCauseName(CFile::genericException));
            ok = 0;
        } else {
            ok = WriteChunk(master.out);
        }
    }
    std::vector<CSequenceObject*> tracks;
    TrackPosition position = sequence->GetHeadObjectPosition();
    while (CSequenceObject* track = position ? sequence->GetNextObject(position) : nullptr) {
        tracks.push_back(track);
    }

    // The tracks are made on worker threads, each taking the next track not yet taken, and
    // written here in their order as they are done. A failure stops the workers; the tracks
    // before it are written, as a save that stopped there would have written them.
    struct Made {
        std::vector<uint8_t> body;
        int status = 0;
        bool done = false;
    };
    std::vector<Made> made(tracks.size());
    std::mutex lock;
    std::condition_variable doneSignal;
    std::atomic<size_t> next{0};
    // Starting stopped when the header or master track failed means no worker takes a track.
    std::atomic<bool> stop{!ok};
    auto work = [&](CxArdelMidiFile& encoder) {
        TrackScratch scratch;
        // next++ is atomic, so each index goes to exactly one worker. A worker checks stop only
        // before taking a track, so every track taken before a failure is finished.
        for (size_t i = next++; i < tracks.size() && !stop; i = next++) {
            int status = 0;
            try {
                status = encoder.MakeTrackChunk(tracks[i], i, texts, &m_fileMap, scratch);
                if (status == 1) {
                    // Copied out because scratch is reused for this worker's next track.
                    made[i].body.assign(scratch.out.begin(), scratch.out.end());
                }
            } catch (...) {
                status = 0;  // nothing may leave a thread
            }
            if (status != 1) {
                stop = true;
            }
            std::lock_guard<std::mutex> hold(lock);
            made[i].status = status;
            made[i].done = true;
            doneSignal.notify_all();
        }
    };
    std::vector<std::unique_ptr<CxArdelMidiFile>> workers;
    std::vector<std::thread> threads;
    const unsigned wanted = ok ? WriterThreads(tracks.size()) : 0;
    // wanted − 1 threads are started while the calling thread only waits and writes. Example:
    // wanted 4 starts 3. With wanted 1, none start and the track work runs here instead.
    for (unsigned t = 0; t + 1 < wanted; ++t) {
        try {
            workers.push_back(MakeWorker());
            threads.emplace_back(work, std::ref(*workers.back()));
        } catch (const std::system_error&) {
            workers.pop_back();
            break;  // the threads there are (or this one) do the work
        }
    }
    // All tracks are encoded here before the loop below, so its waits return at once.
    if (threads.empty() && ok) {
        // One track at a time on this thread.
        workers.push_back(MakeWorker());
        work(*workers.back());
    }
    // The loop stops at the first failure, so it never waits on a slot that stopped workers left
    // undone.
    for (size_t i = 0; i < tracks.size() && ok; ++i) {
        std::unique_lock<std::mutex> hold(lock);
        doneSignal.wait(hold, [&] { return made[i].done; });
        hold.unlock();
        if (made[i].status == 0) {
            encoded = false;
            ok = 0;
        } else if (made[i].status < 0) {
            SetError(CFile::genericException, CFile::GetCauseName(CFile::genericException));
            ok = 0;
        } else {
            ok = WriteChunk(made[i].body);
            made[i].body = {};
        }
    }
    // Setting stop lets workers still running exit after their current track. Joining before
    // returning keeps them from touching made, lock or tracks after these go away.
    stop = true;
    for (std::thread& t : threads) {
        t.join();
    }
    Close();
    return ok;
}

// Track i takes texts[i]; an entry with null text gives the track no text. A null array passes an
// empty source, which WriteMidiFile then receives as null.
int CxArdelMidiFile::SaveAsFormat1(const char* path, CSequence* sequence, const tagArdelMidiQBKBuffer* texts)
{
    if (!texts) {
        return SaveAsFormat1(path, sequence, TrackTextSource());
    }
    return SaveAsFormat1(path, sequence, [texts](size_t i, CSequenceObject*) {
        return texts[i].text ? std::string(texts[i].text, texts[i].size) : std::string();
    });
}

// An invalid presend time is replaced with the default before anything is encoded. m_work, m_items
// and the mode are restored after writing whatever the outcome.
int CxArdelMidiFile::SaveAsFormat1(const char* path, CSequence* sequence, const TrackTextSource& texts)
{
    GetError(1);
    if (!IsValidPresendTime(m_presendTime)) {
        m_presendTime = GetDefaultPresendTime();
    }
    if (!path || !sequence) {
        SetError(CFile::badPath, CFile::GetCauseName(CFile::badPath));
        return 0;
    }
    m_work = std::make_unique<CArdelNrpnComposer>();
    m_items = std::make_shared<ItemMemo>();
    m_mode = kFileMode;
    m_fileMap = CreateSequenceTimeMap(sequence->GetMasterTrack());
    // Written beside the old file and put in its place only when whole: a failed save leaves
    // the user's file as it was, and a save that was killed leaves a file the next save removes.
    cx::ReplacementFile temp(path, 0666);
    bool encoded = true;
    const int written = temp.IsOpen() && WriteMidiFile(temp.Path().string(), sequence, texts ? &texts : nullptr, encoded);
    m_work.reset();
    m_items.reset();
    m_mode = kSynthesisMode;
    // The open failure is reported only after the encoder state above is restored, using the
    // replacement file's own errno.
    if (!temp.IsOpen()) {
        DoFileException(CFile::CauseFromErrno(temp.Error()), temp.Error());
        return 0;
    }
    // An encoding failure becomes a generic error. A file-writing failure returns without setting
    // one here.
    if (!written) {
        if (!encoded) {
            SetError(CFile::genericException, CFile::GetCauseName(CFile::genericException));
        }
        return 0;
    }
    if (temp.Commit() != 0) {
        DoFileException(CFile::CauseFromErrno(temp.Error()), temp.Error());
        return 0;
    }
    return 1;
}
