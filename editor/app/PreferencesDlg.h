// The editor's preferences: the "CANTORIX MIDI" sheet (pages Resolution and Option: the MIDI-
// stream settings the encoder uses) and the "Audio" sheet (pages Synthesis Engine, Device and
// Wave File Output), each page with its controls, ranges and checks, and what OK applies to the
// settings, the playback manager and the mixer. Pages keep their values in public fields that
// the caller sets before and reads after the run; DoDataExchange-like LoadControls/SaveControls
// move them to and from the controls, so tests drive a sheet without running it. The settings,
// the manager and the mixer are borrowed. User-interface thread only; a refused value shows the
// system's "Invalid Parameter !" message and keeps the sheet open.
#pragma once

#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class CAppSettingGroups;
class CMixerWnd;
class CPlaybackManager;
class CUpDownCtrl;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace cx {
class WaveOutDevices;
}

// A page of a sheet: its values move to the controls when shown and back on OK.
class CPreferencePage : public QWidget {
    Q_OBJECT

public:
    CPreferencePage(int dialogId, const QString& caption) : m_dialogId(dialogId), m_caption(caption) {}
    int DialogId() const { return m_dialogId; }
    const QString& Caption() const { return m_caption; }
    // Controls from the values (once, before the page is first shown).
    virtual void OnInitDialog() {}
    // Values from the controls; false keeps the sheet open on this page.
    virtual bool SaveControls() { return true; }
    // The page became the current one.
    virtual void OnSetActive() {}
    bool m_modified = false;

private:
    int m_dialogId;
    QString m_caption;
};

class CPrefMidiResolutionPage : public CPreferencePage {
    Q_OBJECT

public:
    CPrefMidiResolutionPage();
    void OnInitDialog() override;
    bool SaveControls() override;
    // The resolution list: "%d" of each extract resolution, then "Free" (-1).
    static std::vector<std::pair<QString, int>> ResolutionList();
    int m_dynamics = 30;
    int m_vibratoDepth = 30;
    int m_vibratoRate = 30;
    QComboBox* m_dynamicsCombo;      // 1053
    QComboBox* m_vibratoDepthCombo;  // 1056
    QComboBox* m_vibratoRateCombo;   // 1055
};

class CPrefMidiOptionPage : public CPreferencePage {
    Q_OBJECT

public:
    CPrefMidiOptionPage();
    void OnInitDialog() override;
    bool SaveControls() override;
    int m_presend = 2000;
    int m_interval = 0;
    CUpDownCtrl* m_presendSpin;   // 1105, buddy 1004
    CUpDownCtrl* m_intervalSpin;  // 1106, buddy 1005
};

class CPrefAudioDevicePage;
class CPrefAudioMixDownPage;

class CPrefEpRSynthesisPage : public CPreferencePage {
    Q_OBJECT

public:
    CPrefEpRSynthesisPage();
    void OnInitDialog() override;
    bool SaveControls() override;
    void OnSetActive() override;
    // The rate combo follows the Device page's output mode.
    void UpdateRateEnable();
    void OnRateSelected(int index);
    uint32_t m_sampleRate = 44100;
    int m_engineVersion = 101;
    CPrefAudioDevicePage* m_devicePage = nullptr;
    CPrefAudioMixDownPage* m_mixDownPage = nullptr;
    QComboBox* m_rateCombo;       // 1061
    QRadioButton* m_version11;    // 1170 "1.1"
    QRadioButton* m_version10;    // 1171 "1.0"
};

class CPrefAudioDevicePage : public CPreferencePage {
    Q_OBJECT

public:
    explicit CPrefAudioDevicePage(const cx::WaveOutDevices& devices);
    void OnInitDialog() override;
    bool SaveControls() override;
    void OnSetActive() override;
    // The output mode the radios show now.
    int CheckedOutputMode() const;
    int m_outputMode = 0;
    std::string m_deviceName;
    int m_channels = 2;
    int m_latency = 100;
    uint32_t m_sampleRate = 44100;
    int m_sampleBit = 16;
    CPrefEpRSynthesisPage* m_synthesisPage = nullptr;
    QRadioButton* m_rewireMaster;  // 1134
    QRadioButton* m_rewireAll;     // 1135
    QRadioButton* m_audioDevice;   // 1136
    QComboBox* m_deviceCombo;      // 1087
    QComboBox* m_channelCombo;     // 1090
    QLineEdit* m_latencyEdit;      // 1142
    QLabel* m_rateLabel;           // 1058
    QLabel* m_bitLabel;            // 1059

private:
    const cx::WaveOutDevices& m_devices;
};

class CPrefAudioMixDownPage : public CPreferencePage {
    Q_OBJECT

public:
    CPrefAudioMixDownPage();
    void OnInitDialog() override;
    bool SaveControls() override;
    void OnSetActive() override;
    int m_exportSource = 0;  // 1 current track, 0 master track
    int m_channels = 2;
    uint32_t m_sampleRate = 44100;
    int m_sampleBit = 16;
    QRadioButton* m_currentTrack;  // 1134
    QRadioButton* m_masterTrack;   // 1135
    QComboBox* m_channelCombo;     // 1090
    QLabel* m_rateLabel;           // 1058
    QLabel* m_bitLabel;            // 1059
};

class CPreferenceSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int kApplyButtonId = 12321;

    CPreferenceSheet(const QString& caption, QWidget* parent, int startPage);
    void AddPage(CPreferencePage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPreferencePage* GetPage(int index) const;
    CPreferencePage* GetActivePage() const;
    void SetActivePage(int index);
    // Initialises every page (as showing the sheet does).
    void InitPages();
    // OK: every page saves; false (the sheet stays open on the refusing page) when one refuses.
    bool OnOK();
    QTabWidget* Tabs() const { return m_tabs; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    QTabWidget* m_tabs;
    std::vector<CPreferencePage*> m_pages;
    int m_startPage;
    bool m_initialised = false;
};

// The application's preference commands: the sheet on copies of the setting groups, and on OK
// the values stored and applied. Page masks: MIDI 1 Resolution, 2 Option; audio 1 Synthesis
// Engine, 2 Device, 4 Wave File Output. TRUE when OK was pressed. The run hook lets a caller (a
// test) act on the sheet instead of running it modally; it answers whether OK was pressed.
class CPreferenceCommands {
public:
    using RunHook = bool (*)(CPreferenceSheet& sheet, void* context);

    CPreferenceCommands(CAppSettingGroups& settings, CPlaybackManager* manager, const cx::WaveOutDevices& devices);
    void SetMixer(CMixerWnd* mixer) { m_mixer = mixer; }
    void SetRunHook(RunHook hook, void* context)
    {
        m_hook = hook;
        m_hookContext = context;
    }
    int ShowMidiPreferences(int mask, int activePage, QWidget* parent = nullptr);
    int ShowAudioPreferences(int mask, int activePage, QWidget* parent = nullptr);
    // Messages shown by the last run (the restart notice).
    int GetRestartNotices() const { return m_restartNotices; }
    // Called when the rendered waves went out of date (the score window's synthesis state).
    void (*m_onWavesInvalidated)(void* context) = nullptr;
    void* m_onWavesContext = nullptr;

private:
    bool Run(CPreferenceSheet& sheet);

    CAppSettingGroups& m_settings;
    CPlaybackManager* m_manager;
    const cx::WaveOutDevices& m_devices;
    CMixerWnd* m_mixer = nullptr;
    RunHook m_hook = nullptr;
    void* m_hookContext = nullptr;
    int m_restartNotices = 0;
};
