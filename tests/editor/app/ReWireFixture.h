// Shared set-up of the ReWire link's tests: the offscreen application, a temporary machine root
// with the user's folders (the device file goes to its cache folder, the com port's socket to its
// runtime folder), message box recording, a playback manager without an engine, a score window
// stand-in, and a fake device holding the com port "CaEd" in this process.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/ReWireScoreLink.h"
#include "editor/controls/ControlsTest.h"
#include "outside/rewire/ReWire.h"
#include "platform/MessageQueue.h"
#include "platform/WaveOutDevices.h"
#include "support/Eventually.h"

namespace cxtest {

using Bytes = std::vector<uint8_t>;

inline Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes out;
    for (uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) out.push_back(uint8_t(word >> shift));
    }
    return out;
}

inline uint32_t WordAt(const Bytes& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = value << 8 | bytes[offset + size_t(b)];
    return value;
}

// The score window as the link sees it.
struct FakeScoreLink : CReWireScoreLink {
    bool BuildDeviceFileData(std::vector<uint8_t>& image) override
    {
        image = sequence;
        return buildOk;
    }
    void GetTempoMap(std::vector<tagTempoMap>& map) override { map = tempoMap; }
    uint32_t MsToClock(uint32_t ms) override { return ms * 480 / 500; }  // 120 bpm
    uint32_t ClockToMs(uint32_t clock) override { return clock * 500 / 480; }
    bool IsFollowing() override { return following; }
    void StopForSampleRate() override { calls.push_back("stop"); }
    void UpdateSynthesisButton() override { calls.push_back("button"); }
    void ImportHostTempos() override { calls.push_back("import"); }

    Bytes sequence = {'S', 'E', 'Q'};
    bool buildOk = true;
    std::vector<tagTempoMap> tempoMap;
    bool following = true;
    std::vector<std::string> calls;
};

class ReWireTest : public ControlsTest {
protected:
    static constexpr RWComChannelDesc kChannels[2] = {{12, 8192, 8192}, {12, 8192, 8192}};

    void SetUp() override
    {
        ControlsTest::SetUp();
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            const auto folder = Root() / name;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            ::setenv(name, folder.c_str(), 1);
        }
        manager = std::make_unique<CPlaybackManager>(m_devices);
        manager->ResetDefaults();
        manager->SetAudioDeviceName("Capture");
        manager->SetReWireLink(&score, &settings);
    }
    void TearDown() override
    {
        manager.reset();
        if (m_port != 0) RWDComDestroyImp(m_port);
        ControlsTest::TearDown();
    }

    std::filesystem::path CacheFolder() const { return Root() / "XDG_CACHE_HOME" / "cantorix"; }

    // A track wave of the play mode; with frames, a rendered WAVE file of that many frames whose
    // samples count up from first.
    CTrackWave* AddTrack(int playMode, uint32_t frames = 0, uint16_t first = 0)
    {
        auto* wave = new CTrackWave;
        wave->SetPlayMode(playMode);
        if (frames > 0) {
            const auto path = Root() / ("track" + std::to_string(manager->GetTrackWaveCount()) + ".wav");
            EXPECT_TRUE(wave->OpenTempFile(path.c_str()));
            for (uint32_t k = 0; k < frames; ++k) wave->GetWaveFile().AppendSample(uint16_t(first + k));
            wave->GetWaveFile().Flush();
            wave->SetSynthesized();
        }
        manager->AddTrackWave(wave);
        return wave;
    }
    // The samples of a track's WAVE file as stored (from byte 44).
    Bytes WaveData(int index)
    {
        std::ifstream in(manager->GetTrackWave(index)->GetWaveFile().GetFilePath(), std::ios::binary);
        Bytes all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Bytes(all.begin() + 44, all.end());
    }

    void CreateDevice() { ASSERT_EQ(RWDComCreateImp("CaEd", 2, kChannels, &m_port), RW_OK); }
    bool DeviceConnected()
    {
        return Eventually([&] { return RWDComCheckConnectionImp(m_port) == RW_CONNECTED; });
    }
    // The commands the device received, waiting up to ms for the first.
    std::vector<Bytes> Commands(int ms = 1000)
    {
        std::vector<Bytes> out;
        Bytes buffer(8192);
        uint32_t size = 0;
        auto waiting = [&] {
            uint32_t bytes = 0;
            return RWDComBytesAvailableImp(m_port, 1, &bytes) == RW_OK && bytes > 0;
        };
        Eventually(waiting, ms);
        do {
            while (RWDComReadImp(m_port, 1, uint32_t(buffer.size()), &size, buffer.data()) == RW_OK) {
                out.emplace_back(buffer.begin(), buffer.begin() + size);
            }
        } while (Eventually(waiting, 100));
        return out;
    }
    void Notify(const Bytes& notice)
    {
        ASSERT_EQ(RWDComSendImp(m_port, 0, uint32_t(notice.size()), notice.data()), RW_OK);
    }
    // The next panel event that reaches the score window's target.
    bool NextEvent(cx::ThreadMessage& out, uint32_t ms = 3000) { return scoreTarget.Get(out, ms); }

    cx::WaveOutDevices m_devices;
    std::unique_ptr<CPlaybackManager> manager;
    FakeScoreLink score;
    CAppSettingGroups settings;
    cx::ThreadMessageQueue scoreTarget;
    RWComHandle m_port = 0;
};

}  // namespace cxtest
