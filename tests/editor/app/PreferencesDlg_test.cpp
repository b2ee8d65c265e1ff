// The preference sheets, headless: each page's ranges and corrections, the rate combo following
// the output mode, the engine version's restart notice, the refused pre-send time, the device
// list (none, a stored name missing), and the values round trip through the settings file and
// reach the playback manager and the mixer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <memory>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/PlaybackStartup.h"
#include "editor/app/PreferencesDlg.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/UpDownCtrl.h"
#include "platform/CaptureWaveOut.h"
#include "platform/NullWaveOut.h"
#include "platform/WaveOutDevices.h"

namespace {

class PreferencesTest : public cxtest::ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Devices are added in this order, so the device combo lists "Capture" at index 0 and the
        // null device at index 1; the tests rely on that order through Names()[1].
        m_devices.Add(std::make_shared<cx::CaptureWaveOut>("Capture"));
        m_devices.Add(std::make_shared<cx::NullWaveOut>());
        m_path = Root() / "cantorix.ini";
        ASSERT_TRUE(m_settings.LoadSettings(m_path));
        // The manager is created before the commands, which keep its raw pointer. The members are
        // declared in the same order, so commands is destroyed first and never outlives the
        // manager.
        manager = std::make_unique<CPlaybackManager>(m_devices);
        manager->ResetDefaults();
        commands = std::make_unique<CPreferenceCommands>(m_settings, manager.get(), m_devices);
        // The hook gets the address of m_act as its context and casts it back to call it. Because
        // the address is fixed, each later OnRun that reassigns m_act changes what every following
        // Show call runs.
        commands->SetRunHook(
            [](CPreferenceSheet& sheet, void* context) {
                // The lambda captures nothing, so it can be passed where a plain function and a
                // void pointer are expected.
                return (*static_cast<std::function<bool(CPreferenceSheet&)>*>(context))(sheet);
            },
            &m_act);
    }
    // The sheet's run: the test acts on it, then OK is pressed (false when a page refuses).
    void OnRun(std::function<void(CPreferenceSheet&)> act, bool pressOk = true)
    {
        // act is copied into the closure so it outlives this call. With pressOk false, OnOK is
        // never called and the run returns false, which the Show calls report as 0 (see the
        // cancelled runs further down).
        m_act = [act, pressOk](CPreferenceSheet& sheet) {
            act(sheet);
            return pressOk && sheet.OnOK();
        };
    }
    // Returns the first page whose dynamic type is Page, or nullptr when the sheet has none. Tests
    // that dereference the result without a check assume the page exists.
    template <class Page>
    static Page* PageOf(CPreferenceSheet& sheet)
    {
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            if (auto* page = dynamic_cast<Page*>(sheet.GetPage(i))) return page;
        }
        return nullptr;
    }

    cx::WaveOutDevices m_devices;
    std::filesystem::path m_path;
    CAppSettingGroups m_settings;
    std::unique_ptr<CPlaybackManager> manager;
    std::unique_ptr<CPreferenceCommands> commands;
    std::function<bool(CPreferenceSheet&)> m_act;
};

