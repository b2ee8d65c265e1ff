// The device library under the command-line host in another process, with this test process
// as the editor's side of the com port.
#include "device/DeviceApp.h"
#include "device/DeviceCommand.h"
#include "outside/rewire/ReWire.h"
#include "platform/Registry.h"
#include "support/Eventually.h"
#include "support/TestUserFolders.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

namespace {

using cxtest::PeerProcess;

class DeviceHost : public cxtest::TestUserFolders {
protected:
    // Splits on newlines; a last line without a newline is kept, and no empty entry follows a
    // final newline.
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Matches whole lines only, so a line that merely starts with the text does not count.
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Connects this process as the panel (the host has opened the device).
    RWComHandle ConnectPanel()
    {
        RWComHandle panel = 0;
        // A failed connection is recorded, but the test goes on with handle 0.
        EXPECT_EQ(RWPComConnect("CaEd", 5000, &panel), RW_OK);
        return panel;
    }
    static void SendCommand(RWComHandle panel, std::initializer_list<uint32_t> words)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t word : words) {
            // Each word is sent as four bytes, lowest byte first.
            for (int i = 0; i < 4; ++i) {
                bytes.push_back(uint8_t(word >> (8 * i)));
            }
        }
        EXPECT_EQ(RWPComSend(panel, kCommandChannel, uint32_t(bytes.size()), bytes.data()), RW_OK);
    }
    // The id of the next notice within 5 s, passing over the position and tempo notices that
    // the host's audio periods send as they come; 0 when none came.
    static uint32_t NextNotice(RWComHandle panel)
    {
        // Each wait gets its own 5 s, so a steady stream of position or tempo notices can keep
        // this looping well past 5 s.
        for (;;) {
            if (RWPComWait(panel, kNoticeChannel, 5000) != RW_OK) {
                return 0;
            }
            uint8_t buffer[64];
            uint32_t size = 0;
            // At most 64 bytes are read; size tells how many arrived.
            RWPComRead(panel, kNoticeChannel, sizeof buffer, &size, buffer);
            // The id comes from the first two bytes, low byte first; a message under four bytes
            // gives 0, the same value as a timeout.
            const uint32_t id = size >= 4 ? uint32_t(buffer[0]) | (uint32_t(buffer[1]) << 8) : 0;
            if (id != DEVMSG_POSITION && id != DEVMSG_TEMPO) {
                return id;
            }
        }
    }
};

TEST_F(DeviceHost, TheHostLearnsTheDevicesNameChannelsAndEvents)
{
    // In info mode the host prints what it learned from the library and exits without commands.
    PeerProcess host(REWIREHOST_PATH, {"info", DEVICE_LIBRARY_PATH});
    std::string all;
    // Lines are gathered until ReadLine returns an empty string, each read waiting up to 5000 ms.
    for (std::string line; !(line = host.ReadLine(5000)).empty();) {
        all += line + "\n";
    }
    const auto lines = Lines(all);
    EXPECT_TRUE(Has(lines, "name Cantorix ..."));
    EXPECT_TRUE(Has(lines, "version 1000000"));
    EXPECT_TRUE(Has(lines, "channels 18"));
    EXPECT_TRUE(Has(lines, "channel 0 Cantorix MTr-L"));
    EXPECT_TRUE(Has(lines, "channel 1 Cantorix MTr-R"));
    // Tracks 1 to 16 sit on channels 2 to 17, after the master pair.
    for (int track = 1; track <= 16; ++track) {
        EXPECT_TRUE(Has(lines, "channel " + std::to_string(track + 1) + " Cantorix Tr" + std::to_string(track)));
    }
    // 64 hex digits with the low 18 bits set, one per listed channel; the pair mask has only its
    // lowest bit set.
    EXPECT_TRUE(Has(lines, "channelbits " + std::string(56, '0') + "0003ffff"));
    EXPECT_TRUE(Has(lines, "pairbits " + std::string(24, '0') + "00000001"));
    EXPECT_TRUE(Has(lines, "maxbuffer 512"));
    EXPECT_TRUE(Has(lines, "infoversion 1000000"));
    EXPECT_TRUE(Has(lines, "bus 0 channels 00000001 name My bus"));
    EXPECT_TRUE(Has(lines, "bus 1 channels 00000000 name "));
    EXPECT_TRUE(Has(lines, "controller 72 kind 1 range 0..127 name Filter cutoff"));
    EXPECT_TRUE(Has(lines, "controller 74 kind 2 range 0..127 name Pan"));
    EXPECT_TRUE(Has(lines, "controller 75 kind 3 range 0..7 name Filter type"));
    // Exactly three controller lines are allowed, so no other controller number may be filled.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.rfind("controller ", 0) == 0; }), 3)
        << "controller 73 (or another) filled something";
    EXPECT_TRUE(Has(lines, "notesused 128"));
    // The host must exit on its own with status 0.
    EXPECT_EQ(host.Wait(5000), 0);
}

