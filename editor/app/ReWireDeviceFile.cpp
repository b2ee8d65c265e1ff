/*
 * Writes the device file record by record into a temporary file beside the target and commits it
 * only after every record has been written. An early false return leaves the temporary file
 * uncommitted, so the target is not touched. Each track's audio is streamed through one shared
 * buffer. When fewer bytes arrive than the track announced, that record's length field is
 * rewritten in place.
 */
#include "editor/app/ReWireDeviceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/FileDescriptorIo.h"
#include "platform/ReplaceFile.h"
#include "platform/UserFolders.h"
#include "seqlib/audio/WaveFile.h"

namespace {

// Writes the low byte first whatever the host's byte order is, so 300 becomes 2C 01 00 00.
void PutLe32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

// The open temporary file beside the target (mode 0600); removed unless committed. A writer
// that was killed leaves a file that the next write of the device file removes.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path& target) : m_file(target, 0600) {}

    int Fd() const { return m_file.Fd(); }
    // Gives -1 on failure, which WriteTrack treats as an error before writing a header.
    off_t Offset() const { return ::lseek(Fd(), 0, SEEK_CUR); }
    // A zero size succeeds without a call, so an empty sequence payload does not fail the write.
    bool Write(const void* data, size_t size) { return size == 0 || cx::WriteFully(Fd(), data, size) == 1; }
    bool Header(uint32_t type, uint32_t length)
    {
        uint8_t header[8];
        PutLe32(header, type);
        PutLe32(header + 4, length);
        return Write(header, sizeof header);
    }
    // Uses pwrite so the file offset stays at the end and the next record follows the copied
    // bytes.
    bool PatchLength(off_t headerOffset, uint32_t length)
    {
        uint8_t bytes[4];
        PutLe32(bytes, length);
        return ::pwrite(Fd(), bytes, sizeof bytes, headerOffset + 4) == ssize_t(sizeof bytes);
    }
    // The device file is a cache of this session: it needs no flush to disk.
    bool Commit() { return m_file.Commit(false) == 0; }

private:
    cx::ReplacementFile m_file;
};

// Copies the track's samples: up to n bytes from byte 44 of its WAVE file. The record's length
// is what was copied.
bool WriteTrack(TempFile& out, uint32_t type, const tagDeviceFileTrack& track, std::vector<uint8_t>& buffer,
                CReWireDeviceFile::PieceCallback callback, void* context)
{
    // Taken before the header is written so that PatchLength can find the length field later.
    const off_t header = out.Offset();
    const uint32_t n = track.playMode == 0 ? track.dataBytes : 0;
    if (header < 0 || !out.Header(type, n)) return false;
    if (n == 0) return true;
    const int in = ::open(track.wave.c_str(), O_RDONLY | O_CLOEXEC);
    uint32_t copied = 0;
    // Skips the WAVE header. If the file cannot be opened or positioned, nothing is copied and the
    // record's length becomes 0.
    if (in >= 0 && ::lseek(in, CWaveFile::kHeaderSize, SEEK_SET) == off_t(CWaveFile::kHeaderSize)) {
        while (copied < n) {
            const size_t want = std::min<size_t>(buffer.size(), n - copied);
            size_t got = 0;
            const bool ok = cx::ReadFully(in, buffer.data(), want, got);
            // End of file, or nothing readable: stop with what has been copied so far.
            if (got == 0) break;
            if (!out.Write(buffer.data(), got)) {
                ::close(in);
                return false;
            }
            copied += uint32_t(got);
            // A read that failed part-way still keeps its bytes, but ends the copy.
            if (!ok) break;
            // The callback is not made after the last piece of a track.
            if (copied < n && callback) callback(context);
        }
    }
    if (in >= 0) ::close(in);
    // If the header claims 1000 bytes but only 600 could be read, the length field is rewritten to
    // 600. The next record then starts right after the data.
    return copied == n || out.PatchLength(header, copied);
}

}  // namespace

std::filesystem::path CReWireDeviceFile::DefaultPath()
{
    const std::filesystem::path folder = cx::UserCacheFolder();
    // An empty result makes Write return false at once.
    return folder.empty() ? folder : folder / kFileName;
}

std::vector<tagDeviceTempo> CReWireDeviceFile::TempoList(const std::vector<tagTempoMap>& map)
{
    std::vector<tagDeviceTempo> list;
    for (const tagTempoMap& entry : map) {
        if (entry.tempo == 0) continue;
        // A tempo of 500000 microseconds per quarter gives 120 BPM, stored as 120000.
        const double bpm = 60000000.0 / double(entry.tempo) * 1000.0;
        // Clock positions are scaled by 32 into the device's ticks.
        list.push_back({entry.startClock * 32, uint32_t(bpm)});
    }
    return list;
}

bool CReWireDeviceFile::Write(const std::filesystem::path& path, const tagDeviceFileContent& content,
                              PieceCallback callback, void* context, const TrackCallback& afterTrack)
{
    if (path.empty()) return false;
    TempFile out(path);
    if (out.Fd() < 0) return false;
    std::vector<uint8_t> buffer(kPieceBytes);
    // The two master records come first and are always empty.
    if (!out.Header(0, 0) || !out.Header(1, 0)) return false;
    // Tracks beyond the sixteenth are dropped, together with their afterTrack calls.
    const uint32_t tracks = std::min<uint32_t>(uint32_t(content.tracks.size()), kMaxTracks);
    for (uint32_t i = 0; i < tracks; ++i) {
        if (!WriteTrack(out, 2 + i, content.tracks[i], buffer, callback, context)) return false;
        if (afterTrack) afterTrack(int(i));
    }
    // Pads with empty records up to 18 channels. With 3 tracks, channels 5 to 17 are written
    // empty.
    for (uint32_t channel = 2 + tracks; channel < kChannels; ++channel) {
        if (!out.Header(channel, 0)) return false;
    }
    uint8_t word[4];
    PutLe32(word, content.outputMode);
    if (!out.Header(kTypeOutputMode, 4) || !out.Write(word, 4)) return false;
    if (!content.tempos.empty()) {
        // Each entry is 8 bytes: position, then tempo.
        std::vector<uint8_t> list(8 * content.tempos.size());
        for (size_t k = 0; k < content.tempos.size(); ++k) {
            PutLe32(&list[8 * k], content.tempos[k].position);
            PutLe32(&list[8 * k + 4], content.tempos[k].tempo);
        }
        if (!out.Header(kTypeTempo, uint32_t(list.size())) || !out.Write(list.data(), list.size())) return false;
    }
    const uint32_t size = uint32_t(content.sequence.size());
    uint8_t head[8];
    PutLe32(head, content.liveTrackMask);
    PutLe32(head + 4, size);
    // The length covers the 8-byte mask-and-size head plus the sequence bytes.
    if (!out.Header(kTypeSequence, size + 8) || !out.Write(head, 8) ||
        !out.Write(content.sequence.data(), content.sequence.size())) {
        return false;
    }
    return out.Commit();
}