TEST_F(PreferencesTest, LatencyIsClampedAndDeviceValuesReachTheManagerAndTheFile)
{
    // Each case pairs typed latency text with the value kept after OK: 50 is raised to 100, 800 is
    // lowered to 500, and 250 passes unchanged.
    const struct {
        const char* typed;
        int kept;
    } cases[] = {{"50", 100}, {"800", 500}, {"250", 250}};
    for (const auto& c : cases) {
        // Every pass replaces the run, so the device, channel and rewire choices made in the last
        // pass (latency 250) are the ones checked after the loop.
        OnRun([&](CPreferenceSheet& sheet) {
            auto* device = PageOf<CPrefAudioDevicePage>(sheet);
            ASSERT_NE(device, nullptr);
            EXPECT_EQ(sheet.GetActivePage(), device);
            device->m_latencyEdit->setText(c.typed);
            device->m_rewireAll->setChecked(true);
            device->m_deviceCombo->setCurrentIndex(1);
            device->m_channelCombo->setCurrentIndex(0);
        });
        ASSERT_EQ(commands->ShowAudioPreferences(7, 2), 1);
        tagAudioSettings audio;
        m_settings.GetAudioSettings(audio);
        EXPECT_EQ(audio.latency, c.kept) << c.typed;
    }
    tagAudioSettings audio;
    m_settings.GetAudioSettings(audio);
    EXPECT_EQ(audio.deviceName, m_devices.Names()[1]);
    // Channel combo index 0 is stored as audioChannels 1.
    EXPECT_EQ(audio.audioChannels, 1);
    EXPECT_EQ(manager->GetOutputMode(), 2);
    EXPECT_EQ(manager->GetAudioDeviceName(), m_devices.Names()[1]);

    // SaveSettings with nullptr writes to the file given to LoadSettings. A separate CAppSettings
    // then reads it back, and Load returning 1 means success. That proves the values reached the
    // file and not just the in-memory groups.
    ASSERT_TRUE(m_settings.SaveSettings(nullptr));
    CAppSettings reread;
    ASSERT_EQ(reread.Load(m_path), 1);
    tagAudioSettings stored;
    reread.GetAudioSettings(stored);
    EXPECT_EQ(stored.latency, 250);
    EXPECT_EQ(stored.deviceName, m_devices.Names()[1]);
    EXPECT_EQ(stored.audioChannels, 1);
    tagSystemSettings system;
    reread.GetSystemSettings(system);
    EXPECT_EQ(system.outputMode, 2);
}

TEST_F(PreferencesTest, SynthesisPageRateAndVersion)
{
    tagSynthesisSettings synthesis;
    m_settings.GetSynthesisSettings(synthesis);
    // 22050 is not one of the combo's three rates, so the page is expected to fall back to 44100
    // when it opens.
    synthesis.sampleRate = 22050;
    m_settings.SetSynthesisSettings(synthesis);
    auto* invalidated = new int(0);
    std::unique_ptr<int> owner(invalidated);
    // A synthesized track is added so the test can see the rate change clear its rendering.
    manager->AddTrackWave(new CTrackWave);
    manager->GetTrackWave(0)->SetSynthesized();

    OnRun([&](CPreferenceSheet& sheet) {
        auto* engine = PageOf<CPrefEpRSynthesisPage>(sheet);
        auto* device = PageOf<CPrefAudioDevicePage>(sheet);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->m_rateCombo->currentText(), "44100") << "22050 is not a rate";
        EXPECT_EQ(engine->m_rateCombo->count(), 3);
        EXPECT_TRUE(engine->m_rateCombo->isEnabled());
        EXPECT_TRUE(engine->m_version11->isChecked());
        // The output-mode radio buttons on the device page enable or disable the engine page's
        // rate combo. Choosing the ReWire master disables it, and choosing the audio device
        // enables it again.
        device->m_rewireMaster->click();
        EXPECT_FALSE(engine->m_rateCombo->isEnabled()) << "the ReWire host decides the rate";
        device->m_audioDevice->click();
        EXPECT_TRUE(engine->m_rateCombo->isEnabled());
        engine->m_rateCombo->setCurrentIndex(1);
        // OnRateSelected is also called directly. It pushes 48000 into the device page's
        // m_sampleRate, and the device page's label shows that rate once page 1 becomes active.
        engine->OnRateSelected(1);
        EXPECT_EQ(device->m_sampleRate, 48000u);
        sheet.SetActivePage(1);
        EXPECT_EQ(device->m_rateLabel->text(), "48000 Hz");
        // Switching to version 1.0 is stored as engineVersion 100 and produces exactly one restart
        // notice box.
        engine->m_version10->setChecked(true);
    });
    ASSERT_EQ(commands->ShowAudioPreferences(7, 1), 1);
    m_settings.GetSynthesisSettings(synthesis);
    EXPECT_EQ(synthesis.sampleRate, 48000);
    EXPECT_EQ(synthesis.engineVersion, 100);
    EXPECT_EQ(commands->GetRestartNotices(), 1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Restart CANTORIX to make your change of the Synthesis Engine version effective.");
    EXPECT_EQ(manager->IsTrackSynthesized(0), 0) << "a new rate: the renderings are out of date";

    // Unchanged: no notice again. Cancel changes nothing.
    OnRun([](CPreferenceSheet&) {});
    // A run that changes nothing adds no second notice.
    ASSERT_EQ(commands->ShowAudioPreferences(1, 1), 1);
    EXPECT_EQ(m_boxes.size(), 1u);
    OnRun([](CPreferenceSheet& sheet) { PageOf<CPrefEpRSynthesisPage>(sheet)->m_version11->setChecked(true); },
          false);
    // With version 1.1 checked but OK not pressed, Show returns 0 and engineVersion stays 100.
    EXPECT_EQ(commands->ShowAudioPreferences(1, 1), 0);
    m_settings.GetSynthesisSettings(synthesis);
    EXPECT_EQ(synthesis.engineVersion, 100);
}

