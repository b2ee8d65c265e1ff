// Renders a song file the way the editor's "Play After Synthesis" does, without the editor:
// opens the singer database (the voice database manager and the letter-to-sound libraries),
// reads the Standard MIDI File into a sequence (SongFile), converts every track's lyrics to
// phonetic symbols, encodes every track into the engine's stream, renders each through a
// synthesis driver of its own into a mono WAVE file with progress (as many tracks at once as
// there are cores, each on a thread and an engine instance of its own, the bytes the same as one
// track after another), and mixes the track files into a mixdown WAVE file a block at a time,
// so that memory stays flat however long the song; or plays every track with live synthesis
// through the driver's threads on a wave output device.
//
// Owns the song, the encoded streams and the driver; the database manager is the process's one
// (theQPL), opened here and left open. Main thread only. Failures are false results with a
// message for the user in Error(); the libraries' own message boxes go through the platform's
// message box as well. Files are written under a temporary name and renamed into place only
// when every track was written whole, so a failed render (a full disk, a read-only folder, a
// file size limit) leaves the files that were there as they were. A render holds a lock on its
// folder, so a second render into it is refused, and a song whose WAVE files would outgrow the
// format's 4 GB is refused before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WaveOutDevices.h"
#include "tools/cxrender/SongFile.h"

class CArdelMidiBuffer;
class CRtSynthesis;

namespace cx::render {

struct RenderedTrack {
    std::string name;
    std::filesystem::path wave;
    uint64_t samples = 0;
};

class SongRenderer {
public:
    static constexpr const char* kCaption = "CANTORIX";
    static constexpr const char* kMixdownName = "mixdown.wav";

    // track: the track's index, or -1 for the mixdown; done / total in samples at 44.1 kHz for a
    // track, in samples of the mixdown for the mixdown; false stops the render. Called on the
    // caller's thread; the reports of tracks sung at once interleave, each track's from 0 and
    // never going back.
    using Progress = std::function<bool(int track, uint64_t done, uint64_t total)>;

    // devices: where Play looks for its device; null: the machine's devices, enumerated only
    // when the song is played.
    explicit SongRenderer(cx::WaveOutDevices* devices = nullptr);
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    // The engine library's Windows name ("ZGN.dll").
    void SetEngineName(std::string name) { m_engineName = std::move(name); }
    // How many tracks Render sings at once: 0 (the default) one per core, 1 one after another;
    // never more than the engine's slots. The bytes are the same either way.
    void SetTracksAtOnce(size_t tracks) { m_tracksAtOnce = tracks; }
    size_t TracksAtOnce() const;
    // Reads, converts and encodes the song.
    bool Load(const std::filesystem::path& song);
    // Renders every track and the mixdown into the folder (made when missing) at the rate
    // (44100, 48000 or 96000).
    bool Render(const std::filesystem::path& folder, uint32_t rate, const Progress& progress = {});
    // Plays every track with live synthesis on the device (empty: the first device there is)
    // until the end; progress gets the play position and the song's length in ms.
    bool Play(const std::string& device, uint32_t rate, const Progress& progress = {});

    const std::string& Error() const { return m_error; }
    const std::vector<std::string>& Warnings() const { return m_song.Warnings(); }
    const SongFile& Song() const { return m_song; }
    const std::vector<RenderedTrack>& Tracks() const { return m_rendered; }
    const std::filesystem::path& Mixdown() const { return m_mixdown; }
    // The song's length in ms, lead-in and end margin included.
    uint32_t LengthMs() const;
    CArdelMidiBuffer* Stream(size_t track) const
    {
        return track < m_streams.size() ? m_streams[track].get() : nullptr;
    }

    // Opens the process's singer database (theQPL) as the editor does at start-up, the
    // libraries it loads kept loaded for the whole process; false with the reason.
    static bool OpenSingerDatabase(std::string& error);
    // The default output folder of a song: songs/<file name without extension> in the user's
    // cache folder; empty when the cache folder cannot be made.
    static std::filesystem::path DefaultFolder(const std::filesystem::path& song);
    // The file name of a track's WAVE file: its number and name, with what a file name cannot
    // hold replaced.
    static std::string TrackFileName(size_t index, const std::string& name);

private:
    bool Fail(const std::string& message);
    bool OpenEngine(uint32_t rate, cx::WaveOutDevices& devices);
    bool RenderTracks(const std::filesystem::path& folder, uint32_t rate, const Progress& progress);
    bool WriteMixdown(const std::filesystem::path& folder, uint32_t rate, const Progress& progress);

    cx::WaveOutDevices* m_devices;
    cx::WaveOutDevices m_noDevices;
    static constexpr size_t kEngineSlots = 16;

    std::string m_engineName = "ZGN.dll";
    size_t m_tracksAtOnce = 0;
    SongFile m_song;
    std::vector<std::unique_ptr<CArdelMidiBuffer>> m_streams;
    std::unique_ptr<CRtSynthesis> m_rts;
    std::vector<RenderedTrack> m_rendered;
    std::filesystem::path m_mixdown;
    std::string m_error;
};

}  // namespace cx::render
