/*
 * Reads a RIFF WAVE file into a chunk list and a format, fills wave buffers from its data chunk,
 * writes buffers back as WAVE files, mixes mono tracks down to a stereo file and drives one
 * process-wide player. Load keeps the new chunks and format only when the whole file reads. Save
 * and SaveAs write through a replacement file and then Load the result. AudioPlay queues two
 * headers on a device; the device's done notices reach the owner through Player::Post, and the
 * owner's OnAudioCallback refills a header or, after the last block, ends the play.
 */
#include "seqlib/audio/ArdelAudio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/MessageQueue.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/SampleClamp.h"
#include "seqlib/model/ByteOrder.h"

namespace {

constexpr uint32_t kWave = MakeFourCC("WAVE");
constexpr uint32_t kFmt = MakeFourCC("fmt ");
constexpr uint32_t kData = MakeFourCC("data");
constexpr uint32_t kCue = MakeFourCC("cue ");

// Mono 16-bit PCM at 44100 Hz (88200 bytes a second, 2 bytes a frame): the format of an object
// with no file, and where each header read starts.
constexpr WAVEFORMATEX kDefaultBufferFormat{1, 1, 44100, 88200, 2, 16, 0};
// The mixdown works 1024 frames at a time: 2 bytes a frame of each mono source, 4 bytes a frame of
// stereo output.
constexpr uint32_t kMixBlockFrames = 1024;
constexpr uint32_t kMixBufferBlock = 65536;
// The longest the owner waits for the device to hand back the last block.
constexpr auto kLastBlockWait = std::chrono::seconds(3);

// Formats whose frames a buffer can hold: whole frames of at most 64 channels of 1..32 bits.
bool IsBufferFormat(const WAVEFORMATEX& f)
{
    // Only channels, bits and rate are checked; block align and byte rate are taken as the file
    // gives them.
    return f.nChannels >= 1 && f.nChannels <= 64 && f.wBitsPerSample >= 1 && f.wBitsPerSample <= 32 &&
           f.nSamplesPerSec >= 1 && f.nSamplesPerSec <= 10'000'000;
}

// The process-wide player. Never destroyed: a device thread may still post while the process ends.
class Player final : public cx::PostTarget {
public:
    // The device's notices: a finished block goes on to the owner while a play runs.
    bool Post(uint32_t message, uintptr_t, intptr_t lParam) override
    {
        // Runs on the device's thread, so it reads only the atomics and takes no lock; lParam goes
        // on to the owner unchanged, with wParam 1.
        cx::PostTarget* target = owner.load();
        const int s = state.load();
        // Notices that come after a reset (state 0) or an error (-1) are dropped.
        if (message == cx::MM_WOM_DONE && target && (s == 1 || s == 2)) {
            target->Post(CxArdelAudio::kAudioMessage, 1, lParam);
        }
        return true;
    }

    std::mutex mutex;
    cx::WaveOutDevices* devices = nullptr;
    std::atomic<cx::PostTarget*> owner{nullptr};
    std::unique_ptr<cx::WaveOut> device;
    CWaveBuffer* buffer = nullptr;
    WAVEHDR headers[2]{};
    std::atomic<int> state{0};  // 0 idle, 1 more to load, 2 last block queued, -1 error
    int audioError = 0;
    cx::WaveResult deviceError = cx::WaveResult::Ok;
};

Player& ThePlayer()
{
    static Player* player = new Player;
    return *player;
}

}  // namespace

CxArdelAudio::CxArdelAudio() : m_format(kDefaultBufferFormat) {}

CxArdelAudio::~CxArdelAudio() = default;

// ---- reading ---------------------------------------------------------------------------------

const CHUNK_INFO* CxArdelAudio::FindChunk(uint32_t id) const
{
    const auto it = std::find_if(m_chunks.begin(), m_chunks.end(), [id](const CHUNK_INFO& c) { return c.id == id; });
    return it == m_chunks.end() ? nullptr : &*it;
}

int CxArdelAudio::Load(const std::string& path)
{
    // Closes any file left open so that Open starts afresh.
    Close();
    // A file that cannot be read leaves what was loaded before as it was.
    std::vector<CHUNK_INFO> previousChunks = std::move(m_chunks);
    const WAVEFORMATEX previousFormat = m_format;
    m_chunks.clear();
    int ok = Open(path, CFile::modeRead);
    ok = ok && ScanChunkInfo() && LoadHeader();
    Close();
    if (!ok) {
        m_chunks = std::move(previousChunks);
        m_format = previousFormat;
        return 0;
    }
    m_path = path;
    return 1;
}

