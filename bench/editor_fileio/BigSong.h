// A big song for the benchmarks of opening and saving: 16 tracks x 5,000 notes with lyrics of
// one or two syllables, attacks, vibratos, dynamics marks, crescendos, singer changes and
// curves, saved as a sequence MIDI file in a machine root of the benchmark's own (with the
// tests' stand-in voice database manager, libtrux_fakeqpl.so beside the benchmark). The
// sanitizer build makes a tenth of it. Main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/support/IconDatabaseFixture.h"
#include "editor/app/SequenceFileIO.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/Sequence.h"

namespace cxbench {

// Both the master track's track count and the loop in MakeSong use this value.
constexpr int kTracks = 16;
// The sanitizer build only shows that the benchmarks run: a tenth of the song.
#if defined(CX_ADDRESS_SANITIZER)
constexpr int kNotes = 500;
#else
constexpr int kNotes = 5000;
#endif
constexpr uint32_t kStart = 7680;  // four pre-measures
// Notes start kStep apart and are kStep long, so they lie back to back; note n starts at 7680 +
// 240 * n.
constexpr uint32_t kStep = 240;

// The root and the database come from IconDatabaseFixture. The constructor builds the song and
// saves it to song.mid under that root. The destructor removes the whole root, using the
// error_code overload so that a failed removal does not throw.
struct BigSong : IconDatabaseFixture {
    tagSystemSettings system;
    std::unique_ptr<CSequence> song;
    std::string path;

    BigSong()
    {
        song = MakeSong();
        path = (root / "song.mid").string();
        tagMidiStreamSettings options;
        options.format = 1;
        FileIO().SaveFile(path, song.get(), options);
    }
    ~BigSong()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    // Each call returns a new CSequenceFileIO that holds pointers to the fixture's database and to
    // this object's settings, so the BigSong must outlive it.
    CSequenceFileIO FileIO()
    {
        tagSequenceFileEnvironment e;
        e.database = database.get();
        e.system = &system;
        return CSequenceFileIO(e);
    }

    std::unique_ptr<CSequence> MakeSong()
    {
        auto sequence = std::make_unique<CSequence>();
        sequence->Create(nullptr);
        sequence->GetMasterTrack()->SetTracks(kTracks);
        for (int t = 0; t < kTracks; ++t) {
            CSequenceObject* track = CSequence::CreateObject();
            // Even tracks use language 0 and odd tracks language 1. This choice picks both the
            // syllable row and the phoneme strings below.
            const int language = t % 2;
            track->SetName("Track " + std::to_string(t));
            CCsqBuilder builder;
            builder.OpenBuffer(track);
            // Yields handle 0 when the database returns no icon object for the id.
            auto attach = [&](uint32_t id) {
                CIconObject* icon = database->CreateIconObject(id);
                return icon ? track->AttachIconObject(icon) : 0u;
            };
            uint32_t previous = 0;
            // The builder takes clock deltas, with previous holding the last clock written. Events
            // must come in non-decreasing clock order, or the unsigned subtraction wraps. Example:
            // a note at 7920 after one at 7680 gets a delta of 240.
            auto add = [&](uint32_t clock, tagChartSeqEvent& record) {
                builder.SetEvent(clock - previous, &record);
                previous = clock;
            };
            for (int n = 0; n < kNotes; ++n) {
                const uint32_t clock = kStart + kStep * static_cast<uint32_t>(n);
                if (n % 1000 == 0) {
                    tagChartSeqEvent s = CCsqBuilder::CreateSingerEvent();
                    s.singer.iconHandle = attach(CArdelDBManager::MakeSingerIconID(language, 0));
                    // The first singer goes at clock 0 and later ones at their note's clock. Each
                    // is added before its note, so the note's delta is 0.
                    add(n ? clock : 0, s);
                }
                if (n % 16 == 0 || n % 16 == 8) {
                    tagChartSeqEvent d = CCsqBuilder::CreateIconEvent();
                    // The middle argument is 1 when n % 16 == 0 and 2 when n % 16 == 8.
                    d.icon.iconHandle = attach(CArdelDBManager::MakeIconID(5, n % 16 ? 2 : 1, 1));
                    d.icon.word = 64;
                    add(clock, d);
                }
                tagChartSeqEvent r = CCsqBuilder::CreateNoteEvent();
                r.note.length = kStep;
                r.note.noteNumber = static_cast<uint16_t>(48 + n % 24);
                r.note.dynamics = 64;
                auto lyric = std::make_unique<CLyricObject>();
                const char* syllables[2][2] = {{"ら", "さ"}, {"hel", "lo"}};
                // Odd notes get one syllable and even notes two, and the delta rate splits the
                // note evenly: 0.5 each for two syllables.
                const int count = n % 2 ? 1 : 2;
                for (int s = 0; s < count; ++s) {
                    CLyricElement* e = lyric->AddNewElement();
                    e->SetLyricString(syllables[language][s]);
                    e->SetPhonemeString(language ? (s ? "l @U" : "h e l") : (s ? "s a" : "4 a"), language);
                    e->SetDeltaRate(1.0f / static_cast<float>(count));
                }
                r.note.lyricHandle = track->AttachLyricObject(lyric.release());
                if (n % 4 == 0) {
                    r.note.noteHeadHandle = attach(CArdelDBManager::MakeIconID(1, 1, 1));
                }
                if (n % 8 == 0) {
                    r.note.vibratoHandle = attach(CArdelDBManager::MakeIconID(4, 4, 1));
                    r.note.vibratoDelay = kStep / 2;
                }
                add(clock, r);
            }
            builder.CloseBuffer();
            CBreakPointList* bend = track->GetPitchBendBreakPointList();
            CBreakPointList* voice = track->CreateVoiceControlBreakPointList(0);
            // The curves cover the span of the notes and are filled directly, after the builder is
            // closed. The bend value (tick / 120 % 64) * 40 - 1280 runs from -1280 to 1240; at
            // tick 7680, 7680 / 120 = 64, 64 % 64 = 0, which gives -1280.
            for (uint32_t tick = kStart; tick < kStart + kStep * kNotes; tick += 120) {
                bend->push_back({tick, static_cast<int16_t>((tick / 120 % 64) * 40 - 1280), 0});
                if (tick % 480 == 0) {
                    // The voice value is tick / 480 % 128; at 7680 that is 16.
                    voice->push_back({tick, static_cast<int16_t>(tick / 480 % 128), 0});
                }
            }
            sequence->AddObject(track);
        }
        return sequence;
    }
};

}  // namespace cxbench
