// The settings file: every key's reading rule as a table, the written form, a save and reload,
// and the faults a save must survive (not read at this start, a folder it cannot write, a full
// file-size limit, a writer killed half-way).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/AppSettings.h"
#include "platform/TestMachineRoot.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode so the CRLF line ends of a saved file reach the comparisons
// unchanged.
std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the text byte for byte, replacing any file already at that path.
void WriteFile(const fs::path& p, const std::string& text)
{
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Points XDG_CONFIG_HOME at a folder under the test root, so DefaultPath and every Load or Save
// without a path use <root>/config/cantorix/cantorix.ini.
class AppSettingsTest : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        m_config = Root() / "config";
        ::setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        // Later WriteFile calls into the cantorix folder depend on this call having created it.
        ASSERT_EQ(CAppSettings::DefaultPath(), SettingsPath());  // makes the folder
    }
    void TearDown() override
    {
        ::unsetenv("XDG_CONFIG_HOME");
        TestMachineRoot::TearDown();
    }
    fs::path SettingsPath() const { return m_config / "cantorix" / "cantorix.ini"; }

    fs::path m_config;
};

using Getter = std::function<int64_t(const CAppSettings&)>;

// Each Getter factory takes a pointer to one field, fetches its whole group through the matching
// Get call into a fresh struct and widens that field to int64_t, so a single table can check
// fields of every group.
Getter Sys(int32_t tagSystemSettings::*f)
{
    return [f](const CAppSettings& s) { tagSystemSettings g; s.GetSystemSettings(g); return int64_t{g.*f}; };
}
Getter Midi(int32_t tagMidiStreamSettings::*f)
{
    return [f](const CAppSettings& s) { tagMidiStreamSettings g; s.GetMidiSettings(g); return int64_t{g.*f}; };
}
template <typename T>
Getter Synth(T tagSynthesisSettings::*f)
{
    return [f](const CAppSettings& s) { tagSynthesisSettings g; s.GetSynthesisSettings(g); return int64_t{g.*f}; };
}
template <typename T>
Getter Audio(T tagAudioSettings::*f)
{
    return [f](const CAppSettings& s) { tagAudioSettings g; s.GetAudioSettings(g); return int64_t{g.*f}; };
}
Getter Show(int32_t tagWindowPlacements::*f)
{
    return [f](const CAppSettings& s) { tagWindowPlacements g; s.GetWindowPlacements(g); return int64_t{g.*f}; };
}
// A rectangle as left * 1e9 + top * 1e6 + right * 1e3 + bottom (small values only).
Getter Rect(tagWndRect tagWindowPlacements::*f)
{
    // Worked example: "10,20,300,400" gives 10*1e9 + 20*1e6 + 300*1e3 + 400 = 10020300400; a part
    // of 1000 or more, or a negative one, would spill into its neighbour.
    return [f](const CAppSettings& s) {
        tagWindowPlacements g;
        s.GetWindowPlacements(g);
        const tagWndRect r = g.*f;
        return int64_t{r.left} * 1000000000 + int64_t{r.top} * 1000000 + int64_t{r.right} * 1000 + r.bottom;
    };
}
template <typename T>
Getter View(T tagScoreViewSettings::*f)
{
    // A plain cast here, unlike the braces of the other getters, accepts any arithmetic field
    // type, including bool flags and colour values.
    return [f](const CAppSettings& s) { tagScoreViewSettings g; s.GetScoreViewSettings(g); return int64_t(g.*f); };
}
Getter Vib(int32_t tagAutoVibratoSettings::*f)
{
    return [f](const CAppSettings& s) { tagAutoVibratoSettings g; s.GetAutoVibratoSettings(g); return int64_t{g.*f}; };
}

// One table row: the section and key written, the value text, the field read back and the value
// that field must hold.
struct Case {
    const char* section;
    const char* key;
    const char* text;  // null: the key is absent
    Getter get;
    int64_t expected;
};

