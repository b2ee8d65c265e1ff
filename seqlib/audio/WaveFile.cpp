/*
 * Keeps a PCM WAVE file with a fixed header (RIFF, a 16-byte fmt chunk, then data) open for
 * reading and writing. It caches one page of frames at m_pageOffset, with m_dirty marking bytes
 * not yet on disk. Appends and reads go through that page; a dirty page is written out before
 * another page replaces it, and the header is rewritten so its sizes follow the data. Playback
 * walks a play pointer through pre-blank silence, the play range and post-blank silence. It turns
 * samples into floats scaled by pan and volume gains and feeds a level meter that posts peaks once
 * per meter period.
 */
#include "seqlib/audio/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/MessageQueue.h"
#include "seqlib/model/ByteOrder.h"

namespace {

// Stereo 16-bit PCM at 44100 Hz: 44100*4 = 176,400 bytes a second.
constexpr WAVEFORMATEX kDefaultFormat{1, 2, 44100, 176400, 4, 16, 0};
constexpr uint32_t kMaxChannels = 16;

// The formats this file can hold: 1 to 16 channels of 8 to 32 bits, frames of whole bytes.
bool IsUsableFormat(const WAVEFORMATEX& f)
{
    // The frame size must match the other fields: 2 channels of 24 bits need nBlockAlign 6.
    return f.nChannels >= 1 && f.nChannels <= kMaxChannels && f.wBitsPerSample >= 8 && f.wBitsPerSample <= 32 &&
           f.nBlockAlign == f.nChannels * ((f.wBitsPerSample + 7) / 8) && f.nSamplesPerSec > 0;
}

}  // namespace

CWaveFile::CWaveFile(uint32_t framesPerPage)
{
    Reset(framesPerPage);
}

CWaveFile::CWaveFile(const std::string& path, uint32_t framesPerPage)
{
    // The page size rounds up to a multiple of 256 frames, at least 256: 1000 becomes 1024.
    Reset((std::max<uint32_t>(framesPerPage, 1) + 255) / 256 * 256);
    if (!Open(path)) {
        // Falls back to the generic cause when the file records none.
        const int cause = m_file.GetLastCause() ? m_file.GetLastCause() : CFile::genericException;
        throw CWaveFileException(cause, "cannot open wave file " + path);
    }
}

CWaveFile::~CWaveFile()
{
    Close();
}

void CWaveFile::Reset(uint32_t framesPerPage)
{
    m_framesPerPage = framesPerPage ? framesPerPage : 1024;
    m_format = kDefaultFormat;
    m_empty = true;
    m_dataLength = 0;
    m_readFrame = 0;
    m_leftVolume = m_rightVolume = 1.0;
    m_pan = 0.0;
    UpdateGains();
    m_mute = 0;
    m_preBlank = m_postBlank = m_playStart = m_playEnd = m_playPointer = 0;
    m_dirty = false;
    m_pageLoaded = false;
    m_pageOffset = m_pageValid = 0;
    // Twenty level posts a second: 44100/20 = 2205 frames between posts.
    m_meterPeriod = m_format.nSamplesPerSec / 20;
    m_meterCountdown = m_meterPeriod;
    m_peakLeft = m_peakRight = 0;
    AllocatePage();
}

void CWaveFile::SetFramesPerPage(uint32_t frames)
{
    if (frames == 0 || frames == m_framesPerPage) {
        return;
    }
    // The page is about to be discarded, so pending bytes are written first.
    Flush();
    m_framesPerPage = frames;
    AllocatePage();
}

bool CWaveFile::AllocatePage()
{
    m_pageBytes = m_framesPerPage * m_format.nBlockAlign;
    m_page.assign(m_pageBytes, 0);
    m_pageLoaded = false;
    m_pageValid = 0;
    return true;
}

