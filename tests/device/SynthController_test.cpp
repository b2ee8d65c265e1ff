// The device synthesis's settings: the ring length of "buffersize.txt" at each host rate, the
// priority of "priority.txt", and the engine chosen in the editor's settings file.
#include "device/SynthController.h"
#include "support/TestUserFolders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class SynthSettings : public cxtest::TestUserFolders {
protected:
    // Write creates any missing parent folders first, so a file can be named in a folder not yet
    // made, and each call replaces the whole file.
    void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
};

TEST_F(SynthSettings, TheRingLengthComesFromBufferSizeAtTheHostRate)
{
    const auto folder = Root() / "engine";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(CSynthController::RingFramesFor(folder, 44100), 5000u) << "no file: 5000 frames";
    // An empty folder path gives the same 5000 frames as a folder without the file.
    EXPECT_EQ(CSynthController::RingFramesFor({}, 44100), 5000u);
    struct Case {
        const char* text;
        uint32_t rate;
        uint32_t frames;
    };
    // Each case rewrites the same file before asking. The table sets a floor of 2 frames for zero
    // or negative text and a ceiling of 32767 for a huge value, shows that text after the number
    // (" ms") is ignored, and shows that the result depends on the host rate.
    for (const Case& c : {Case {"1000\n", 44100, 172}, Case {"1000", 48000, 108}, Case {"1000", 96000, 172},
                          Case {"30000 ms", 44100, 5167}, Case {"0", 44100, 2}, Case {"-5", 44100, 2},
                          Case {"9999999", 44100, 32767}}) {
        Write(folder / "buffersize.txt", c.text);
        EXPECT_EQ(CSynthController::RingFramesFor(folder, c.rate), c.frames) << c.text << " at " << c.rate;
    }
}

TEST_F(SynthSettings, ThePriorityComesFromPriorityTxt)
{
    const auto folder = Root() / "engine";
    std::filesystem::create_directories(folder);
    // With no priority.txt the result is -2. Only the first line counts, so "3\nignored" reads as
    // 3 and gives -1, while "0" gives 2.
    EXPECT_EQ(CSynthController::PriorityFrom(folder), -2);
    Write(folder / "priority.txt", "3\nignored");
    EXPECT_EQ(CSynthController::PriorityFrom(folder), -1);
    Write(folder / "priority.txt", "0");
    EXPECT_EQ(CSynthController::PriorityFrom(folder), 2);
}

TEST_F(SynthSettings, TheEngineVersionIsReadFromTheEditorsSettingsFile)
{
    const auto ini = Root() / "XDG_CONFIG_HOME" / "cantorix" / "cantorix.ini";
    // Only 100 and 101 are kept as they are; 7 and an empty file both give 101.
    for (const auto& [text, version] : std::vector<std::pair<std::string, int>> {
             {"[Synthesis]\nZGNVersion=100\n", 100}, {"[Synthesis]\nZGNVersion=101\n", 101},
             {"[Synthesis]\nZGNVersion=7\n", 101}, {"", 101}}) {
        Write(ini, text);
        // The folder holds no engine, so OpenEngine fails, yet the version from the settings file
        // is still reported and the controller is not running.
        CSynthController controller(Root() / "no-engine-here");
        EXPECT_FALSE(controller.OpenEngine()) << "no engine in that folder";
        EXPECT_EQ(controller.EngineVersion(), version) << text;
        EXPECT_FALSE(controller.IsRunning());
    }
}

}  // namespace