TEST(AppSettingsRead, EveryKeyByTheTable)
{
    // bk is the default background colour, expected whenever the BkColor text is not three
    // numbers.
    const int64_t bk = RGB(240, 235, 214);
    // vibratoId is the VibratoType expected when the text is empty.
    const int64_t vibratoId = 0x04040001;
    // Rows cover the default for an absent key, accepted values, out-of-range or unreadable text,
    // and the exact spelling and case of each key. They also pin per-key rules: Latency 50 and 900
    // become 100 and 500; colour parts wrap to a byte, so "266,-1,512" gives RGB(10, 255, 0); only
    // the uppercase TRUE and FALSE are read; a VibratoLength of 65537 is kept as 0x10001, while
    // 65536 and 262148 give 0x30002.
    const std::vector<Case> cases = {
        {"System", "PreMeasure", nullptr, Sys(&tagSystemSettings::preMeasure), 4},
        {"System", "PreMeasure", "1", Sys(&tagSystemSettings::preMeasure), 1},
        {"System", "PreMeasure", "8", Sys(&tagSystemSettings::storedPreMeasure), 8},
        {"System", "PreMeasure", "9", Sys(&tagSystemSettings::preMeasure), 4},
        {"System", "PreMeasure", "0", Sys(&tagSystemSettings::preMeasure), 4},
        {"System", "PreMeasure", "3x", Sys(&tagSystemSettings::preMeasure), 4},
        {"System", "PlayWait", nullptr, Sys(&tagSystemSettings::playWait), 1000},
        {"System", "PlayWait", "200", Sys(&tagSystemSettings::playWait), 200},
        {"System", "PlayWait", "2001", Sys(&tagSystemSettings::playWait), 1000},
        {"System", "PlayWait", "", Sys(&tagSystemSettings::playWait), 1000},
        {"System", "ChasePlay", nullptr, Sys(&tagSystemSettings::chasePlay), 1},
        {"System", "ChasePlay", "0", Sys(&tagSystemSettings::chasePlay), 0},
        {"System", "ChasePlay", "-7", Sys(&tagSystemSettings::chasePlay), 1},
        {"System", "ChasePlay", "no", Sys(&tagSystemSettings::chasePlay), 1},
        {"System", "AudioDeveiceType", "2", Sys(&tagSystemSettings::outputMode), 2},
        {"System", "AudioDeveiceType", "3", Sys(&tagSystemSettings::outputMode), 0},
        {"System", "AudioDeviceType", "2", Sys(&tagSystemSettings::outputMode), 0},  // the key keeps its spelling
        {"System", "ExportSource", "1", Sys(&tagSystemSettings::exportSource), 1},
        {"System", "ExportSource", "2", Sys(&tagSystemSettings::exportSource), 0},
        {"System", "exportsource", "1", Sys(&tagSystemSettings::exportSource), 0},  // case matters
        {"ArdelMidi", "Presend", "500", Midi(&tagMidiStreamSettings::presend), 500},
        {"ArdelMidi", "Presend", "5001", Midi(&tagMidiStreamSettings::presend), 2000},
        {"ArdelMidi", "Presend", "99999999999", Midi(&tagMidiStreamSettings::presend), 2000},
        {"ArdelMidi", "Interval", "255", Midi(&tagMidiStreamSettings::interval), 255},
        {"ArdelMidi", "Interval", "-1", Midi(&tagMidiStreamSettings::interval), 0},
        {"ArdelMidi", "DynamicsReso", "-1", Midi(&tagMidiStreamSettings::dynamicsReso), -1},
        {"ArdelMidi", "DynamicsReso", "480", Midi(&tagMidiStreamSettings::dynamicsReso), 480},
        {"ArdelMidi", "DynamicsReso", "31", Midi(&tagMidiStreamSettings::dynamicsReso), 30},
        {"ArdelMidi", "VibratoDepthReso", "8", Midi(&tagMidiStreamSettings::vibratoDepthReso), 8},
        {"ArdelMidi", "VibratoDepthReso", "0", Midi(&tagMidiStreamSettings::vibratoDepthReso), 30},
        {"ArdelMidi", "VibratoRateReso", "240", Midi(&tagMidiStreamSettings::vibratoRateReso), 240},
        {"ArdelMidi", "VibratoRateReso", "x", Midi(&tagMidiStreamSettings::vibratoRateReso), 30},
        {"ArdelMidi", "Presend", nullptr, Midi(&tagMidiStreamSettings::format), 0},
        {"Synthesis", "SampleRate", "48000", Synth(&tagSynthesisSettings::sampleRate), 48000},
        {"Synthesis", "SampleRate", "96000", Synth(&tagSynthesisSettings::sampleRate), 96000},
        {"Synthesis", "SampleRate", "22050", Synth(&tagSynthesisSettings::sampleRate), 44100},
        {"Synthesis", "SampleBit", "24", Synth(&tagSynthesisSettings::sampleBit), 16},
        {"Synthesis", "ZGNVersion", "100", Synth(&tagSynthesisSettings::engineVersion), 100},
        {"Synthesis", "ZGNVersion", "102", Synth(&tagSynthesisSettings::engineVersion), 101},
        {"Synthesis", "ZGNVersion", nullptr, Synth(&tagSynthesisSettings::engineVersion), 101},
        {"Audio", "AudioChannels", "1", Audio(&tagAudioSettings::audioChannels), 1},
        {"Audio", "AudioChannels", "3", Audio(&tagAudioSettings::audioChannels), 2},
        {"Audio", "WaveChannels", "1", Audio(&tagAudioSettings::waveChannels), 1},
        {"Audio", "WaveChannels", "0", Audio(&tagAudioSettings::waveChannels), 2},
        {"Audio", "Latency", nullptr, Audio(&tagAudioSettings::latency), 100},
        {"Audio", "Latency", "250", Audio(&tagAudioSettings::latency), 250},
        {"Audio", "Latency", "50", Audio(&tagAudioSettings::latency), 100},
        {"Audio", "Latency", "900", Audio(&tagAudioSettings::latency), 500},
        {"Audio", "Latency", "fast", Audio(&tagAudioSettings::latency), 100},
        {"ShowCmd", "MainWnd", nullptr, Show(&tagWindowPlacements::mainShow), 5},
        {"ShowCmd", "MainWnd", "3", Show(&tagWindowPlacements::mainShow), 3},
        {"ShowCmd", "AudioMixer", "-12", Show(&tagWindowPlacements::mixerShow), -12},
        {"ShowCmd", "IconPalette", "1", Show(&tagWindowPlacements::paletteShow), 1},
        {"ShowCmd", "IconPalette", "one", Show(&tagWindowPlacements::paletteShow), 0},
        {"WndRect", "MainWnd", "10,20,300,400", Rect(&tagWindowPlacements::mainRect), 10020300400},
        {"WndRect", "MainWnd", "10,20", Rect(&tagWindowPlacements::mainRect), 10020000000},
        {"WndRect", "AudioMixer", "7,x,9,9", Rect(&tagWindowPlacements::mixerRect), 7000000000},
        {"WndRect", "IconPalette", nullptr, Rect(&tagWindowPlacements::paletteRect), 0},
        {"ScoreView", "BkColor", "10,20,30", View(&tagScoreViewSettings::bkColor), RGB(10, 20, 30)},
        {"ScoreView", "BkColor", "10,20", View(&tagScoreViewSettings::bkColor), bk},
        {"ScoreView", "BkColor", "10,20,", View(&tagScoreViewSettings::bkColor), bk},
        {"ScoreView", "BkColor", "266,-1,512", View(&tagScoreViewSettings::bkColor), RGB(10, 255, 0)},
        {"ScoreView", "HorzGridColor", "1,2,3", View(&tagScoreViewSettings::horzGridColor), RGB(1, 2, 3)},
        {"ScoreView", "MeasureGridColor", "a,b,c", View(&tagScoreViewSettings::measureGridColor),
         RGB(161, 157, 136)},
        {"ScoreView", "BeatGridColor", "4,5,6", View(&tagScoreViewSettings::beatGridColor), RGB(4, 5, 6)},
        {"ScoreView", "VertGridColor", nullptr, View(&tagScoreViewSettings::vertGridColor), RGB(209, 204, 172)},
        {"ScoreView", "StripeHorzGrid", "FALSE", View(&tagScoreViewSettings::stripeHorzGrid), 0},
        {"ScoreView", "StripeHorzGrid", "false", View(&tagScoreViewSettings::stripeHorzGrid), 1},
        {"ScoreView", "ShowVertGrid", "TRUE", View(&tagScoreViewSettings::showVertGrid), 1},
        {"ScoreView", "ShowVertGrid", "true", View(&tagScoreViewSettings::showVertGrid), 0},
        {"ScoreView", "ShowVertGrid", "1", View(&tagScoreViewSettings::showVertGrid), 0},
        {"AutomaticVibrato", "AutomaticVibrato", "0", Vib(&tagAutoVibratoSettings::on), 0},
        {"AutomaticVibrato", "AutomaticVibrato", "5", Vib(&tagAutoVibratoSettings::on), 1},
        {"AutomaticVibrato", "AutomaticVibrato", nullptr, Vib(&tagAutoVibratoSettings::on), 1},
        {"AutomaticVibrato", "VibratoLength", "65537", Vib(&tagAutoVibratoSettings::length), 0x10001},
        {"AutomaticVibrato", "VibratoLength", "262147", Vib(&tagAutoVibratoSettings::length), 0x40003},
        {"AutomaticVibrato", "VibratoLength", "262148", Vib(&tagAutoVibratoSettings::length), 0x30002},
        {"AutomaticVibrato", "VibratoLength", "65536", Vib(&tagAutoVibratoSettings::length), 0x30002},
        {"AutomaticVibrato", "VibratoType", "123", Vib(&tagAutoVibratoSettings::type), 123},
        {"AutomaticVibrato", "VibratoType", "", Vib(&tagAutoVibratoSettings::type), vibratoId},
        {"AutomaticVibrato", "NoteLength", "4", Vib(&tagAutoVibratoSettings::noteLength), 4},
        {"AutomaticVibrato", "NoteLength", "5", Vib(&tagAutoVibratoSettings::noteLength), 1},
        // A key in another section does not count.
        {"Audio", "PreMeasure", "2", Sys(&tagSystemSettings::preMeasure), 4},
    };
    // Each case loads a text of one section header and at most one "key = value" line with CRLF
    // ends into a new CAppSettings, so no case sees another's values.
    for (const Case& c : cases) {
        std::string text = std::string("[") + c.section + "]\r\n";
        if (c.text) text += std::string(c.key) + " = " + c.text + "\r\n";
        CAppSettings s;
        s.LoadText(text);
        // The message names the section, the key and the text, or "(absent)" for rows with no key
        // line.
        EXPECT_EQ(c.get(s), c.expected) << "[" << c.section << "] " << c.key << " = " << (c.text ? c.text : "(absent)");
    }
}