int CxArdelAudio::ScanChunkInfo()
{
    CHUNK_INFO riff{};
    if (!Descend(&riff, kRiff, kWave)) {
        SetError(CFile::invalidFile, "not a RIFF WAVE file, or its size is wrong");
        return 0;
    }
    // Summed in 64 bits so that a position and size near 4 GiB cannot wrap round: position
    // 0xFFFFFF00 with size 0x200 is seen as past the end.
    const uint64_t regionEnd = uint64_t{riff.position} + riff.size;
    CHUNK_INFO c{};
    for (int found = FindFirstChunk(&c); found; found = FindNextChunk(&c)) {
        if (uint64_t{c.position} + c.size > regionEnd) {
            // A last chunk cut short (a recording that was never finished): keep what is there.
            c.size = static_cast<uint32_t>(c.position < regionEnd ? regionEnd - c.position : 0);
            m_chunks.push_back(c);
            break;
        }
        m_chunks.push_back(c);
    }
    Ascend();
    GetError(1);  // the end of the chunk list is no error
    return 1;
}

int CxArdelAudio::LoadHeader()
{
    m_format = kDefaultBufferFormat;
    const CHUNK_INFO* fmt = FindChunk(kFmt);
    if (!fmt || fmt->size < 16) {
        SetError(CFile::invalidFile, "the WAVE file has no format");
        return 0;
    }
    // The 16 bytes of the basic format plus the 2-byte cbSize when present: a 16-byte chunk leaves
    // cbSize 0, and bytes past 18 are not read.
    uint8_t bytes[18] = {};
    const uint32_t n = std::min<uint32_t>(fmt->size, sizeof bytes);
    if (!Seek(fmt->position, 0) || Read(bytes, n) != n) {
        return 0;
    }
    WAVEFORMATEX f{ReadLe16(bytes),     ReadLe16(bytes + 2),  ReadLe32(bytes + 4), ReadLe32(bytes + 8),
                   ReadLe16(bytes + 12), ReadLe16(bytes + 14), n >= 18 ? ReadLe16(bytes + 16) : uint16_t{0}};
    if (!IsBufferFormat(f)) {
        SetError(CFile::invalidFile, "the WAVE file's format is not usable");
        return 0;
    }
    m_format = f;
    return 1;
}

uint32_t CxArdelAudio::GetNumSamples() const
{
    const CHUNK_INFO* data = FindChunk(kData);
    // Sample size is rounded up to whole bytes, then multiplied by channels: 12-bit stereo gives 4
    // bytes a frame, so a 4000-byte data chunk holds 1000 frames. No data chunk or a zero frame
    // size gives 0.
    const uint32_t frame = (m_format.wBitsPerSample + 7u) / 8u * m_format.nChannels;
    return data && frame ? data->size / frame : 0;
}

int CxArdelAudio::ReadProperty(CWaveBuffer* buffer)
{
    if (!buffer) {
        return 0;
    }
    const CHUNK_INFO* data = FindChunk(kData);
    // Without a data chunk the buffer is given position 0 and size 0.
    buffer->SetRiffInfo(m_path, data ? data->position : 0, data ? data->size : 0);
    buffer->SetWaveInfo(m_format.nChannels, m_format.wBitsPerSample, m_format.nSamplesPerSec);
    return 1;
}

int CxArdelAudio::ReadWave(CWaveBuffer* buffer, int close, unsigned flags)
{
    const CHUNK_INFO* data = FindChunk(kData);
    if (!buffer || !data || !ReadProperty(buffer)) {
        return 0;
    }
    // Flag bit 1 keeps the buffer's own block size; otherwise CalcBuffSize(1) chooses it.
    const uint32_t blockSize = (flags & 1) ? buffer->GetBlockSize() : buffer->CalcBuffSize(1);
    if (!buffer->Create(blockSize) || !QuickLoad(buffer, *data, close)) {
        return 0;
    }
    buffer->SetLoadMark(1);
    buffer->SetModify(0);
    return 1;
}

