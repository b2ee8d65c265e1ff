// The device sings a live track itself: the demo song's sequence arrives in the device file with
// track 1 marked live, the command-line host plays it in real time at its own rate, and the
// channel's WAVE file carries the track sung with its pitch following the notes.
#include "device/DeviceCommand.h"
#include "editor/app/SequenceFileIO.h"
#include "outside/rewire/ReWire.h"
#include "support/AutocorrelationPitch.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/StreamBuffer.h"
#include "support/DatabaseManagerSetup.h"
#include "support/Eventually.h"
#include "DeviceFixture.h"
#include "HostPeer.h"
#include "support/PeerProcess.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using cxtest::PeerProcess;

struct SungNote {
    double startMs;
    double endMs;
    int key;
};


// The machine root, with the synthetic singers, of every live test of this process. The test
// reads the song with a database manager of its own; the manager library it loads keeps
// process-lifetime state, so it stays mapped as an editor keeps it, and that state includes the
// voice and expression folders its first start-up found: a later test with a machine root of its
// own would find no singers there.
struct LiveMachineRoot {
    LiveMachineRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cxlive-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path = pattern;
        }
    }
    ~LiveMachineRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
    bool installed = false;
};

LiveMachineRoot& SharedLiveRoot()
{
    static LiveMachineRoot root;
    return root;
}

