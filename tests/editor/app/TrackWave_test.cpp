// Track waves: the fader table and the value conversions as tables, the temporary files, the
// clamps of volume and pan, the track-wave array's moves and range checks, the manager's value
// refusals and the audio temporary folder's clean-up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>

#include "editor/app/AudioTempFolder.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/TrackWave.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/TempFileName.h"
#include "platform/UserFolders.h"
#include "platform/WaveOutDevices.h"

namespace {

TEST(FaderTable, IsSymmetricAboutZeroAndGrowsByItsFactor)
{
    ASSERT_EQ(kFaderDbTable.size(), 85u);
    EXPECT_EQ(kFaderDbTable[17], 0.0);
    EXPECT_EQ(kFaderDbTable[0], 5.548853);
    EXPECT_EQ(kFaderDbTable[84], -89.806555);
    // Index 17 is 0 dB. Entries 16 down to 0 mirror entries 18 to 34 with the sign flipped.
    for (int k = 1; k <= 17; ++k) EXPECT_EQ(kFaderDbTable[17 - k], -kFaderDbTable[17 + k]) << k;
    EXPECT_EQ(kFaderDbTable[18], -0.224475);
    // From index 18 on, each step down is about 1.044895 times the one before. The first step,
    // from 17 to 18, is 0.224475, so the next is about 0.2346.
    for (int i = 18; i < 84; ++i) {
        const double step = kFaderDbTable[i] - kFaderDbTable[i + 1];
        const double previous = kFaderDbTable[i - 1] - kFaderDbTable[i];
        EXPECT_NEAR(step / previous, 1.044895, 0.0005) << i;
    }
}

TEST(FaderConversions, TenthsDbAndPanAsTables)
{
    const struct {
        int tenths;
        double db;
    } faders[] = {{0, 0.0},   {55, 5.548853}, {-898, -89.806555}, {1, 0.0},          {2, 0.224475},
                  {-2, -0.224475}, {-30, -3.105304}, {100, 5.548853}, {-897, -89.806555},
                  // Below the table the quietest value, never the loudest.
                  {-1000, -89.806555}, {-5000, -89.806555}};
    // Every result is a table entry, clamped at both ends. A value of 100 gives the loudest entry,
    // and anything below -898 gives the quietest. A value of 2 gives 0.224475, which is entry 16.
    for (const auto& c : faders) EXPECT_EQ(TenthsToFaderDb(c.tenths), c.db) << c.tenths;

    const struct {
        double db;
        int tenths;
    } dbs[] = {{-0.04, 0}, {-0.05, -1}, {5.548853, 55}, {0.05, 1}, {0.04, 0}, {-89.806555, -898}, {-3.105304, -31}};
    // dB values round to the nearest tenth, with halves going away from zero. So -0.05 gives -1,
    // -0.04 gives 0, and -3.105304 gives -31.
    for (const auto& c : dbs) EXPECT_EQ(DbToTenths(c.db), c.tenths) << c.db;

    const struct {
        float pan;
        int step;
    } pans[] = {{0.999f, 63}, {-1.0f, -64}, {1.0f, 64}, {-0.999f, -63}, {0.0f, 0}, {0.5f, 32}};
    // Pan is scaled by 64 and cut toward zero. So 0.999 gives 63.936, which becomes 63, and 0.5
    // gives 32.
    for (const auto& c : pans) EXPECT_EQ(PanFloatToStep(c.pan), c.step) << c.pan;
    EXPECT_EQ(PanStepToFloat(64), 1.0);
    EXPECT_EQ(PanStepToFloat(-32), -0.5);
    // 0 dB sits at index 17. A level below the last entry, such as -100, has no index at or below
    // it and gives -1.
    EXPECT_EQ(FaderIndexAtOrBelow(0.0), 17);
    EXPECT_EQ(FaderIndexAtOrBelow(-100.0), -1);
}

class TrackWaveTest : public cxtest::ControlsTest {
protected:
    // XDG_CACHE_HOME is pointed under the test root so the audio temporary folder is created
    // there. TearDown restores the value it had before.
    void SetUp() override
    {
        ControlsTest::SetUp();
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // An empty string here means the variable was unset. A variable that was set but empty is
        // therefore unset in TearDown rather than restored.
        m_previousCache = cache ? cache : "";
        ::setenv("XDG_CACHE_HOME", (Root() / "cache").c_str(), 1);
        m_folder = CreateAudioTempFolder();
        ASSERT_FALSE(m_folder.empty());
    }
    void TearDown() override
    {
        // Clears the folder that CreateAudioTempFolder recorded, which GetAudioTempFolder returned
        // during the test.
        SetAudioTempFolder({});
        if (m_previousCache.empty()) {
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            ::setenv("XDG_CACHE_HOME", m_previousCache.c_str(), 1);
        }
        ControlsTest::TearDown();
    }
    std::filesystem::path m_folder;
    std::string m_previousCache;
    cx::WaveOutDevices m_devices;  // none: nothing here plays
};

TEST_F(TrackWaveTest, AudioTempFolderIsPrivateAndCleansOnlyOldEditorFiles)
{
    EXPECT_EQ(m_folder, Root() / "cache" / "cantorix" / "audiotemp");
    struct stat st {};
    ASSERT_EQ(::stat(m_folder.c_str(), &st), 0);
    // The folder is created with permission bits 0700, so only its owner has access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(GetAudioTempFolder(), m_folder);

    // Four of the five files are dated 48 hours back. With an age limit of 24 hours, only files
    // that are both old and named like PQ0000abcd are removed, which is two. PQ0000abcf.wav has
    // that form but is recent. notes.wav and PQxyz.wav are old but do not have the form.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    for (const char* name : {"PQ0000abcd.wav", "PQ0000abce.mid", "PQ0000abcf.wav", "notes.wav", "PQxyz.wav"}) {
        std::ofstream(m_folder / name) << "x";
    }
    for (const char* name : {"PQ0000abcd.wav", "PQ0000abce.mid", "notes.wav", "PQxyz.wav"}) {
        std::filesystem::last_write_time(m_folder / name, old);
    }
    EXPECT_EQ(CleanAudioTempFolder(m_folder, std::chrono::hours(24)), 2);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "PQ0000abcd.wav"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "PQ0000abce.mid"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "PQ0000abcf.wav")) << "recent: maybe in use";
    EXPECT_TRUE(std::filesystem::exists(m_folder / "notes.wav"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "PQxyz.wav"));
    // A folder that does not exist gives a count of 0.
    EXPECT_EQ(CleanAudioTempFolder(Root() / "missing", std::chrono::hours(0)), 0);
}