TEST_F(PreferencesTest, MidiPagesResolutionListAndRefusedPresend)
{
    tagMidiStreamSettings midi;
    m_settings.GetMidiSettings(midi);
    // -1 is the "Free" entry, the last in the list, so the dynamics combo should show "Free".
    midi.dynamicsReso = -1;
    midi.vibratoDepthReso = 7;  // not in the list: the first entry
    m_settings.SetMidiSettings(midi);
    const auto list = CPrefMidiResolutionPage::ResolutionList();
    // The list has twelve entries, from "1" up to "Free" (-1), with 480 at index 10.
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().first, "1");
    EXPECT_EQ(list[10].second, 480);
    EXPECT_EQ(list.back(), std::make_pair(QString("Free"), -1));

    OnRun([&](CPreferenceSheet& sheet) {
        auto* resolution = PageOf<CPrefMidiResolutionPage>(sheet);
        auto* option = PageOf<CPrefMidiOptionPage>(sheet);
        EXPECT_EQ(sheet.GetActivePage(), option);
        EXPECT_EQ(resolution->m_dynamicsCombo->currentText(), "Free");
        EXPECT_EQ(resolution->m_vibratoDepthCombo->currentText(), "1");
        EXPECT_EQ(resolution->m_vibratoRateCombo->currentText(), "30");
        EXPECT_EQ(option->m_presendSpin->GetPos32(), 2000);
        // Each refused text comes from every case below: empty, under 500, over 5000 and not a
        // number. OnOK is pressed from page 0, fails, returns the sheet to the option page and
        // adds one message box, so four boxes in all.
        for (const char* refused : {"", "499", "5001", "x"}) {
            option->m_presendSpin->Buddy()->setText(refused);
            sheet.SetActivePage(0);
            EXPECT_FALSE(sheet.OnOK()) << refused;
            EXPECT_EQ(sheet.GetActivePage(), option) << "the sheet stays on the refusing page";
        }
        EXPECT_EQ(m_boxes.size(), 4u);
        EXPECT_EQ(m_boxes.back(), "Invalid Parameter !\n\nmin : 500, max : 5000");
        // A valid 1500 is typed last so the final OnOK succeeds and the later values are stored.
        option->m_presendSpin->Buddy()->setText("1500");
        option->m_intervalSpin->SetPos32(12);
        resolution->m_vibratoRateCombo->setCurrentIndex(resolution->m_vibratoRateCombo->findText("120"));
    });
    // The MIDI change also clears the synthesized state of the existing track, as the last check
    // shows.
    manager->AddTrackWave(new CTrackWave);
    manager->GetTrackWave(0)->SetSynthesized();
    ASSERT_EQ(commands->ShowMidiPreferences(-1, 2), 1);
    m_settings.GetMidiSettings(midi);
    EXPECT_EQ(midi.presend, 1500);
    EXPECT_EQ(midi.interval, 12);
    EXPECT_EQ(midi.vibratoRateReso, 120);
    EXPECT_EQ(midi.dynamicsReso, -1);
    EXPECT_EQ(manager->IsTrackSynthesized(0), 0);
}