bool CWaveFile::WriteHeader()
{
    uint8_t h[kHeaderSize];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
    WriteLe32(h + 4, m_dataLength + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    WriteLe32(h + 16, 16);
    WriteLe16(h + 20, m_format.wFormatTag);
    WriteLe16(h + 22, m_format.nChannels);
    WriteLe32(h + 24, m_format.nSamplesPerSec);
    WriteLe32(h + 28, m_format.nAvgBytesPerSec);
    WriteLe16(h + 32, m_format.nBlockAlign);
    WriteLe16(h + 34, m_format.wBitsPerSample);
    std::memcpy(h + 36, "data", 4);
    WriteLe32(h + 40, m_dataLength);
    if (m_file.Seek(0, 0) == 0 && m_file.Write(h, kHeaderSize)) {
        return true;
    }
    NoteWriteFailure();
    return false;
}

void CWaveFile::NoteWriteFailure()
{
    if (m_writeError == 0) {
        // Only the first failure is kept; EIO is used when the file gives no errno.
        m_writeError = m_file.GetLastErrno() != 0 ? m_file.GetLastErrno() : EIO;
    }
}

int CWaveFile::Open(const std::string& path)
{
    if (IsOpen()) {
        return 0;
    }
    int cause = 0;
    if (!m_file.Open(path, CFile::modeReadWrite, &cause)) {
        // A missing file is created; any other open failure, like an already open file above,
        // gives 0.
        if (cause != CFile::fileNotFound || !m_file.Open(path, CFile::modeCreate | CFile::modeReadWrite, &cause)) {
            return 0;
        }
    }
    m_path = path;
    m_writeError = 0;
    auto fail = [&] {
        m_file.Close();
        return 0;
    };
    const int64_t length = m_file.GetLength();
    uint8_t h[kHeaderSize];
    // A file too short for a header is treated as new and gets the default header.
    if (length < static_cast<int64_t>(kHeaderSize)) {
        m_format = kDefaultFormat;
        m_dataLength = 0;
        if (!WriteHeader() || !m_file.Flush()) {
            return fail();
        }
    } else {
        if (m_file.Seek(0, 0) != 0 || m_file.Read(h, kHeaderSize) != kHeaderSize) {
            return fail();
        }
        WAVEFORMATEX f{ReadLe16(h + 20), ReadLe16(h + 22), ReadLe32(h + 24), ReadLe32(h + 28), ReadLe16(h + 32), ReadLe16(h + 34), 0};
        // Both sizes must describe exactly this file length, so extra chunks or trailing bytes are
        // refused.
        const uint32_t riffSize = ReadLe32(h + 4);
        const uint32_t dataLength = ReadLe32(h + 40);
        // Only the canonical header is read, and only when its sizes agree with the file.
        if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || ReadLe32(h + 16) != 16 ||
            std::memcmp(h + 36, "data", 4) != 0 || uint64_t{riffSize} + 8 != static_cast<uint64_t>(length) ||
            uint64_t{dataLength} + kHeaderSize != static_cast<uint64_t>(length) || !IsUsableFormat(f) ||
            dataLength % f.nBlockAlign != 0) {
            return fail();
        }
        m_format = f;
        m_dataLength = dataLength;
    }
    m_empty = m_dataLength == 0;
    AllocatePage();
    m_readFrame = 0;
    m_playStart = 0;
    m_playEnd = GetTotalSamples();
    m_playPointer = 0;
    m_meterPeriod = m_format.nSamplesPerSec / 20;
    m_meterCountdown = m_meterPeriod;
    return 1;
}

void CWaveFile::FlushPage()
{
    // Only the valid bytes of the page go back, at their offset after the header.
    if (m_dirty && m_pageLoaded && m_pageValid) {
        // A whole page goes to the system at once.
        if (m_file.Seek(kHeaderSize + int64_t{m_pageOffset}, 0) < 0 || !m_file.Write(m_page.data(), m_pageValid) ||
            !m_file.Flush()) {
            NoteWriteFailure();
        }
    }
}

int CWaveFile::Flush()
{
    if (!IsOpen()) {
        return 0;
    }
    // The header is rewritten after the data so its sizes cover appended frames; failures only
    // land in m_writeError and the result stays 1.
    if (m_dirty) {
        FlushPage();
        if (WriteHeader() && !m_file.Flush()) {
            NoteWriteFailure();
        }
        m_dirty = false;
    }
    return 1;
}

void CWaveFile::Close()
{
    if (IsOpen()) {
        Flush();
        m_file.Close();
    }
}

bool CWaveFile::LoadPage(uint32_t offset, uint32_t bytes)
{
    // The page counts as loaded even when the seek or read fails; a read that does not end on a
    // frame boundary returns false.
    m_pageLoaded = true;
    m_pageOffset = offset;
    m_pageValid = 0;
    bytes = std::min(bytes, m_pageBytes);
    if (bytes == 0) {
        return true;
    }
    if (m_file.Seek(kHeaderSize + int64_t{offset}, 0) < 0) {
        return false;
    }
    m_pageValid = m_file.Read(m_page.data(), bytes);
    return m_pageValid % m_format.nBlockAlign == 0;
}