// A text key set to nothing keeps its default: an empty Skin stays "Default", and an empty
// AudioOut gives "", which is the device name's default.
TEST(AppSettingsRead, TextKeysKeepTheirDefaultWhenEmpty)
{
    CAppSettings s;
    s.LoadText("[ScoreView]\nSkin =\nNote = Blue\n[Audio]\nAudioOut = \n");
    tagScoreViewSettings v;
    s.GetScoreViewSettings(v);
    EXPECT_EQ(v.skin, "Default");
    EXPECT_EQ(v.note, "Blue");
    tagAudioSettings a;
    s.GetAudioSettings(a);
    EXPECT_EQ(a.deviceName, "");
    // A second LoadText on the same object takes the device name from the new text.
    s.LoadText("[Audio]\nAudioOut = Built-in Audio Analog Stereo\n");
    s.GetAudioSettings(a);
    EXPECT_EQ(a.deviceName, "Built-in Audio Analog Stereo");
}

// With no settings file, Load still returns 1 and records the config path. Every group then equals
// its value-initialised struct, the main rectangle is empty, and no recent file is listed.
TEST_F(AppSettingsTest, MissingFileGivesEveryDefaultAndTheConfigFolder)
{
    CAppSettings s;
    ASSERT_EQ(s.Load(), 1);
    EXPECT_EQ(s.GetPath(), SettingsPath());
    tagSystemSettings sys;
    s.GetSystemSettings(sys);
    EXPECT_EQ(sys, tagSystemSettings{});
    tagWindowPlacements w;
    s.GetWindowPlacements(w);
    EXPECT_EQ(w, tagWindowPlacements{});
    EXPECT_TRUE(w.mainRect.IsEmpty());
    tagScoreViewSettings v;
    s.GetScoreViewSettings(v);
    EXPECT_EQ(v, tagScoreViewSettings{});
    EXPECT_TRUE(s.GetRecentFiles().empty());
}