TEST_F(PreferencesTest, DeviceListWithoutTheStoredNameOrWithoutAnyDevice)
{
    tagAudioSettings audio;
    m_settings.GetAudioSettings(audio);
    // "Gone" is not in the device list. The combo falls back to index 0 and the page marks itself
    // modified, so OK stores "Capture".
    audio.deviceName = "Gone";
    m_settings.SetAudioSettings(audio);
    OnRun([&](CPreferenceSheet& sheet) {
        auto* device = PageOf<CPrefAudioDevicePage>(sheet);
        EXPECT_EQ(device->m_deviceCombo->currentIndex(), 0);
        EXPECT_TRUE(device->m_modified);
    });
    ASSERT_EQ(commands->ShowAudioPreferences(2, 2), 1);
    m_settings.GetAudioSettings(audio);
    EXPECT_EQ(audio.deviceName, "Capture");

    cx::WaveOutDevices none;
    // With an empty device list the combo is disabled, and OK leaves the stored name "Kept"
    // untouched. The hook here ignores its null context.
    CPreferenceCommands bare(m_settings, manager.get(), none);
    bare.SetRunHook(
        [](CPreferenceSheet& sheet, void*) {
            auto* device = PageOf<CPrefAudioDevicePage>(sheet);
            EXPECT_FALSE(device->m_deviceCombo->isEnabled());
            return sheet.OnOK();
        },
        nullptr);
    audio.deviceName = "Kept";
    m_settings.SetAudioSettings(audio);
    ASSERT_EQ(bare.ShowAudioPreferences(2, 2), 1);
    m_settings.GetAudioSettings(audio);
    EXPECT_EQ(audio.deviceName, "Kept");

    // Wave File Output: the export source and the wave channels.
    OnRun([&](CPreferenceSheet& sheet) {
        // Wave page defaults: the master track as source, 44100 Hz and 16 bit. Picking the current
        // track stores exportSource 1, and channel index 0 stores waveChannels 1.
        auto* wave = PageOf<CPrefAudioMixDownPage>(sheet);
        EXPECT_TRUE(wave->m_masterTrack->isChecked());
        EXPECT_EQ(wave->m_rateLabel->text(), "44100 Hz");
        EXPECT_EQ(wave->m_bitLabel->text(), "16 bit");
        wave->m_currentTrack->setChecked(true);
        wave->m_channelCombo->setCurrentIndex(0);
    });
    // The mixer is built from the manager and attached before this run, so the wave settings also
    // go through it.
    CMixerWnd mixer;
    mixer.BuildChannels(manager.get());
    commands->SetMixer(&mixer);
    ASSERT_EQ(commands->ShowAudioPreferences(4, 4), 1);
    tagSystemSettings system;
    m_settings.GetSystemSettings(system);
    m_settings.GetAudioSettings(audio);
    EXPECT_EQ(system.exportSource, 1);
    EXPECT_EQ(audio.waveChannels, 1);
}

TEST_F(PreferencesTest, TheAudioDeviceCheckAsksForADeviceWhenTheStoredOneIsMissing)
{
    cx::WaveOutDevices none;
    // With no devices at all the check returns 0 after one "No Audio Output Device !" box, and no
    // sheet is run.
    EXPECT_EQ(CheckAudioDevice(m_settings, none, commands.get()), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"No Audio Output Device !"});

    tagAudioSettings audio;
    m_settings.GetAudioSettings(audio);
    audio.deviceName = "Capture";
    m_settings.SetAudioSettings(audio);
    // A stored name that is present returns 1 with no box.
    EXPECT_EQ(CheckAudioDevice(m_settings, m_devices, commands.get()), 1);
    EXPECT_EQ(m_boxes.size(), 1u);

    audio.deviceName = "Unplugged";
    m_settings.SetAudioSettings(audio);
    int pages = 0;
    // When the stored name is missing, a box is shown and then a sheet with only the device page.
    // Choosing index 1 stores that device and returns 1, while cancelling that sheet returns 0.
    OnRun([&](CPreferenceSheet& sheet) {
        pages = sheet.GetPageCount();
        PageOf<CPrefAudioDevicePage>(sheet)->m_deviceCombo->setCurrentIndex(1);
    });
    EXPECT_EQ(CheckAudioDevice(m_settings, m_devices, commands.get()), 1);
    EXPECT_EQ(m_boxes.back(), "No Audio Output Device Specified !");
    EXPECT_EQ(pages, 1) << "only the Device page";
    m_settings.GetAudioSettings(audio);
    EXPECT_EQ(audio.deviceName, m_devices.Names()[1]);
    OnRun([](CPreferenceSheet&) {}, false);
    audio.deviceName = "Unplugged";
    m_settings.SetAudioSettings(audio);
    EXPECT_EQ(CheckAudioDevice(m_settings, m_devices, commands.get()), 0) << "cancelled";
}

}  // namespace
