// The score window's views over a song it was handed: InitViews of a song of 16 tracks of 5,000
// notes each (edit tracks built, one tab per track, the track waves and mixer channels, the
// scroll to the first note) followed by the first paint of a 1,280 x 800 window.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "RollBenchSong.h"
#include "editor/model/EditTrack.h"
#include "editor/score/ScoreWnd.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"

namespace {

// Sixteen tracks of 5,000 notes each gives 80,000 notes for InitViews to build edit tracks, tabs,
// waves and mixer channels from.
constexpr int kTracks = 16;
constexpr int kNotesPerTrack = 5000;
// Each note lasts 240 clocks, so a track's last note ends at 7,680 + 5,000 × 240 = 1,207,680
// clocks.
constexpr uint32_t kSongNoteClocks = 240;
// Notes start at 4 × 1,920 = 7,680 clocks, and the master track below is given four pre-measures.
constexpr uint32_t kSongTop = 4 * 1920;

// Track waves and mixer channels kept as plain counts.
class Playback : public IPlaybackHost {
public:
    // Each InsertTrackWave returns the count after the increment, so wave ids start at 1 and are
    // never 0; RemoveAllTrackWaves sets the count back to zero.
    int waves = 0;
    bool IsPlaying() const override { return false; }
    int InsertTrackWave(int, int) override { return ++waves; }
    void RemoveAllTrackWaves() override { waves = 0; }
};

class BenchMixer : public IMixerHost {
public:
    // InsertChannel numbers channels the same way as the waves. RemoveChannel hands back no data,
    // and MoveChannel returns 1 whatever it is given.
    int channels = 0;
    int InsertChannel(int, const std::vector<uint8_t>&) override { return ++channels; }
    std::vector<uint8_t> RemoveChannel(int) override { return {}; }
    int MoveChannel(int, int) override { return 1; }
    void RemoveAllChannels() override { channels = 0; }
};

class Frame : public IMainFrameHost {
public:
    BenchMixer mixer;
    void UpdateTitle(const std::string&, bool) override {}
    void SendCommand(int) override {}
    void PostCommand(int) override {}
    // Returns the same tool id on every call, and SetToolCommand discards its argument, so the
    // window's tool never changes during the run.
    int GetToolCommand() const override { return 32798; }
    void SetToolCommand(int) override {}
    IMixerHost* Mixer() override { return &mixer; }
};

// The master track gets one time-signature and one tempo event at clock 0. Then sixteen objects
// named Voice1 to Voice16 are added, each filled through a temporary edit track.
std::unique_ptr<CSequence> BigSong()
{
    auto song = std::make_unique<CSequence>();
    song->Create(nullptr);
    CMasterTrack* master = song->GetMasterTrack();
    const tagMasterEventEntry first[] = {{0, kMasterTimeSignature, 0, 516, 0}, {0, kMasterTempo, 0, 500000, 500000}};
    for (const tagMasterEventEntry& e : first) master->AddEvent(&e);
    master->SetPreMeasure(4);
    static const char* const kSyllables[] = {"la", "ka", "sa", "na", "ta", "ma"};
    for (int t = 0; t < kTracks; ++t) {
        CSequenceObject* object = CSequence::CreateObject();
        song->AddObject(object);
        object->SetName("Voice" + std::to_string(t + 1));
        // Play mode 1 goes to the first four tracks and 0 to the other twelve.
        object->SetPlayMode(t < 4 ? 1 : 0);
        // The edit track is local and is destroyed at the end of each loop pass, while the object
        // it was attached to stays in the song.
        CEditTrack track;
        track.Attach(object, nullptr);
        for (int i = 0; i < kNotesPerTrack; ++i) {
            // The pitch is 48 + (i × 7 + t) mod 32, which stays in 48..79; for example track 1,
            // note 5 gives 36 mod 32 = 4, so key 52.
            POSITION pos = track.InsertNote(kSongTop + static_cast<uint32_t>(i) * kSongNoteClocks, kSongNoteClocks,
                                            static_cast<uint32_t>(48 + (i * 7 + t) % 32), 72, 0);
            // The cast item is checked for null before its lyric is set.
            if (auto* note = static_cast<CEditNoteItem*>(track.GetItemAt(pos))) {
                note->GetLyric()->ResetLyric(kSyllables[i % 6], 0);
            }
        }
        // The track length is updated once, after all 5,000 inserts.
        track.UpdateLength();
    }
    return song;
}

// Window, layout and song are set up once, outside the timing; each iteration then repeats
// InitViews over the same song, followed by a full erase and paint.
void BM_InitViews16x5000(benchmark::State& state)
{
    rollbench::EnsureApplication();
    Playback playback;
    Frame frame;
    ScoreWndServices services;
    services.playback = &playback;
    services.mainFrame = &frame;
    services.configFolder = "/nonexistent";
    CScoreWnd window(services);
    window.resize(1280, 800);
    window.CalcLayout(window.rect());
    window.ApplyLayout();
    window.SetSequence(BigSong());
    QImage screen(1280, 800, QImage::Format_RGB32);
    // The painter is made inside the loop, so it ends before the next InitViews.
    for (auto _ : state) {
        window.InitViews(true, false);
        QPainter painter(&screen);
        window.EraseBackground(painter);
        window.Paint(painter);
    }
    // Both counters are read after the last iteration, so they show the state that the final
    // InitViews left.
    state.counters["tracks"] = window.GetPianoRoll().GetTrackCount();
    state.counters["waves"] = playback.waves;
}
BENCHMARK(BM_InitViews16x5000)->Unit(benchmark::kMillisecond);

}  // namespace