TEST_F(AppSettingsTest, WritesEverySectionInOrderAndDropsUnknownOnes)
{
    // The seeded file holds an unknown section and an unknown ScoreView key; the save must drop
    // both yet keep the known Note value.
    WriteFile(SettingsPath(), "[Mine]\r\nKeep = me\r\n[ScoreView]\r\nNote = Blue\r\nExtra = 1\r\n");
    CAppSettings s;
    ASSERT_EQ(s.Load(), 1);
    // The empty middle entry is skipped and the numbering closes up, so "/songs/b.mid" is written
    // as File2.
    s.SetRecentFiles({"/songs/a.mid", "", "/songs/b.mid"});
    ASSERT_EQ(s.Save(), 1);
    const std::string text = ReadFile(SettingsPath());
    EXPECT_EQ(text.find("[Mine]"), std::string::npos);
    EXPECT_EQ(text.find("Extra"), std::string::npos);
    // Defaults are written as "key = value" lines with CRLF ends in a fixed key order, including
    // the misspelled AudioDeveiceType key.
    EXPECT_NE(text.find("[System]\r\nPreMeasure = 4\r\nPlayWait = 1000\r\nChasePlay = 1\r\nAudioDeveiceType = 0\r\n"
                        "ExportSource = 0\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("Note = Blue\r\n"), std::string::npos);
    EXPECT_NE(text.find("MainWnd = 0,0,0,0\r\n"), std::string::npos);
    EXPECT_NE(text.find("BkColor = 240,235,214\r\n"), std::string::npos);
    EXPECT_NE(text.find("StripeHorzGrid = TRUE\r\nShowVertGrid = FALSE\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Recent File List]\r\nFile1=/songs/a.mid\r\nFile2=/songs/b.mid\r\n"), std::string::npos);
    // 196610 and 67371009 are the decimal forms of the default length 0x30002 and of vibratoId.
    EXPECT_NE(text.find("VibratoLength = 196610\r\nVibratoType = 67371009\r\n"), std::string::npos);
    const char* order[] = {"[System]", "[ArdelMidi]", "[Synthesis]", "[Audio]", "[ShowCmd]",
                           "[WndRect]", "[ScoreView]", "[Recent File List]", "[AutomaticVibrato]"};
    // Each section must be found at or after the previous one, so the file keeps this order.
    size_t at = 0;
    for (const char* section : order) {
        const size_t found = text.find(section);
        ASSERT_NE(found, std::string::npos) << section;
        EXPECT_GE(found, at) << section;
        at = found;
    }
}

TEST_F(AppSettingsTest, SaveAndReloadKeepEveryValue)
{
    CAppSettings s;
    ASSERT_EQ(s.Load(), 1);
    // The values all differ from the defaults. The device name holds a comma, quotes and an equals
    // sign, and the window rectangles hold negative and large coordinates, so the test shows the
    // written form reads back unchanged.
    const tagSystemSettings sys{6, 1500, 0, 2, 1, 6};
    const tagMidiStreamSettings midi{0, 750, 12, -1, 480, 60};
    const tagSynthesisSettings synth{96000, 16, 100};
    const tagAudioSettings audio{"Speakers, \"front\" = left", 1, 1, 333};
    const tagAutoVibratoSettings vib{0, 0x20001, 0x04040003, 3};
    const tagWindowPlacements win{3, 1, 0, {-8, -8, 1928, 1048}, {10, 20, 30, 40}, {3000, 0, 3200, 300}};
    const tagScoreViewSettings view{"Blue Steel", "Night", RGB(1, 2, 3),   RGB(4, 5, 6), RGB(7, 8, 9),
                                    RGB(10, 11, 12), RGB(255, 0, 128), false, true};
    const std::vector<std::string> recent = {"/a/1.mid", "/b/2 two.mid", "/c/3.qbk", "/d/4.mid", "/e/5.mid"};
    s.SetSystemSettings(sys);
    s.SetMidiSettings(midi);
    s.SetSynthesisSettings(synth);
    s.SetAudioSettings(audio);
    s.SetAutoVibratoSettings(vib);
    s.SetWindowPlacements(win);
    s.SetScoreViewSettings(view);
    s.SetRecentFiles(recent);
    ASSERT_EQ(s.Save(), 1);

    CAppSettings r;
    // The file is loaded through an explicit path into a second object, so nothing carries over in
    // memory.
    ASSERT_EQ(r.Load(SettingsPath()), 1);
    tagSystemSettings sys2;
    r.GetSystemSettings(sys2);
    EXPECT_EQ(sys2, sys);
    tagMidiStreamSettings midi2;
    r.GetMidiSettings(midi2);
    EXPECT_EQ(midi2, midi);
    tagSynthesisSettings synth2;
    r.GetSynthesisSettings(synth2);
    EXPECT_EQ(synth2, synth);
    tagAudioSettings audio2;
    r.GetAudioSettings(audio2);
    EXPECT_EQ(audio2, audio);
    tagAutoVibratoSettings vib2;
    r.GetAutoVibratoSettings(vib2);
    EXPECT_EQ(vib2, vib);
    tagWindowPlacements win2;
    r.GetWindowPlacements(win2);
    EXPECT_EQ(win2, win);
    tagScoreViewSettings view2;
    r.GetScoreViewSettings(view2);
    EXPECT_EQ(view2, view);
    EXPECT_EQ(r.GetRecentFiles(), recent);
    // The second save of what was read writes the same bytes.
    const std::string first = ReadFile(SettingsPath());
    ASSERT_EQ(r.Save(), 1);
    EXPECT_EQ(ReadFile(SettingsPath()), first);
}

TEST_F(AppSettingsTest, GroupsAreSavedOnlyWhenReadAtThisStart)
{
    const std::string original = "[System]\r\nPreMeasure = 2\r\n[Mine]\r\nKeep = me\r\n";
    WriteFile(SettingsPath(), original);
    {
        // This object was never loaded, so SaveSettings returns false and leaves the file,
        // including its [Mine] section, exactly as written.
        CAppSettingGroups early;  // a start that ended before the settings were read
        EXPECT_FALSE(early.WasLoaded());
        EXPECT_FALSE(early.SaveSettings(nullptr));
        EXPECT_EQ(ReadFile(SettingsPath()), original);
    }
    CAppSettingGroups groups;
    // After LoadSettings the groups hold the file's values, so preMeasure reads as 2 and is kept
    // through the save.
    ASSERT_TRUE(groups.LoadSettings());
    tagSystemSettings sys;
    groups.GetSystemSettings(sys);
    EXPECT_EQ(sys.preMeasure, 2);
    sys.playWait = 700;
    groups.SetSystemSettings(sys);
    groups.SetRecentFiles({"/x.mid"});
    tagScoreViewSettings view;
    view.skin = "Blue";
    view.note = "ignored: the note skin is written back as read";
    view.bkColor = RGB(9, 9, 9);
    // SaveSettings takes the score view from its argument except for the note skin, which keeps
    // the value read at load; the file had no Note, so "Default" comes back.
    ASSERT_TRUE(groups.SaveSettings(&view));
    CAppSettings back;
    ASSERT_EQ(back.Load(), 1);
    tagSystemSettings sys2;
    back.GetSystemSettings(sys2);
    EXPECT_EQ(sys2.playWait, 700);
    EXPECT_EQ(sys2.preMeasure, 2);
    tagScoreViewSettings view2;
    back.GetScoreViewSettings(view2);
    EXPECT_EQ(view2.skin, "Blue");
    EXPECT_EQ(view2.note, "Default");
    EXPECT_EQ(view2.bkColor, RGB(9, 9, 9));
    EXPECT_EQ(back.GetRecentFiles(), std::vector<std::string>{"/x.mid"});
}

// Runs body in a child process and returns its exit status (-signal when killed).
int InChild(const std::function<int()>& body)
{
    // The child leaves through _exit with the body's result, so it runs no exit handlers and never
    // returns into the test runner.
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // For example, a child killed by SIGKILL yields -9.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// m_old is saved first so the file on disk holds m_oldText. m_new differs only by a 3000-character
// device name, and m_newText is the exact text that a finished save of m_new must leave.
class AppSettingsSaveFaults : public AppSettingsTest {
protected:
    void SetUp() override
    {
        AppSettingsTest::SetUp();
        ASSERT_EQ(m_old.Load(), 1);
        tagSystemSettings sys;
        m_old.GetSystemSettings(sys);
        // A storedPreMeasure of 7 makes the old file differ from a file of defaults.
        sys.storedPreMeasure = 7;
        m_old.SetSystemSettings(sys);
        ASSERT_EQ(m_old.Save(), 1);
        m_oldText = ReadFile(SettingsPath());
        m_new = m_old;
        tagAudioSettings audio;
        m_new.GetAudioSettings(audio);
        audio.deviceName = std::string(3000, 'n');  // a new file well past the size limit below
        m_new.SetAudioSettings(audio);
        m_newText = m_new.FormatText();
    }
    // No file but the settings file is left in its folder.
    void ExpectOnlyTheSettingsFile()
    {
        // Counts every entry in the cantorix folder; a temporary file left by a failed or killed
        // save would push the count above 1.
        int count = 0;
        for (const auto& e : fs::directory_iterator(SettingsPath().parent_path())) {
            (void)e;
            ++count;
        }
        EXPECT_EQ(count, 1);
    }

    CAppSettings m_old;
    CAppSettings m_new;
    std::string m_oldText;
    std::string m_newText;
};

TEST_F(AppSettingsSaveFaults, AFolderItCannotWriteKeepsTheOldFile)
{
    const fs::path folder = SettingsPath().parent_path();
    // Root writes anywhere: the child then saves as an unprivileged user.
    const bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    if (root && !nobody) GTEST_SKIP() << "no unprivileged user to save as";
    // Root and config get exec for group and others so the unprivileged user can reach the folder.
    // The folder loses owner write, so no new entry can be made in it, while the settings file
    // itself stays writable.
    fs::permissions(Root(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(m_config, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_exec |
                                fs::perms::others_exec | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(SettingsPath(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                        fs::perms::others_read);
    // Status 3 means setuid failed, 1 means Save returned nonzero, and 0 is the expected failure.
    const int result = InChild([&] {
        if (root && ::setuid(nobody->pw_uid) != 0) return 3;
        return m_new.Save() == 0 ? 0 : 1;
    });
    // Owner write returns to the folder so the fixture's cleanup can remove its contents.
    fs::permissions(folder, fs::perms::owner_all);
    // The test requires failure even though the settings file is writable, so a save must create a
    // new entry in the folder rather than overwrite the file in place.
    EXPECT_EQ(result, 0) << "the save must report its failure";
    EXPECT_EQ(ReadFile(SettingsPath()), m_oldText);
    ExpectOnlyTheSettingsFile();
}

TEST_F(AppSettingsSaveFaults, AFileSizeLimitKeepsTheOldFile)
{
    const int result = InChild([&] {
        // SIGXFSZ is ignored so a write past the limit fails with an error instead of killing the
        // child; the 512-byte limit lies far below a text carrying the 3000-character name.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{512, 512};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        return m_new.Save() == 0 ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "the save must report its failure";
    EXPECT_EQ(ReadFile(SettingsPath()), m_oldText);
    ExpectOnlyTheSettingsFile();
}

TEST_F(AppSettingsSaveFaults, AWriterKilledHalfWayLeavesTheOldOrTheNewFile)
{
    // Each round kills the child later, from 300 microseconds in round 0 to 5050 in round 19,
    // while the child alternates saves of the new and the old text. The file read afterwards must
    // be one of the two texts in full.
    for (int round = 0; round < 20; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) {
                m_new.Save();
                m_old.Save();
            }
        }
        ::usleep(static_cast<useconds_t>(300 + round * 250));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = ReadFile(SettingsPath());
        EXPECT_TRUE(now == m_oldText || now == m_newText) << "round " << round << ": " << now.size() << " bytes";
    }
    // The next save clears what a killed writer left behind.
    ASSERT_EQ(m_old.Save(), 1);
    ExpectOnlyTheSettingsFile();
}

}  // namespace