int CxArdelAudio::QuickLoad(CWaveBuffer* buffer, const CHUNK_INFO& record, int close)
{
    // Sizes above 0x7FFFFFFF are refused before the file is touched.
    if (!buffer || record.size > 0x7FFFFFFF) {
        return 0;
    }
    // Reopens the loaded path when nothing is open; with close set, the file is closed afterwards
    // whether the read worked or not.
    if (!IsOpen() && !Open(m_path, CFile::modeRead)) {
        return 0;
    }
    const uint32_t blockSize = buffer->GetBlockSize() ? buffer->GetBlockSize() : buffer->CalcBuffSize(1);
    int ok = buffer->Create(blockSize) && Seek(record.position, 0);
    ok = ok && Read(*buffer, record.size) == record.size;
    if (close) {
        Close();
    }
    return ok;
}

// ---- saving ----------------------------------------------------------------------------------

std::string CxArdelAudio::SwapFileExt(const std::string& path, const std::string& ext)
{
    // std::filesystem adds the dot when ext lacks one and appends the extension when path has
    // none: "take.wav" with "bak" becomes "take.bak".
    return std::filesystem::path(path).replace_extension(ext).string();
}

template <class Writer>
int CxArdelAudio::WriteReplacing(const std::string& path, Writer writer)
{
    // Written beside the old file and put in its place only when whole; a writer that was killed
    // leaves a file that the next write of the same path removes.
    cx::ReplacementFile temp(path, 0666);
    if (!temp.IsOpen()) {
        DoFileException(CFile::CauseFromErrno(temp.Error()));
        return 0;
    }
    // The writer gets the temporary path; when it fails, Commit is not reached.
    if (!writer(temp.Path().string())) {
        return 0;
    }
    if (temp.Commit() != cx::ERROR_SUCCESS) {
        DoFileException(CFile::CauseFromErrno(temp.Error()));
        return 0;
    }
    return 1;
}

bool CxArdelAudio::WriteFormat(CxRiff& out, CWaveBuffer* buffer)
{
    // Only the 16 bytes of the basic format are written, with no cbSize field; the fields come
    // from the buffer, not from m_format.
    WAVEFORMATEX f{};
    buffer->MakeWaveFormat(f);
    uint8_t bytes[16];
    WriteLe16(bytes, f.wFormatTag);
    WriteLe16(bytes + 2, f.nChannels);
    WriteLe32(bytes + 4, f.nSamplesPerSec);
    WriteLe32(bytes + 8, f.nAvgBytesPerSec);
    WriteLe16(bytes + 12, f.nBlockAlign);
    WriteLe16(bytes + 14, f.wBitsPerSample);
    return out.CreateChunk(kFmt, 0) && out.AddData(bytes, sizeof bytes) && out.CloseChunk();
}

std::vector<CHUNK_INFO> CxArdelAudio::PrepareSaveMap(CWaveBuffer* buffer) const
{
    std::vector<CHUNK_INFO> map;
    // Data comes from the buffer when it is loaded or modified; otherwise the old data chunk is
    // copied from the source file at its old place.
    const bool fromMemory = buffer->IsLoaded() || buffer->GetModify();
    bool haveFormat = false;
    bool haveData = false;
    for (const CHUNK_INFO& c : m_chunks) {
        // Cue points and lists describe the old data. A second format or data chunk would make
        // the file ambiguous.
        if (c.id == kCue || c.id == kList || (c.id == kFmt && haveFormat) || (c.id == kData && haveData)) {
            continue;
        }
        CHUNK_INFO r = c;
        if (c.id == kFmt) {
            haveFormat = true;
            // The format always comes from memory at 16 bytes, matching WriteFormat.
            r.position = kFromMemory;
            r.size = 16;
        } else if (c.id == kData) {
            haveData = true;
            if (fromMemory) {
                r.position = kFromMemory;
                r.size = buffer->GetSize();
            }
        }
        map.push_back(r);
    }
    // A file that had no data chunk gets one at the end, but only for a modified buffer.
    if (!haveData && buffer->GetModify()) {
        map.push_back({kData, 0, kFromMemory, buffer->GetSize()});
    }
    return map;
}

