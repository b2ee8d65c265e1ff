// General WAVE files: CxArdelAudio walks the chunks of a RIFF "WAVE" file and keeps them in a
// chunk map, loads the "data" chunk into a CWaveBuffer and saves a changed buffer back by copying
// the file chunk by chunk ("fmt " once, first; "cue " and "LIST" dropped, since they describe the
// old data) into a temporary file in the same folder that is flushed to disk and renamed over the
// old one, so that a crash or a kill leaves the old file or the new one, never a torn one. It
// also mixes several wave buffers down into one stereo file, and offers a small process-wide
// player that streams one wave buffer to the first wave output device through two blocks.
//
// Threads: an object is used by one thread at a time. The player is process-wide: any thread may
// ask it, its device thread only posts to the owner, and the owner refills on its own thread in
// OnAudioCallback. Failures are 0 results with the error kept as in CxRiff (cause and text); a
// damaged or hostile file is refused, never read beyond what it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/WaveOut.h"
#include "seqlib/audio/WaveBuffer.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/midi/Riff.h"
#include "seqlib/model/TruxApi.h"

namespace cx {
class PostTarget;
class WaveOutDevices;
}  // namespace cx

// One source of a buffer mixdown: start in ms, gain in dB, pan (-1 left .. 1 right), and a mono
// 16-bit wave buffer.
struct tagAudioMixDownTrack {
    uint32_t start;
    int32_t gain;
    float pan;
    CWaveBuffer* buffer;
};

class TRUX_API CxArdelAudio : public CxRiff {
public:
    static constexpr uint32_t kFromMemory = 0xFFFFFFFF;
    // The message the player sends its owner; wParam 1 a block is done (lParam the block), 3 the
    // end of play, -1 a device error.
    static constexpr uint32_t kAudioMessage = 1224;

    CxArdelAudio();
    ~CxArdelAudio() override;

    // Reads the chunk map and the format of a WAVE file; 1, or 0 (the file is closed again).
    int Load(const std::string& path);
    int ReadProperty(CWaveBuffer* buffer);
    // flags bit 0: keep the buffer's own block size.
    int ReadWave(CWaveBuffer* buffer, int close, unsigned flags);
    int QuickLoad(CWaveBuffer* buffer, const CHUNK_INFO& record, int close);
    uint32_t GetNumSamples() const;

    int Save(CWaveBuffer* buffer);
    int SaveAs(const std::string& path, CWaveBuffer* buffer);
    static std::string SwapFileExt(const std::string& path, const std::string& ext);

    int AudioMixDown(const std::string& path, tagAudioMixDownTrack* tracks, int count);

    const WAVEFORMATEX& GetFormat() const { return m_format; }
    const std::string& GetPath() const { return m_path; }
    const std::vector<CHUNK_INFO>& GetChunkMap() const { return m_chunks; }
    // The map record of the first chunk with the id; null when there is none.
    const CHUNK_INFO* FindChunk(uint32_t id) const;

    // The player. OpenAudio names the devices (the machine's when none); the first is used.
    static void OpenAudio(cx::WaveOutDevices* devices = nullptr);
    static void CloseAudio();
    static int AudioPlay(cx::PostTarget* owner, CWaveBuffer* buffer, uint32_t startFrame, uint32_t endFrame,
                         int loop, int source);
    static int AudioStop(cx::PostTarget* owner);
    static void AudioAbort(cx::PostTarget* window);
    static void AudioReset();
    static int IsAudioPlaying(cx::PostTarget* owner);
    static int OnAudioCallback(cx::PostTarget* owner, WAVEHDR* header);
    static std::string GetAudioErrorMessage();

protected:
    int ScanChunkInfo();
    int LoadHeader();
    int SaveNew(const std::string& path, CWaveBuffer* buffer);
    int SaveCopy(const std::string& path, CWaveBuffer* buffer);
    std::vector<CHUNK_INFO> PrepareSaveMap(CWaveBuffer* buffer) const;

private:
    // Writes path through a temporary file beside it; writer fills the temporary file.
    template <class Writer>
    int WriteReplacing(const std::string& path, Writer writer);
    static bool WriteFormat(CxRiff& out, CWaveBuffer* buffer);

    WAVEFORMATEX m_format;
    std::string m_path;
    std::vector<CHUNK_INFO> m_chunks;
};