int CWaveFile::AppendSample(uint32_t left, uint32_t right)
{
    if (!IsOpen()) {
        return 0;
    }
    const uint32_t block = m_format.nBlockAlign;
    if (m_dataLength > std::numeric_limits<uint32_t>::max() - kHeaderSize - block) {
        return 0;  // a RIFF file ends at 4 GB
    }
    // This is the page holding the append point: with 4096-byte pages and 10,000 data bytes it
    // starts at 8192, and its 1808 existing bytes are loaded.
    const uint32_t pageOffset = m_dataLength / m_pageBytes * m_pageBytes;
    if (!m_pageLoaded || pageOffset != m_pageOffset) {
        FlushPage();
        if (!LoadPage(pageOffset, m_dataLength - pageOffset)) {
            return 0;
        }
    }
    uint8_t* frame = m_page.data() + (m_dataLength - m_pageOffset);
    // Writes the little-endian bytes of left; mono fills the frame, while stereo puts left and
    // right in the two halves.
    if (m_format.nChannels == 1) {
        for (uint32_t i = 0; i < block; ++i) {
            frame[i] = static_cast<uint8_t>(left >> (8 * std::min<uint32_t>(i, 3)));
        }
    } else if (m_format.nChannels == 2) {
        const uint32_t half = block / 2;
        for (uint32_t i = 0; i < half; ++i) {
            frame[i] = static_cast<uint8_t>(left >> (8 * std::min<uint32_t>(i, 3)));
            frame[half + i] = static_cast<uint8_t>(right >> (8 * std::min<uint32_t>(i, 3)));
        }
    }
    m_dataLength += block;
    m_empty = false;
    m_pageValid = std::max(m_pageValid, m_dataLength - m_pageOffset);
    m_dirty = true;
    m_playEnd = m_dataLength / block;
    // A full page is written at once and the page moves, empty, to the end of the data, so the
    // next append needs no load.
    if (m_dataLength - m_pageOffset == m_pageBytes) {
        FlushPage();
        m_pageOffset = m_dataLength;
        m_pageValid = 0;
    }
    return 1;
}

int CWaveFile::SeekSample(int32_t frame, int from)
{
    int64_t target;
    switch (from) {
    case 0: target = frame; break;
    case 1: target = int64_t{m_readFrame} + frame; break;
    default: return 0;
    }
    const int64_t total = GetTotalSamples();
    // Seeks are absolute (0) or relative (1); a target outside the data leaves the read frame at
    // the end and returns 0.
    if (target >= 0 && target < total) {
        m_readFrame = static_cast<uint32_t>(target);
        return 1;
    }
    m_readFrame = static_cast<uint32_t>(total);  // past the end: nothing reads
    return 0;
}

int CWaveFile::ReadSample(uint32_t& left, uint32_t& right)
{
    const uint32_t block = m_format.nBlockAlign;
    if (!IsOpen() || m_format.nChannels > 2 || m_dataLength < block) {
        return 0;
    }
    const uint64_t p = uint64_t{m_readFrame} * block;
    if (p > m_dataLength - block) {
        return 0;
    }
    // The frame lies outside the cached page, so a dirty page and the header are written before
    // the page is replaced.
    if (!m_pageLoaded || p < m_pageOffset || p + block > uint64_t{m_pageOffset} + m_pageValid) {
        if (m_dirty) {
            FlushPage();
            WriteHeader();
            m_dirty = false;
        }
        // Pages start on page-size boundaries within the data.
        const uint32_t offset = static_cast<uint32_t>(p / m_pageBytes * m_pageBytes);
        if (!LoadPage(offset, std::min(m_pageBytes, m_dataLength - offset)) ||
            p + block > uint64_t{m_pageOffset} + m_pageValid) {
            return 0;
        }
    }
    const uint8_t* frame = m_page.data() + (p - m_pageOffset);
    // Gathers up to 4 little-endian bytes; a mono frame gives both channels the same value.
    auto value = [](const uint8_t* b, uint32_t n) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n && i < 4; ++i) {
            v |= uint32_t{b[i]} << (8 * i);
        }
        return v;
    };
    if (m_format.nChannels == 1) {
        left = right = value(frame, block);
    } else {
        left = value(frame, block / 2);
        right = value(frame + block / 2, block / 2);
    }
    ++m_readFrame;
    return 1;
}