int CxArdelAudio::SaveCopy(const std::string& path, CWaveBuffer* buffer)
{
    CFile source;
    int cause = 0;
    // Copying needs the file at m_path as the source of the kept chunks; a failure with no cause
    // is reported as generic.
    if (!buffer || !source.Open(m_path, CFile::modeRead, &cause)) {
        DoFileException(cause ? cause : CFile::genericException);
        return 0;
    }
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &cause)) {
        DoFileException(cause);
        return 0;
    }
    CxRiff out(&file);
    // The format goes first and only once; every other chunk follows in its old order.
    bool ok = out.CreateChunk(kRiff, kWave) && WriteFormat(out, buffer);
    for (const CHUNK_INFO& r : PrepareSaveMap(buffer)) {
        if (!ok) {
            break;
        }
        if (r.id == kFmt) {
            continue;
        }
        // Each kept chunk is copied byte for byte from the source unless the map marks it as
        // coming from memory.
        ok = out.CreateChunk(r.id, r.form);
        if (r.position == kFromMemory) {
            ok = ok && out.AddData(*buffer);
        } else {
            ok = ok && out.AddData(source, r.position, r.size);
        }
        ok = ok && out.CloseChunk();
    }
    ok = ok && out.CloseChunk() && file.Flush();
    if (!ok) {
        // The RIFF writer's own error is preferred, then the file's last cause, then a generic
        // one.
        const int error = out.GetError(0) ? out.GetError(0) : file.GetLastCause();
        DoFileException(error ? error : CFile::genericException);
    }
    file.Close();
    return ok ? 1 : 0;
}

int CxArdelAudio::SaveNew(const std::string& path, CWaveBuffer* buffer)
{
    CFile file;
    int cause = 0;
    if (!buffer || !file.Open(path, CFile::modeCreate | CFile::modeWrite, &cause)) {
        DoFileException(cause ? cause : CFile::genericException);
        return 0;
    }
    CxRiff out(&file);
    // The two CloseChunk calls close the data chunk and then the RIFF form.
    const bool ok = out.CreateChunk(kRiff, kWave) && WriteFormat(out, buffer) && out.CreateChunk(kData, 0) &&
                    out.AddData(*buffer) && out.CloseChunk() && out.CloseChunk() && file.Flush();
    if (!ok) {
        DoFileException(file.GetLastCause() ? file.GetLastCause() : CFile::genericException);
    }
    file.Close();
    return ok ? 1 : 0;
}

int CxArdelAudio::Save(CWaveBuffer* buffer)
{
    if (m_path.empty() || !buffer) {
        return 0;
    }
    const std::string path = m_path;
    if (!WriteReplacing(path, [&](const std::string& temp) { return SaveCopy(temp, buffer); })) {
        return 0;
    }
    // Reloading makes m_chunks and m_format describe the file as now written.
    return Load(path);
}

int CxArdelAudio::SaveAs(const std::string& path, CWaveBuffer* buffer)
{
    if (!buffer || path.empty()) {
        return 0;
    }
    // Writing over the loaded file itself goes through Save.
    if (!m_path.empty() && m_path == path) {
        return Save(buffer);
    }
    // A loaded file lends its other chunks to the new one; with no file loaded, only format and
    // data are written.
    const bool copy = !m_path.empty();
    const int ok = WriteReplacing(path, [&](const std::string& temp) {
        return copy ? SaveCopy(temp, buffer) : SaveNew(temp, buffer);
    });
    // On success the object then refers to the new path.
    return ok && Load(path);
}

// ---- mixdown ---------------------------------------------------------------------------------