TEST_F(DeviceHost, OpensOnceRefusesACloseWhileThePanelIsThereAndCloses)
{
    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH});
    EXPECT_EQ(host.Ask("open"), "open 1");
    // The second open returns RW_ALREADY_OPEN as its number.
    EXPECT_EQ(host.Ask("open"), "open " + std::to_string(RW_ALREADY_OPEN));
    // Before a panel connects, the host may close and no panel counts as launched.
    EXPECT_EQ(host.Ask("closeok"), "closeok 1");
    EXPECT_EQ(host.Ask("launched"), "launched 0");
    RWComHandle panel = ConnectPanel();
    EXPECT_EQ(host.Ask("waitconnected 5000"), "connected 1");
    // With the panel connected, close is refused and the panel counts as launched.
    EXPECT_EQ(host.Ask("closeok"), "closeok 0");
    EXPECT_EQ(host.Ask("launched"), "launched 1");
    EXPECT_EQ(host.Ask("quitpanel"), "quitpanel 1");
    // The host's quitpanel reaches this process as a DEVMSG_QUIT_PANEL notice.
    EXPECT_EQ(NextNotice(panel), uint32_t(DEVMSG_QUIT_PANEL));
    RWPComDisconnect(panel);
    EXPECT_EQ(host.Ask("waitdisconnected 5000"), "disconnected 1");
    // Once the panel has gone, close is allowed again.
    EXPECT_EQ(host.Ask("closeok"), "closeok 1");
    EXPECT_EQ(host.Ask("close"), "close 1");
    host.CloseInput();
    EXPECT_EQ(host.Wait(5000), 0);
}

TEST_F(DeviceHost, TheEditorsStartAndPositionMoveTheHostsTransport)
{
    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH});
    EXPECT_EQ(host.Ask("open"), "open 1");
    RWComHandle panel = ConnectPanel();
    EXPECT_EQ(host.Ask("waitconnected 5000"), "connected 1");
    // Channel selection and position are sent before start, and the host must report the locate
    // before play, in that order.
    SendCommand(panel, {PANELMSG_SELECT_CHANNELS, 0x3});
    SendCommand(panel, {PANELMSG_SET_POSITION, 15360});
    SendCommand(panel, {PANELMSG_START});
    EXPECT_EQ(host.ReadLine(), "event locate 15360");
    EXPECT_EQ(host.ReadLine(), "event play");
    // The sample rate notice comes first, then two start notices.
    EXPECT_EQ(NextNotice(panel), uint32_t(DEVMSG_SAMPLE_RATE));
    EXPECT_EQ(NextNotice(panel), uint32_t(DEVMSG_START_NOTICE));
    EXPECT_EQ(NextNotice(panel), uint32_t(DEVMSG_START_NOTICE));
    SendCommand(panel, {PANELMSG_STOP});
    // Stop from the editor's side stops the host's transport.
    EXPECT_EQ(host.ReadLine(), "event stop");
    RWPComDisconnect(panel);
}

TEST_F(DeviceHost, TheHostRecordsTheChannelsItTakesWhileItPlays)
{
    const auto folder = Root() / "waves";
    std::filesystem::create_directories(folder);
    // Mask 0x5 takes channels 0 and 2, so only channel-00 and channel-02 files are written.
    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH, "--channels", "0x5", "--wav", folder.string()});
    EXPECT_EQ(host.Ask("open"), "open 1");
    host.WriteLine("play");
    host.WriteLine("sleep 200");
    host.WriteLine("stop");
    EXPECT_EQ(host.Ask("close"), "close 1");
    host.CloseInput();
    EXPECT_EQ(host.Wait(5000), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "channel-01.wav"));
    for (const char* name : {"channel-00.wav", "channel-02.wav"}) {
        SCOPED_TRACE(name);
        std::ifstream in(folder / name, std::ios::binary);
        const std::vector<uint8_t> b {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_GT(b.size(), 44u + 2 * 4410);  // at least a tenth of a second
        // Bytes 40 to 43 hold the data chunk size, low byte first, in a 44-byte WAVE header; it
        // must equal the number of bytes after the header.
        const uint32_t data = uint32_t(b[40]) | (uint32_t(b[41]) << 8) | (uint32_t(b[42]) << 16) | (uint32_t(b[43]) << 24);
        EXPECT_EQ(data, b.size() - 44);
        // No audio reached the device yet: every period it served is silence.
        EXPECT_EQ(std::count(b.begin() + 44, b.end(), 0), std::ptrdiff_t(b.size() - 44));
    }
}

TEST_F(DeviceHost, TheHostLaunchesTheEditorNamedInTheRegistry)
{
    const auto marker = Root() / "editor-ran";
    const auto editor = Root() / "fake-editor";
    {
        // The fake editor is a shell script that writes a marker file when run; the marker path is
        // single-quoted for the shell.
        std::ofstream script(editor);
        script << "#!/bin/sh\necho started > '" << marker.string() << "'\n";
    }
    ::chmod(editor.c_str(), 0700);

    PeerProcess host(REWIREHOST_PATH, {"run", DEVICE_LIBRARY_PATH});
    EXPECT_EQ(host.Ask("open"), "open 1");
    EXPECT_EQ(host.Ask("launch"), "launch 1");  // no path registered: nothing, still 1
    // A short wait gives a launch time to write the marker before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(marker));

    cx::RegKey key;
    // Create and SetString return 0 on success; the Path value names the program the host
    // launches.
    ASSERT_EQ(key.Create(cx::HKEY_LOCAL_MACHINE, std::string(kApplicationKey) + std::string(kEditorApplicationId)), 0);
    ASSERT_EQ(key.SetString("Path", editor.string()), 0);
    EXPECT_EQ(host.Ask("launch"), "launch 1");
    // The marker appears once the host has run the registered script.
    EXPECT_TRUE(cxtest::Eventually([&] { return std::filesystem::exists(marker); }));
}

}  // namespace