TEST_F(TrackWaveTest, GeneratedFilesGoAtCloseNamedFilesStay)
{
    CTrackWave generated;
    // A null name makes a generated file in the temp folder. Opening again while that file is open
    // fails.
    ASSERT_TRUE(generated.OpenTempFile(nullptr));
    EXPECT_FALSE(generated.OpenTempFile(nullptr)) << "already open";
    const std::filesystem::path temp = generated.GetFilePath();
    EXPECT_EQ(temp.parent_path(), m_folder);
    EXPECT_TRUE(IsAudioTempName(temp.filename().string())) << temp;
    EXPECT_TRUE(std::filesystem::exists(temp));
    generated.SetMidiBuffer(new CArdelMidiBuffer);
    // Closing removes the generated file and leaves no MIDI buffer set.
    generated.CloseTempFile();
    EXPECT_FALSE(generated.HasMidiBuffer());
    EXPECT_FALSE(std::filesystem::exists(temp));

    const std::filesystem::path named = Root() / "kept.wav";
    {
        CTrackWave wave;
        // With an explicit path, the file is kept after the wave is destroyed.
        ASSERT_TRUE(wave.OpenTempFile(named.c_str()));
    }
    EXPECT_TRUE(std::filesystem::exists(named));
}

TEST_F(TrackWaveTest, VolumeAndPanAreClampedAndReachTheWaveFile)
{
    CTrackWave wave;
    EXPECT_EQ(wave.GetPlayMode(), kPlayWithSynthesis);
    const struct {
        int in, stored;
    } volumes[] = {{60, 55}, {-1000, -898}, {0, 0}, {-31, -31}};
    for (const auto& c : volumes) {
        wave.SetVolume(c.in);
        EXPECT_EQ(wave.GetVolume(), c.stored) << c.in;
        EXPECT_DOUBLE_EQ(wave.GetWaveFile().GetLeftGain(), std::pow(10.0, TenthsToFaderDb(c.stored) * 0.05)) << c.in;
    }
    const struct {
        int in, stored;
    } pans[] = {{100, 64}, {-65, -64}, {32, 32}};
    // Volume 0 gives a gain of 1. The gains are then 1 - step/64 on the left and 1 + step/64 on
    // the right, so step 32 gives 0.5 and 1.5.
    for (const auto& c : pans) {
        wave.SetVolume(0);
        wave.SetPan(c.in);
        EXPECT_EQ(wave.GetPanStep(), c.stored) << c.in;
        const double pan = c.stored / 64.0;
        EXPECT_DOUBLE_EQ(wave.GetWaveFile().GetLeftGain(), 1.0 - pan) << c.in;
        EXPECT_DOUBLE_EQ(wave.GetWaveFile().GetRightGain(), 1.0 + pan) << c.in;
    }
    // -3.0 dB is stored as -30 tenths. Reading it back gives the table entry -3.105304.
    wave.SetVolumeDb(-3.0f);
    EXPECT_EQ(wave.GetVolume(), -30);
    EXPECT_EQ(wave.GetVolumeDb(), -3.105304);
    wave.SetMute(1);
    EXPECT_EQ(wave.GetWaveFile().GetMute(), 1);
}