int CxArdelAudio::AudioMixDown(const std::string& path, tagAudioMixDownTrack* tracks, int count)
{
    if (!tracks || count < 1) {
        return 0;
    }
    // Each track's start in milliseconds becomes a frame offset at the track's own rate: 500 ms at
    // 22050 Hz is 11025 frames.
    std::vector<uint64_t> offsets(count);
    uint64_t length = 0;
    for (int i = 0; i < count; ++i) {
        CWaveBuffer* b = tracks[i].buffer;
        // Sources are mono 16-bit buffers, as the tracks are rendered.
        if (!b || b->GetSampleChannels() != 1 || b->GetSampleBitLength() != 16) {
            return 0;
        }
        offsets[i] = uint64_t{tracks[i].start} * b->GetSampleRate() / 1000;
        // The output is as long as the latest-ending track.
        length = std::max(length, offsets[i] + b->GetNumSamples());
        b->MoveTo(0);
    }
    // At 4 bytes a stereo frame, this keeps the data under 2^31 bytes.
    if (length > 0x7FFFFFFF / 4) {
        return 0;  // beyond what one WAVE file holds
    }
    CWaveBuffer output;
    if (!output.Create(kMixBufferBlock)) {
        return 0;
    }
    // The output takes the first track's sample rate.
    output.SetWaveInfo(2, 16, tracks[0].buffer->GetSampleRate());

    std::vector<double> left(kMixBlockFrames);
    std::vector<double> right(kMixBlockFrames);
    std::vector<uint8_t> source(kMixBlockFrames * 2);
    std::vector<uint8_t> frames(kMixBlockFrames * 4);
    for (uint64_t written = 0; written < length;) {
        const uint32_t block = static_cast<uint32_t>(std::min<uint64_t>(kMixBlockFrames, length - written));
        std::fill(left.begin(), left.begin() + block, 0.0);
        std::fill(right.begin(), right.begin() + block, 0.0);
        for (int i = 0; i < count; ++i) {
            // A track joins a block once its offset falls inside it, at position d. With offset
            // 1500 and 1024-frame blocks, the first block skips it and leaves 476; the second
            // reads 548 samples into positions 476 to 1023; from then on the offset is 0 and whole
            // blocks are read.
            if (offsets[i] < block) {
                const uint32_t d = static_cast<uint32_t>(offsets[i]);
                const uint32_t got = tracks[i].buffer->ReadSample(source.data(), block - d);
                // -6 dB gives a factor of about 0.501, and 0 dB gives 1.
                const double f = std::pow(10.0, tracks[i].gain / 20.0);  // gain in dB as a factor
                // Pan -1 puts everything in the left channel (r is 0), 0 splits it half and half,
                // and +1 puts everything right.
                const double r = (std::clamp(tracks[i].pan, -1.0f, 1.0f) + 1.0) / 2.0;
                for (uint32_t k = 0; k < got; ++k) {
                    const double sample = static_cast<int16_t>(ReadLe16(source.data() + 2 * k));
                    left[d + k] += sample * (1.0 - r) * f;
                    right[d + k] += sample * r * f;
                }
            }
            offsets[i] = offsets[i] > block ? offsets[i] - block : 0;
        }
        for (uint32_t k = 0; k < block; ++k) {
            // Sums beyond the 16-bit range are saturated rather than wrapped.
            WriteLe16(frames.data() + 4 * k, static_cast<uint16_t>(cx::SaturateToInt16(left[k])));
            WriteLe16(frames.data() + 4 * k + 2, static_cast<uint16_t>(cx::SaturateToInt16(right[k])));
        }
        if (output.AddSample(frames.data(), block) != block) {
            // A short write ends the mixdown with nothing saved.
            return 0;
        }
        written += block;
    }
    // Written by SaveAs, so the file follows SaveAs's choices for this object's m_path, and on
    // success the object then refers to the mixed file.
    return SaveAs(path, &output);
}

// ---- the player ------------------------------------------------------------------------------

void CxArdelAudio::OpenAudio(cx::WaveOutDevices* devices)
{
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    // A null device set means each play opens on the system devices.
    p.devices = devices;
    p.audioError = 0;
    p.deviceError = cx::WaveResult::Ok;
}

void CxArdelAudio::CloseAudio()
{
    AudioReset();
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    p.devices = nullptr;
}

namespace {

// Stops the device and forgets the play; the caller holds the player's lock.
void ResetLocked(Player& p)
{
    // Set first, so Post stops forwarding notices before the device is stopped.
    p.state = 0;  // no more notices to the owner
    if (p.device) {
        // The device is reset before its headers are unprepared and it is closed.
        p.device->Reset();
        for (WAVEHDR& h : p.headers) {
            p.device->Unprepare(&h);
        }
        p.device->Close();
        p.device.reset();
    }
    for (WAVEHDR& h : p.headers) {
        h = WAVEHDR{};
    }
    p.buffer = nullptr;
    p.owner = nullptr;
}

}  // namespace