class DeviceLive : public cxtest::TestUserFolders, public ::testing::WithParamInterface<uint32_t> {
protected:
    void SetUp() override
    {
        TestUserFolders::SetUp();
        LiveMachineRoot& shared = SharedLiveRoot();
        ASSERT_FALSE(shared.path.empty());
        ::setenv("CANTORIX_ROOT", shared.path.c_str(), 1);
        if (!shared.installed) {
            ASSERT_NO_FATAL_FAILURE(cxtest::InstallSyntheticSingers());
            shared.installed = true;
        }
        ::dlopen((cx::ProgramFolder() / "libQPL.so").c_str(), RTLD_NOW | RTLD_NODELETE);
        m_previousBox = cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t) { return cx::IDOK; });
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousBox);
        TestUserFolders::TearDown();
    }
    void Send(std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t word : words) {
            cxtest::AppendU32(bytes, word);
        }
        ASSERT_EQ(RWPComSend(m_panel, kCommandChannel, uint32_t(bytes.size()), bytes.data()), RW_OK);
    }
    bool WaitNotice(uint32_t id, int ms)
    {
        return cxtest::WaitDeviceNotice(m_panel, kNoticeChannel, id, ms);
    }
    static uint64_t HostSample(PeerProcess& host) { return cxtest::HostSample(host); }

    // The song as the editor reads it (track 1's notes in milliseconds, its tempo map), and the
    // device file: no audio, the sequence with track 1 live, the tempo list.
    void PrepareSong()
    {
        std::ifstream in(CX_DEMO_SEQUENCE, std::ios::binary);
        const std::vector<uint8_t> image {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(image.empty());

        CArdelDBManager database;
        database.OpenDatabase();
        tagSequenceFileEnvironment environment;
        environment.database = &database;
        CSequenceFileIO reader(environment);
        const std::unique_ptr<CSequence> song = reader.OpenImage(image.data(), image.size());
        ASSERT_TRUE(song);
        song->GetMasterTrack()->GetSequenceTimeMap(m_timeMap);
        std::vector<tagTempoMap> tempos;
        song->GetMasterTrack()->GetTempoMap(tempos);
        CSequenceObject* track = song->GetHeadObject();
        ASSERT_NE(track, nullptr);
        {
            CStreamBuffer* stream = track->GetEventBuffer();
            ASSERT_NE(stream, nullptr);
            stream->SeekToBegin();
            tagEventEntry entry {};
            uint32_t tick = 0;
            int hint = 0;
            while (stream->ReadNextEntry(&entry)) {
                tick += entry.delta;
                const tagChartSeqEvent* record = track->GetEventRecords().Find(entry.id);
                if (record != nullptr && record->header.kind == kEventNote) {
                    const double start = CMasterTrack::SearchTimePosition(tick, m_timeMap, hint);
                    const double end = CMasterTrack::SearchTimePosition(tick + record->note.length, m_timeMap, hint);
                    m_notes.push_back({start, end, record->note.noteNumber});
                }
            }
        }
        ASSERT_GE(m_notes.size(), 8u);

        std::vector<uint8_t> file;
        cxtest::AppendU32(file, 300);
        cxtest::AppendU32(file, 4);
        cxtest::AppendU32(file, 2);
        cxtest::AppendU32(file, 100);
        cxtest::AppendU32(file, uint32_t(tempos.size() * 8));
        m_hostMap = "tempomap";
        for (const tagTempoMap& t : tempos) {
            const auto bpm = uint32_t(std::llround(60.0e9 / t.tempo));
            cxtest::AppendU32(file, t.startClock * 32);
            cxtest::AppendU32(file, bpm);
            m_hostMap += " " + std::to_string(t.startClock * 32) + " " + std::to_string(bpm);
        }
        cxtest::AppendU32(file, 200);
        cxtest::AppendU32(file, uint32_t(8 + image.size()));
        cxtest::AppendU32(file, 0x1);
        cxtest::AppendU32(file, uint32_t(image.size()));
        file.insert(file.end(), image.begin(), image.end());
        m_deviceFile = Root() / "device-file";
        std::ofstream(m_deviceFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }

    // One session of the host with the device: open, the device file, play in real time from a
    // second before the first note, stop, close; then the live channel's WAVE file is measured.
    void SingOnce(PeerProcess& host, uint32_t rate, const std::filesystem::path& folder)
    {
        ASSERT_EQ(host.Ask("open"), "open 1");
        host.WriteLine(m_hostMap);
        ASSERT_EQ(RWPComConnect("CaEd", 5000, &m_panel), RW_OK);
        // A long PlayWait lead and the shortest presend: the sanitizer build synthesizes slowly.
        constexpr uint32_t kPlayWait = 2500;
        Send({PANELMSG_PLAY_MODE, kPlayWait, 200, 0, 0, 500, 0, 0, 0, 100, 0});
        Send({PANELMSG_SELECT_CHANNELS, 0x4});
        Send({PANELMSG_SEND_END});
        std::vector<uint8_t> path;
        cxtest::AppendU32(path, PANELMSG_DEVICE_FILE);
        const std::string text = m_deviceFile.string();
        path.insert(path.end(), text.begin(), text.end());
        path.push_back(0);
        ASSERT_EQ(RWPComSend(m_panel, kCommandChannel, uint32_t(path.size()), path.data()), RW_OK);
        ASSERT_TRUE(WaitNotice(DEVMSG_DEVICE_FILE_LOADED, 120000));

        // Start a second before the first note.
        const double startMs = std::max(0.0, m_notes[0].startMs - 1000.0);
        int hint = 0;
        const uint32_t startClock = CMasterTrack::SearchTickPosition(uint32_t(startMs), m_timeMap, hint);
        Send({PANELMSG_SET_POSITION, startClock * 32});
        Send({PANELMSG_START});
        ASSERT_TRUE(WaitNotice(DEVMSG_SYNTHESIS_STARTED, 60000));
        const uint64_t startSample = uint64_t(CMasterTrack::SearchTimePosition(startClock, m_timeMap, hint)) * rate / 1000;
        const uint64_t until = startSample + uint64_t(rate) * (kPlayWait / 1000 + 6);
        ASSERT_TRUE(cxtest::Eventually([&] { return HostSample(host) >= until; }, 60000));
        Send({PANELMSG_STOP});
        EXPECT_EQ(host.Ask("close").substr(0, 5), "close");
        RWPComDisconnect(m_panel);
        m_panel = 0;

        std::ifstream wave(folder / "channel-02.wav", std::ios::binary);
        const std::vector<uint8_t> bytes {std::istreambuf_iterator<char>(wave), std::istreambuf_iterator<char>()};
        ASSERT_GT(bytes.size(), 44u);
        std::vector<float> sung((bytes.size() - 44) / 4);
        std::memcpy(sung.data(), bytes.data() + 44, sung.size() * 4);
        // The device sings from the PlayWait lead on; each note's middle half there is measured.
        const double firstMs = double(startSample) * 1000.0 / rate + kPlayWait + 100.0;
        std::ostringstream faults;
        int measured = 0;
        for (const SungNote& note : m_notes) {
            const double from = note.startMs + (note.endMs - note.startMs) / 4;
            const double to = note.startMs + 3 * (note.endMs - note.startMs) / 4;
            const auto a = size_t(from * rate / 1000.0);
            const auto b = size_t(to * rate / 1000.0);
            if (from < firstMs || b > sung.size()) {
                continue;
            }
            const double target = 440.0 * std::pow(2.0, (note.key - 69) / 12.0);
            const double f0 = cxtest::AutocorrelationPitch(sung.data() + a, b - a, rate, target * std::pow(2.0, -5.0 / 12.0),
                                    target * std::pow(2.0, 5.0 / 12.0));
            const double cents = f0 > 0 ? 1200.0 * std::log2(f0 / target) : 9999.0;
            ++measured;
            if (std::abs(cents) > 30.0) {
                faults << " [key " << note.key << " at " << note.startMs << " ms: " << f0 << " Hz, " << cents << " cents]";
            }
        }
        EXPECT_GE(measured, 4);
        EXPECT_EQ(faults.str(), "");
    }

    cx::MessageBoxHandler m_previousBox;
    RWComHandle m_panel = 0;
    std::vector<SungNote> m_notes;
    std::vector<tagSequenceTimeMap> m_timeMap;
    std::string m_hostMap;
    std::filesystem::path m_deviceFile;
};

TEST_P(DeviceLive, ALiveTrackIsSungWithItsPitchFollowingTheNotes)
{
    const uint32_t rate = GetParam();
    ASSERT_NO_FATAL_FAILURE(PrepareSong());
    const auto folder = Root() / "waves";
    std::filesystem::create_directories(folder);
    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH, "--rate", std::to_string(rate), "--wav", folder.string()});
    ASSERT_NO_FATAL_FAILURE(SingOnce(host, rate, folder));
    host.CloseInput();
    EXPECT_EQ(host.Wait(20000), 0);
}

// A host that closes the device and opens it again in the same process (the library stays
// loaded, with the libraries it loaded) gets a device that sings as the first one did.
class DeviceLiveReopen : public DeviceLive {};

TEST_F(DeviceLiveReopen, ADeviceOpenedAgainInTheSameHostSingsAgain)
{
    ASSERT_NO_FATAL_FAILURE(PrepareSong());
    const auto folder = Root() / "waves";
    std::filesystem::create_directories(folder);
    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH, "--rate", "44100", "--wav", folder.string()});
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(testing::Message() << "session " << session);
        ASSERT_NO_FATAL_FAILURE(SingOnce(host, 44100, folder));
    }
    host.CloseInput();
    EXPECT_EQ(host.Wait(20000), 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, DeviceLive, ::testing::Values(44100u, 48000u),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

}  // namespace