int CWaveFile::SetWaveFormat(const WAVEFORMATEX& format)
{
    // The format can change only while the file holds no data.
    if (!m_empty || !IsUsableFormat(format)) {
        return 0;
    }
    m_format = format;
    m_format.cbSize = 0;
    AllocatePage();
    m_dirty = true;
    return 1;
}

void CWaveFile::UpdateGains()
{
    // Pan -1..1 splits a sum of 2 between the channels: pan 0 gives gains 1 and 1, pan 1 gives 0
    // and 2, and pan -0.5 gives 1.5 and 0.5, each times its volume.
    const double right = (m_pan + 1.0) / 2.0;
    m_leftGain = 2.0 * (1.0 - right) * m_leftVolume;
    m_rightGain = 2.0 * right * m_rightVolume;
}

void CWaveFile::SetAmplitudes(double left, double right, double pan)
{
    m_leftVolume = left;
    m_rightVolume = right;
    SetPanpot(pan);
}

void CWaveFile::SetVolume(double volume)
{
    m_leftVolume = m_rightVolume = volume;
    UpdateGains();
}

void CWaveFile::SetPanpot(double pan)
{
    // An out-of-range pan, or NaN, which fails both comparisons, becomes centre.
    m_pan = (pan >= -1.0 && pan <= 1.0) ? pan : 0.0;
    UpdateGains();
}

void CWaveFile::SetPrePostBlanks(uint32_t pre, uint32_t post)
{
    m_preBlank = pre;
    m_postBlank = post;
    // A zero relative seek re-places the read frame for the new blanks without moving the play
    // pointer.
    SeekPlayPointer(0, 1);
}

void CWaveFile::SetPlayDuration(uint32_t start, uint32_t end)
{
    m_playStart = start;
    m_playEnd = std::max(start, end);
    SeekPlayPointer(0, 1);
}

int CWaveFile::SeekPlayPointer(uint32_t position, int from)
{
    switch (from) {
    case 0: m_playPointer = position; break;
    case 1: m_playPointer += position; break;
    default: return 0;
    }
    // The play pointer counts frames including the pre-blank; only inside the sounding part is the
    // read frame moved to the pointer minus the pre-blank.
    if (m_playPointer >= m_preBlank && m_playPointer < uint64_t{m_playEnd} + m_preBlank) {
        SeekSample(static_cast<int32_t>(m_playPointer - m_preBlank), 0);
    }
    return 1;
}

float CWaveFile::Convert(uint32_t raw) const
{
    switch (m_format.wBitsPerSample) {
    // 8-bit PCM is unsigned around 128: 0 gives -1.0 and 255 gives about 0.992.
    case 8: return (static_cast<float>(raw & 0xFF) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<int16_t>(raw & 0xFFFF)) / 32768.0f;
    case 24: {
        // Shifting up, then arithmetically down, sign-extends the 24 bits: 0x800000 becomes
        // -8388608, or -1.0.
        int32_t v = static_cast<int32_t>(raw << 8) >> 8;
        return static_cast<float>(v) / 8388608.0f;
    }
    case 32: {
        float f;
        // 32-bit samples are taken as float bits; infinities and NaN become silence.
        std::memcpy(&f, &raw, sizeof f);
        return std::isfinite(f) ? f : 0.0f;
    }
    default: return 0.0f;
    }
}