int CxArdelAudio::AudioPlay(cx::PostTarget* owner, CWaveBuffer* buffer, uint32_t startFrame, uint32_t endFrame,
                            int loop, int source)
{
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    // One play at a time: while an owner or device is set, a new play is refused.
    if (p.owner || p.device || !owner || !buffer) {
        return 0;
    }
    if (!buffer->SetPlayParam(startFrame, endFrame, loop, source)) {
        // The owner receives 3, the end of a play, and 1 is returned as if the play had run.
        owner->Post(kAudioMessage, 3, 0);  // nothing to play: the play is over at once
        return 1;
    }
    p.audioError = 0;
    p.deviceError = cx::WaveResult::Ok;
    // Fills the two headers with the first blocks; this failure is the only place audioError
    // becomes 1.
    if (!buffer->InitialLoadDataBlock(p.headers)) {
        buffer->ReleaseDataCue();
        p.audioError = 1;
        return 0;
    }
    cx::WaveOutDevices& devices = p.devices ? *p.devices : cx::WaveOutDevices::System();
    const cx::WaveFormat format{static_cast<uint16_t>(buffer->GetSampleChannels()), buffer->GetSampleRate(),
                                static_cast<uint16_t>(buffer->GetSampleBitLength())};
    p.owner = owner;
    p.buffer = buffer;
    cx::WaveResult r = devices.Open(0, format, &p, p.device);
    int queued = 0;
    if (r == cx::WaveResult::Ok) {
        // Paused while the headers are queued, so that on Restart playback starts with both in the
        // queue.
        p.device->Pause();
        for (WAVEHDR& h : p.headers) {
            // A header with no data, as in a play of one block, is skipped.
            if (r == cx::WaveResult::Ok && h.dwBufferLength > 0) {
                r = p.device->Prepare(&h);
                r = r == cx::WaveResult::Ok ? p.device->Write(&h) : r;
                queued += r == cx::WaveResult::Ok;
            }
        }
    }
    // ResetLocked clears owner and device, so a failed play leaves the player free for the next
    // one.
    if (r != cx::WaveResult::Ok) {
        p.deviceError = r;
        ResetLocked(p);
        buffer->ReleaseDataCue();
        return 0;
    }
    // With one block queued, that block is already the last (state 2); with two, more may follow
    // (state 1).
    p.state = queued == 1 ? 2 : 1;
    p.device->Restart();
    return 1;
}

int CxArdelAudio::OnAudioCallback(cx::PostTarget* owner, WAVEHDR* header)
{
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    // Late or foreign callbacks, from another owner, after a reset, or for a header that is not
    // the player's, get 3 and change nothing.
    if (!owner || owner != p.owner.load() || !p.device || (header != &p.headers[0] && header != &p.headers[1])) {
        return 3;
    }
    if (p.state == 1) {
        // When no more data loads, the state becomes 2 and 0 is returned; the next finished header
        // then ends the play.
        if (!p.buffer->LoadDataBlock(header)) {
            p.state = 2;
            return 0;
        }
        const cx::WaveResult r = p.device->Write(header);
        if (r != cx::WaveResult::Ok) {
            p.state = -1;
            p.deviceError = r;
            // A failed write ends with state -1, which stops Post forwarding, and the owner
            // receives -1.
            owner->Post(kAudioMessage, static_cast<uintptr_t>(-1), 0);
            return -1;
        }
        return 1;
    }
    if (p.state == 2) {
        // With the lock held, waits up to 3 seconds for the device to finish its queued blocks,
        // polling each millisecond.
        const auto end = std::chrono::steady_clock::now() + kLastBlockWait;
        while (p.device->PendingBlocks() > 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CWaveBuffer* buffer = p.buffer;
        ResetLocked(p);
        buffer->ReleaseDataCue();
    }
    // Also 3 after the end of a play and in any other state.
    return 3;
}

void CxArdelAudio::AudioReset()
{
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    // Kept before ResetLocked clears it, so that its cue can still be released.
    CWaveBuffer* buffer = p.buffer;
    ResetLocked(p);
    if (buffer) {
        buffer->ReleaseDataCue();
    }
}

int CxArdelAudio::AudioStop(cx::PostTarget* owner)
{
    // Only the owner of the running play may stop it; that owner then receives 3 itself.
    if (!owner || ThePlayer().owner.load() != owner) {
        return 0;
    }
    AudioReset();
    owner->Post(kAudioMessage, 3, 0);
    return 1;
}

void CxArdelAudio::AudioAbort(cx::PostTarget* window)
{
    // The owner is read before the reset clears it; it receives 3 unless it is the window doing
    // the abort.
    cx::PostTarget* owner = ThePlayer().owner.load();
    AudioReset();
    if (owner && owner != window) {
        owner->Post(kAudioMessage, 3, 0);
    }
}

int CxArdelAudio::IsAudioPlaying(cx::PostTarget* owner)
{
    cx::PostTarget* current = ThePlayer().owner.load();
    // A null owner asks whether any play is running.
    return owner ? current == owner : current != nullptr;
}

std::string CxArdelAudio::GetAudioErrorMessage()
{
    Player& p = ThePlayer();
    std::lock_guard lock(p.mutex);
    if (p.deviceError != cx::WaveResult::Ok) {
        return cx::WaveOutErrorText(p.deviceError);
    }
    // A device error takes precedence over the internal one.
    return p.audioError == 1 ? "Internal Error !\nPlease Report." : "No Error Information.";
}
