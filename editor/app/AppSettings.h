// The editor's settings file "cantorix.ini" in the user's config folder: CAppSettings reads every
// key of it, checks each value against its range and keeps the default for anything missing,
// malformed or out of range; it writes the whole file back in one replacement (a temporary file
// renamed over the old one), so a failed or interrupted save leaves the old file whole. Sections
// and keys it does not know are not kept. The setting groups that the application holds are
// plain records copied in and out of it. One thread at a time; nothing throws: failures are 0
// results.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/Colorref.h"
#include "editor/score/ScoreHost.h"

class CxTypedFile;

// A window placement: left, top, right, bottom.
struct tagWndRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const tagWndRect&) const = default;
};

// [System]
struct tagSystemSettings {
    int32_t preMeasure = 4;  // the current pre-measure
    int32_t playWait = 1000;
    int32_t chasePlay = 1;
    int32_t outputMode = 0;  // "AudioDeveiceType": 0 wave device, 1 ReWire master, 2 ReWire all tracks
    int32_t exportSource = 0;
    int32_t storedPreMeasure = 4;
    bool operator==(const tagSystemSettings&) const = default;
};

// [ArdelMidi]; the first value is the save's format selector, which the application keeps 0.
struct tagMidiStreamSettings {
    int32_t format = 0;
    int32_t presend = 2000;
    int32_t interval = 0;
    int32_t dynamicsReso = 30;
    int32_t vibratoDepthReso = 30;
    int32_t vibratoRateReso = 30;
    bool operator==(const tagMidiStreamSettings&) const = default;
};

// [Synthesis]
struct tagSynthesisSettings {
    int32_t sampleRate = 44100;
    int16_t sampleBit = 16;
    int16_t engineVersion = 101;  // 100 "ZGN.dll", otherwise "ZGN1_1.dll"
    bool operator==(const tagSynthesisSettings&) const = default;
};

// [Audio]
struct tagAudioSettings {
    std::string deviceName;
    int16_t audioChannels = 2;
    int16_t waveChannels = 2;
    int32_t latency = 100;
    bool operator==(const tagAudioSettings&) const = default;
};

// [AutomaticVibrato]
struct tagAutoVibratoSettings {
    int32_t on = 1;
    int32_t length = 0x30002;       // denominator x 65536 + numerator
    int32_t type = 0x04040001;      // the vibrato icon's id
    int32_t noteLength = 1;
    bool operator==(const tagAutoVibratoSettings&) const = default;
};

// Show commands and rectangles of the three top windows.
struct tagWindowPlacements {
    int32_t mainShow = 5;
    int32_t mixerShow = 0;
    int32_t paletteShow = 0;
    tagWndRect mainRect;
    tagWndRect mixerRect;
    tagWndRect paletteRect;
    bool operator==(const tagWindowPlacements&) const = default;
};

// The score view values 1-7 of the skin manager: five colours and two flags.
struct tagScoreViewSettings {
    std::string skin = "Default";
    std::string note = "Default";
    COLORREF bkColor = RGB(240, 235, 214);
    COLORREF horzGridColor = RGB(210, 205, 172);
    COLORREF measureGridColor = RGB(161, 157, 136);
    COLORREF beatGridColor = RGB(209, 204, 172);
    COLORREF vertGridColor = RGB(209, 204, 172);
    bool stripeHorzGrid = true;
    bool showVertGrid = false;
    bool operator==(const tagScoreViewSettings&) const = default;
};

class CAppSettings : public IEditorSettings {
public:
    static constexpr const char* kFileName = "cantorix.ini";
    static constexpr int kMaxRecentFiles = 5;

    CAppSettings() = default;
    virtual ~CAppSettings() = default;

    // $XDG_CONFIG_HOME/cantorix/cantorix.ini (else ~/.config/cantorix/); empty when the folder
    // cannot be had.
    static std::filesystem::path DefaultPath();

    // Reads the file at the path (DefaultPath() when empty); a missing or unreadable file gives
    // all defaults. 0 only when no path can be had (the defaults then stay).
    int Load(const std::filesystem::path& path = {});
    // Why the file that is there gave no settings at the last Load ("cannot be read (...)", "is
    // damaged: ..."); empty when it was read or is missing.
    const std::string& LoadProblem() const { return m_loadProblem; }
    // Reads settings text held in memory (the path is left alone).
    void LoadText(const std::string& text);
    // Writes every section to the path last loaded (or set); 0 when it could not be written,
    // the old file then being left exactly as it was.
    int Save() const;
    // The file's text as Save writes it.
    std::string FormatText() const;

    const std::filesystem::path& GetPath() const { return m_path; }
    void SetPath(const std::filesystem::path& path) { m_path = path; }

    // Copies between the settings and the application's groups.
    void GetSystemSettings(tagSystemSettings& out) const { out = m_system; }
    void SetSystemSettings(const tagSystemSettings& in) { m_system = in; }
    void GetMidiSettings(tagMidiStreamSettings& out) const { out = m_midi; }
    void SetMidiSettings(const tagMidiStreamSettings& in) { m_midi = in; }
    void GetSynthesisSettings(tagSynthesisSettings& out) const { out = m_synthesis; }
    void SetSynthesisSettings(const tagSynthesisSettings& in) { m_synthesis = in; }
    void GetAudioSettings(tagAudioSettings& out) const { out = m_audio; }
    void SetAudioSettings(const tagAudioSettings& in) { m_audio = in; }
    void GetAutoVibratoSettings(tagAutoVibratoSettings& out) const { out = m_autoVibrato; }
    void SetAutoVibratoSettings(const tagAutoVibratoSettings& in) { m_autoVibrato = in; }
    void GetWindowPlacements(tagWindowPlacements& out) const { out = m_windows; }
    void SetWindowPlacements(const tagWindowPlacements& in) { m_windows = in; }
    void GetScoreViewSettings(tagScoreViewSettings& out) const { out = m_scoreView; }
    void SetScoreViewSettings(const tagScoreViewSettings& in) { m_scoreView = in; }
    // The recent-file list, newest first, at most five paths.
    const std::vector<std::string>& GetRecentFiles() const { return m_recentFiles; }
    void SetRecentFiles(const std::vector<std::string>& paths);

    // IEditorSettings: the values the score window and its panes read.
    int GetPreMeasure() const override { return m_system.preMeasure; }
    int GetEngineVersion() const override { return m_synthesis.engineVersion; }
    EditorAutoVibrato GetAutoVibrato() const override
    {
        return {m_autoVibrato.on, m_autoVibrato.length, m_autoVibrato.type, m_autoVibrato.noteLength};
    }
    void SetAutoVibrato(const EditorAutoVibrato& values) override
    {
        m_autoVibrato = {values.on, values.length, values.type, values.noteLength};
    }
    bool GetShowVertGrid() const override { return m_scoreView.showVertGrid; }

private:
    void ReadSections(const CxTypedFile& file);

    std::filesystem::path m_path;
    std::string m_loadProblem;
    tagSystemSettings m_system;
    tagAutoVibratoSettings m_autoVibrato;
    tagMidiStreamSettings m_midi;
    tagSynthesisSettings m_synthesis;
    tagAudioSettings m_audio;
    tagWindowPlacements m_windows;
    tagScoreViewSettings m_scoreView;
    std::vector<std::string> m_recentFiles;
};