int CWaveFile::ReadSampleForPlay(float& left, float& right, int loop)
{
    left = right = 0.0f;
    // The order is pre-blank frames, then the sounding range, then post-blank frames; each call
    // makes one output frame.
    const uint64_t soundingEnd = uint64_t{m_playEnd} + m_preBlank;
    if (m_playPointer < m_preBlank) {
        if (++m_playPointer == m_preBlank) {
            SeekSample(static_cast<int32_t>(m_playStart), 0);
        }
    } else if (m_playPointer >= soundingEnd) {
        // After the post-blank, a loop restarts at the pre-blank, or jumps straight to the play
        // start when there is none; without a loop the call returns 0.
        if (m_playPointer < soundingEnd + m_postBlank) {
            ++m_playPointer;
        } else if (loop) {
            m_playPointer = 0;
            if (m_preBlank == 0) {
                SeekSample(static_cast<int32_t>(m_playStart), 0);
                m_playPointer = m_playStart;
            }
        } else {
            return 0;
        }
    } else {
        uint32_t l = 0;
        uint32_t r = 0;
        // A failed read or mute still advances the pointer but yields silence.
        const bool got = ReadSample(l, r) != 0;
        if (got && !m_mute) {
            left = static_cast<float>(Convert(l) * m_leftGain);
            right = static_cast<float>(Convert(r) * m_rightGain);
        }
        ++m_playPointer;
    }
    // Silent frames feed the meter too, so posts keep their period.
    Meter(left, right);
    return 1;
}

uint32_t CWaveFile::PageRun(uint32_t n) const
{
    const uint32_t block = m_format.nBlockAlign;
    // The fast path needs 16-bit samples of at most 2 channels, unmuted, from a clean loaded page,
    // and a play pointer past the pre-blank.
    if (m_mute || m_format.wBitsPerSample != 16 || m_format.nChannels > 2 || !m_pageLoaded || m_dirty ||
        m_playPointer < m_preBlank) {
        return 0;
    }
    const uint64_t soundingEnd = uint64_t{m_playEnd} + m_preBlank;
    const uint64_t p = uint64_t{m_readFrame} * block;
    if (m_playPointer >= soundingEnd || p < m_pageOffset || p + block > uint64_t{m_pageOffset} + m_pageValid ||
        p + block > m_dataLength) {
        return 0;
    }
    // The run stops at the sounding end, the cached page's end, the data end and the next meter
    // post.
    uint64_t run = std::min<uint64_t>(n, soundingEnd - m_playPointer);
    run = std::min<uint64_t>(run, (uint64_t{m_pageOffset} + m_pageValid - p) / block);
    run = std::min<uint64_t>(run, (m_dataLength - p) / block);
    if (m_meterCountdown) {
        run = std::min<uint64_t>(run, m_meterCountdown);  // a meter post falls on the run's last frame at most
    }
    return static_cast<uint32_t>(run);
}

int CWaveFile::ReadSamplesForPlay(float* left, float* right, uint32_t n, int loop)
{
    int result = 0;
    uint32_t done = 0;
    while (done < n) {
        const uint32_t run = PageRun(n - done);
        if (run == 0) {
            if (!ReadSampleForPlay(left[done], right[done], loop)) {
                // At the end without a loop, the rest of both outputs is zeroed; the result is 1
                // only when some frame was produced.
                std::fill(left + done, left + n, 0.0f);
                std::fill(right + done, right + n, 0.0f);
                return result;
            }
            result = 1;
            ++done;
            continue;
        }
        // 16-bit frames straight from the page, converted and scaled as a single read does.
        const uint32_t block = m_format.nBlockAlign;
        // Mono reads its one sample twice by using offset 0 for the right channel.
        const uint32_t second = m_format.nChannels == 2 ? 2 : 0;
        const uint8_t* frame = m_page.data() + (uint64_t{m_readFrame} * block - m_pageOffset);
        float peakLeft = m_peakLeft;
        float peakRight = m_peakRight;
        const double leftGain = m_leftGain;
        const double rightGain = m_rightGain;
        for (uint32_t i = 0; i < run; ++i, frame += block) {
            const float l = static_cast<float>(static_cast<int16_t>(ReadLe16(frame))) / 32768.0f;
            const float r = static_cast<float>(static_cast<int16_t>(ReadLe16(frame + second))) / 32768.0f;
            const float outLeft = static_cast<float>(l * leftGain);
            const float outRight = static_cast<float>(r * rightGain);
            left[done + i] = outLeft;
            right[done + i] = outRight;
            peakLeft = std::max(peakLeft, std::fabs(outLeft) * 32767.0f);
            peakRight = std::max(peakRight, std::fabs(outRight) * 32767.0f);
        }
        m_readFrame += run;
        m_playPointer += run;
        done += run;
        result = 1;
        // The meter as if fed frame by frame: the run ends at the latest where a post is due.
        m_peakLeft = peakLeft;
        m_peakRight = peakRight;
        if (m_meterCountdown) {
            // Run-1 frames are counted here and Meter counts the last: a countdown of 2205 with a
            // 2205-frame run posts, while a 100-frame run leaves 2105.
            m_meterCountdown -= run - 1;
            Meter(0.0f, 0.0f);
        }
    }
    return result;
}