TEST_F(TrackWaveTest, MovesFollowTheTableAndIndexesOutsideAreRefused)
{
    const struct {
        int from, to;
        const char* order;
    } moves[] = {{0, 2, "BACD"}, {3, 1, "ADBC"}, {0, -1, "BCDA"}, {1, 1, "ABCD"}, {1, 9, "ACDB"},
                 {2, 3, "ABCD"}, {2, 4, "ABDC"}, {7, 0, "ABCD"}};
    for (const auto& m : moves) {
        CPlaybackManager manager(m_devices);
        std::map<CTrackWave*, char> names;
        for (char c : std::string("ABCD")) {
            auto* wave = new CTrackWave;
            names[wave] = c;
            manager.AddTrackWave(wave);
        }
        manager.MoveTrackWave(m.from, m.to);
        std::string order;
        for (int i = 0; i < manager.GetTrackWaveCount(); ++i) order += names[manager.GetTrackWave(i)];
        EXPECT_EQ(order, m.order) << m.from << " -> " << m.to;
    }

    CPlaybackManager manager(m_devices);
    manager.AddTrackWave(new CTrackWave);
    // An index outside the array gives nullptr, a play mode of -1, and 0 from the setter. A valid
    // index gives 1 from the setter.
    EXPECT_EQ(manager.GetTrackWave(1), nullptr);
    EXPECT_EQ(manager.GetTrackWave(-1), nullptr);
    EXPECT_EQ(manager.GetTrackPlayMode(5), -1);
    EXPECT_EQ(manager.SetTrackPlayMode(5, 0), 0);
    EXPECT_EQ(manager.SetTrackPlayMode(0, 0), 1);
    EXPECT_EQ(manager.GetTrackPlayMode(0), 0);
    manager.SetTrackMute(3, 1);  // outside: nothing, no crash
    manager.SetTrackMute(-1, 1);
    EXPECT_EQ(manager.GetTrackMute(3), 0);
    // Track volume and pan are clamped the same way as on a single wave: 60 becomes 55, and -100
    // becomes -64.
    manager.SetTrackVolume(0, 60);
    EXPECT_EQ(manager.GetTrackVolume(0), 55);
    manager.SetTrackPan(0, -100);
    EXPECT_EQ(manager.GetTrackPan(0), -64);
    std::unique_ptr<CTrackWave> kept = manager.RemoveTrackWave(0, 0);
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(manager.GetTrackWaveCount(), 0);
    // With no tracks left, -1 reports 1.
    EXPECT_EQ(manager.IsTrackSynthesized(-1), 1) << "no tracks";
}

TEST_F(TrackWaveTest, ManagerRefusesValuesOutsideTheirRanges)
{
    CPlaybackManager manager(m_devices);
    manager.ResetDefaults();
    // A refused setter returns 0 and keeps the old value. Here that means output modes outside 0
    // to 2, timings outside 200 to 2000, a 22050 rate (the rate stays 44100), 3 output channels
    // and 0 mix-down channels.
    for (int mode : {3, -1}) {
        EXPECT_EQ(manager.SetOutputMode(mode), 0);
        EXPECT_EQ(manager.GetOutputMode(), 0);
    }
    EXPECT_EQ(manager.SetOutputMode(2), 1);
    EXPECT_EQ(manager.SetSynthesisTiming(199, 1), 0);
    EXPECT_EQ(manager.SetSynthesisTiming(2001, 1), 0);
    EXPECT_EQ(manager.SetSynthesisTiming(200, 0), 1);
    EXPECT_EQ(manager.SetSampleRate(22050), 0);
    EXPECT_EQ(manager.GetSampleRate(), 44100u);
    EXPECT_EQ(manager.SetSampleRate(96000), 1);
    EXPECT_EQ(manager.SetOutputChannels(3), 0);
    EXPECT_EQ(manager.SetMixDownChannels(0), 0);
    // Master volume and pan are clamped, not refused.
    manager.SetMasterVolume(60);
    EXPECT_EQ(manager.GetMasterVolume(), 55);
    manager.SetMasterPanStep(200);
    EXPECT_EQ(manager.GetMasterPanStep(), 64);
    manager.SetMasterPan(-1.0f);
    EXPECT_EQ(manager.GetMasterPanStep(), -64);
    EXPECT_EQ(manager.Stop(0), 0) << "not playing";

    manager.SetHostSampleRate(22050);
    // A host rate of 22050 fails the check and shows one box that names the rate. A rate of 48000
    // passes and adds no box.
    EXPECT_EQ(manager.CheckSampleRate(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find("22050 Hz"), std::string::npos) << m_boxes[0];
    manager.SetHostSampleRate(48000);
    EXPECT_EQ(manager.CheckSampleRate(), 1);
    EXPECT_EQ(m_boxes.size(), 1u);
}

}  // namespace