void CWaveFile::Meter(float left, float right)
{
    m_peakLeft = std::max(m_peakLeft, std::fabs(left) * 32767.0f);
    m_peakRight = std::max(m_peakRight, std::fabs(right) * 32767.0f);
    // A countdown of 0 turns posting off while peaks still accumulate.
    if (m_meterCountdown == 0 || --m_meterCountdown != 0) {
        return;
    }
    if (m_meterLeft) {
        m_meterLeft->Post(m_meterMessage, m_meterParam, static_cast<intptr_t>(m_peakLeft));
    }
    if (m_meterRight) {
        m_meterRight->Post(m_meterMessage, m_meterParam, static_cast<intptr_t>(m_peakRight));
    }
    m_peakLeft = m_peakRight = 0;
    m_meterCountdown = m_meterPeriod;
}

void CWaveFile::SetLevelNotify(cx::PostTarget* left, cx::PostTarget* right, uint32_t message, uint16_t param,
                               uint32_t period)
{
    m_meterLeft = left;
    m_meterRight = right;
    m_meterMessage = message;
    // A zero param or period keeps the earlier value; the countdown always restarts.
    if (param) {
        m_meterParam = param;
    }
    if (period) {
        m_meterPeriod = period;
    }
    m_meterCountdown = m_meterPeriod;
}

int CWaveFile::SetLength(uint32_t length)
{
    // The length includes the header and may not exceed the current file size.
    if (!IsOpen() || uint64_t{length} > uint64_t{m_dataLength} + kHeaderSize) {
        return 0;
    }
    // Pending page bytes are written before the file is cut.
    Flush();
    const uint32_t block = m_format.nBlockAlign;
    // Data after the header is rounded down to whole frames; a length within the header leaves no
    // data.
    const uint32_t data = length > kHeaderSize ? (length - kHeaderSize) / block * block : 0;
    m_dataLength = data;
    m_empty = data == 0;
    // Positions and the play range reset to the whole remaining data, and the cached page is
    // dropped.
    m_readFrame = 0;
    m_playPointer = 0;
    m_playStart = 0;
    m_playEnd = GetTotalSamples();
    AllocatePage();
    const bool ok = m_file.SetLength(kHeaderSize + int64_t{data}) && WriteHeader();
    m_file.Flush();
    return ok ? 1 : 0;
}

uint32_t CWaveFile::GetWaveDataByte()
{
    Flush();
    uint8_t b[4] = {};
    // The data size is read back from the header on disk after a flush.
    if (m_file.Seek(40, 0) < 0 || m_file.Read(b, 4) != 4) {
        return 0;
    }
    return ReadLe32(b);
}

uint32_t CWaveFile::GetWaveData(uint8_t* destination, uint32_t n)
{
    if (!destination) {
        return 0;
    }
    Flush();
    if (m_file.Seek(kHeaderSize, 0) < 0) {
        return 0;
    }
    // At most the data length is read, starting at the first data byte.
    return m_file.Read(destination, std::min(n, m_dataLength));
}

int CWaveFile::AddVolumeToWaveData(const uint8_t* src, uint8_t* dest, uint32_t bytes, int right) const
{
    const double gain = right ? m_rightGain : m_leftGain;
    // Samples are 16-bit little-endian pairs; an odd trailing byte is left alone.
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const int16_t s = static_cast<int16_t>(ReadLe16(src + i));
        const int16_t d = static_cast<int16_t>(ReadLe16(dest + i));
        // Two loud tracks must not wrap round into noise: the sum stops at the 16-bit limits.
        const long sum = std::lround(d + s * gain);
        // 30000 in dest plus 10000 at gain 1 gives 40000, stored as 32767.
        WriteLe16(dest + i, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(sum, -32768L, 32767L))));
    }
    return 0;
}

void CWaveFile::Remove()
{
    // The dirty flag is cleared and the file closed directly, so no pending page or header is
    // written before the file is deleted.
    m_dirty = false;
    m_file.Close();
    if (!m_path.empty()) {
        std::remove(m_path.c_str());
    }
}
