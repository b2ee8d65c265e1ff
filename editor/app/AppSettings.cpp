/*
 * Reads and writes the editor's INI-style settings through CxTypedFile. Load picks the path, notes
 * why an existing file gave nothing, and passes the parsed file to ReadSections. ReadSections
 * resets every group to its defaults and then takes each key through a Reader, which checks the
 * value and falls back to the default when it cannot accept it. FormatText writes every group into
 * a new CxTypedFile, and Save puts that text in place with cx::ReplaceFile. LoadText uses the same
 * ReadSections for text held in memory.
 */
#include "editor/app/AppSettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>

#include "platform/ReplaceFile.h"
#include "platform/UserFolders.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Section names shared by ReadSections, the known-section check in Load and FormatText, so the
// three stay in step.
constexpr const char* kSystem = "System";
constexpr const char* kArdelMidi = "ArdelMidi";
constexpr const char* kSynthesis = "Synthesis";
constexpr const char* kAudio = "Audio";
constexpr const char* kShowCmd = "ShowCmd";
constexpr const char* kWndRect = "WndRect";
constexpr const char* kScoreView = "ScoreView";
constexpr const char* kRecentFileList = "Recent File List";
constexpr const char* kAutomaticVibrato = "AutomaticVibrato";

// A whole decimal number that fits 32 bits; nothing for absent, empty or malformed text.
std::optional<int32_t> ParseInt(const std::string& text)
{
    // strtoll skips leading blanks but end must reach the terminator, so " 5" gives 5 while "5 "
    // and "12x" give nothing; "3000000000" fails the 32-bit check.
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<int32_t>(v);
}

// Reads the keys of one section. Each helper returns the given fallback for anything it cannot
// accept, so ReadSections never receives a rejected value. It holds a reference to the file, so
// the file must outlive it.
class Reader {
public:
    Reader(const CxTypedFile& file, const char* section) : m_file(file), m_section(section) {}

    std::string Text(const char* key) const { return m_file.ReadAt(m_section, key, nullptr); }
    std::optional<int32_t> Int(const char* key) const { return ParseInt(Text(key)); }

    // The value when it lies in min..max, else the fallback.
    int32_t InRange(const char* key, int32_t min, int32_t max, int32_t fallback) const
    {
        const auto v = Int(key);
        // For PlayWait with range 200..2000, "150" and "abc" both give the fallback 1000.
        return v && *v >= min && *v <= max ? *v : fallback;
    }
    int32_t OneOf(const char* key, std::initializer_list<int32_t> allowed, int32_t fallback) const
    {
        const auto v = Int(key);
        // Only listed values pass: a SampleRate of "22050" gives 44100.
        return v && std::find(allowed.begin(), allowed.end(), *v) != allowed.end() ? *v : fallback;
    }
    int32_t Any(const char* key, int32_t fallback) const { return Int(key).value_or(fallback); }
    // Any number; nonzero reads as 1.
    int32_t Flag(const char* key, int32_t fallback) const
    {
        const auto v = Int(key);
        // Absent or malformed text gives the fallback, not 0.
        return v ? (*v != 0 ? 1 : 0) : fallback;
    }
    // Absent or empty text keeps the fallback.
    std::string NonEmpty(const char* key, const std::string& fallback) const
    {
        std::string t = Text(key);
        return t.empty() ? fallback : t;
    }
    // Exactly "TRUE" or "FALSE".
    bool Bool(const char* key, bool fallback) const
    {
        const std::string t = Text(key);
        return t == "TRUE" ? true : t == "FALSE" ? false : fallback;
    }
    // "r,g,b": two commas and a non-empty third part; each part modulo 256.
    COLORREF Colour(const char* key, COLORREF fallback) const
    {
        const std::string t = Text(key);
        const size_t c1 = t.find(',');
        const size_t c2 = c1 == std::string::npos ? c1 : t.find(',', c1 + 1);
        // c2 stays npos when either comma is missing, and c2 + 1 >= size catches a trailing comma,
        // so "10,20" and "10,20," both give the fallback.
        if (c2 == std::string::npos || c2 + 1 >= t.size()) return fallback;
        // The parts are trimmed because ParseInt rejects trailing blanks: "10, 20 ,30" reads as
        // 10, 20, 30.
        const auto r = ParseInt(Trim(t.substr(0, c1)));
        const auto g = ParseInt(Trim(t.substr(c1 + 1, c2 - c1 - 1)));
        const auto b = ParseInt(Trim(t.substr(c2 + 1)));
        if (!r || !g || !b) return fallback;
        return RGB(*r, *g, *b);
    }
    // "l,t,r,b": values up to the first missing (or malformed) part, the rest 0.
    tagWndRect Rect(const char* key) const
    {
        const std::string t = Text(key);
        int32_t parts[4] = {0, 0, 0, 0};
        size_t from = 0;
        // Each part runs to the next comma or to the end. "10,20" gives 10,20,0,0, and
        // "10,x,30,40" gives 10,0,0,0 because reading stops at the first bad part. Empty text
        // skips the loop and gives all zeros.
        for (int i = 0; i < 4 && from <= t.size() && !t.empty(); ++i) {
            const size_t comma = t.find(',', from);
            const auto v = ParseInt(Trim(t.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
            if (!v) break;
            parts[i] = *v;
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        return {parts[0], parts[1], parts[2], parts[3]};
    }

private:
    static std::string Trim(const std::string& s)
    {
        // Only spaces and tabs are trimmed; text made only of blanks becomes empty, which ParseInt
        // rejects.
        const size_t a = s.find_first_not_of(" \t");
        if (a == std::string::npos) return {};
        return s.substr(a, s.find_last_not_of(" \t") - a + 1);
    }

    const CxTypedFile& m_file;
    std::string m_section;
};

std::string Dec(long v) { return std::to_string(v); }

std::string RectText(const tagWndRect& r)
{
    return Dec(r.left) + "," + Dec(r.top) + "," + Dec(r.right) + "," + Dec(r.bottom);
}

std::string ColourText(COLORREF c)
{
    return Dec(GetRValue(c)) + "," + Dec(GetGValue(c)) + "," + Dec(GetBValue(c));
}

const char* BoolText(bool b) { return b ? "TRUE" : "FALSE"; }

}  // namespace

std::filesystem::path CAppSettings::DefaultPath()
{
    // An empty folder gives an empty path rather than the bare file name, which would be relative
    // to the working folder.
    const std::filesystem::path folder = cx::UserConfigFolder();
    return folder.empty() ? folder : folder / kFileName;
}

int CAppSettings::Load(const std::filesystem::path& path)
{
    m_path = path.empty() ? DefaultPath() : path;
    m_loadProblem.clear();
    // With no path, the groups are left as they were and 0 is returned.
    if (m_path.empty()) return 0;
    CxTypedFile file;
    std::error_code ec;
    // Checked separately so that a missing file, which the load cannot read either, is told apart
    // from an unreadable one and gives no problem text.
    const bool exists = std::filesystem::exists(m_path, ec);
    std::string problem;
    if (!file.Load(m_path.string(), 0)) {
        file.RemoveAll();  // unreadable: all defaults
        std::string why = "it cannot be read";
        // The reason is sought in order: a folder, then the error from trying to open the file,
        // else the general wording; the descriptor is closed at once because it serves only as a
        // probe.
        if (std::filesystem::is_directory(m_path, ec)) {
            why = "it is a folder";
        } else if (const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
            why = std::strerror(errno);
        } else {
            ::close(fd);
        }
        if (exists) problem = "cannot be read (" + why + ")";
    } else if (exists && std::filesystem::file_size(m_path, ec) > 0) {
        bool known = false;
        for (const char* section : {kSystem, kArdelMidi, kSynthesis, kAudio, kShowCmd, kWndRect, kScoreView,
                                    kRecentFileList, kAutomaticVibrato}) {
            known = known || file.GetEntryMap(section) != nullptr;
        }
        if (!known) problem = "is damaged: it holds none of the editor's settings";
    }
    // ReadSections clears m_loadProblem along with everything else, so the problem is stored only
    // after it runs.
    ReadSections(file);
    m_loadProblem = problem;
    return 1;
}

void CAppSettings::LoadText(const std::string& text)
{
    CxTypedFile file;
    // The parse result is not checked; whatever the parser yields, even nothing, is read, so
    // missing keys get their defaults.
    file.Load(text.data(), text.size(), 0);
    ReadSections(file);
}

void CAppSettings::ReadSections(const CxTypedFile& file)
{
    // The path is saved around the reset because assigning a fresh object clears every member,
    // including the path and the load problem.
    const std::filesystem::path path = m_path;
    *this = CAppSettings{};  // every key starts from its default
    m_path = path;
    const Reader system(file, kSystem);
    m_system.preMeasure = system.InRange("PreMeasure", 1, 8, 4);
    // Both start equal to the file's value; FormatText writes storedPreMeasure, so a change made
    // only to preMeasure is not saved.
    m_system.storedPreMeasure = m_system.preMeasure;
    m_system.playWait = system.InRange("PlayWait", 200, 2000, 1000);
    m_system.chasePlay = system.Flag("ChasePlay", 1);
    m_system.outputMode = system.InRange("AudioDeveiceType", 0, 2, 0);
    m_system.exportSource = system.InRange("ExportSource", 0, 1, 0);

    // The stream encoder's own reader, so that both read the section alike.
    const tagArdelMidiSettings midi = CxArdelMidiFile::ReadSettings(file);
    m_midi.presend = static_cast<int32_t>(midi.presendTime);
    m_midi.interval = static_cast<int32_t>(midi.eventInterval);
    m_midi.dynamicsReso = midi.dynamicsResolution;
    m_midi.vibratoDepthReso = midi.vibratoDepthResolution;
    m_midi.vibratoRateReso = midi.vibratoRateResolution;

    const Reader synthesis(file, kSynthesis);
    m_synthesis.sampleRate = synthesis.OneOf("SampleRate", {44100, 48000, 96000}, 44100);
    // With 16 as the only allowed value, SampleBit is always 16 after reading.
    m_synthesis.sampleBit = static_cast<int16_t>(synthesis.OneOf("SampleBit", {16}, 16));
    m_synthesis.engineVersion = static_cast<int16_t>(synthesis.OneOf("ZGNVersion", {100, 101}, 101));

    const Reader audio(file, kAudio);
    m_audio.deviceName = audio.NonEmpty("AudioOut", {});
    m_audio.audioChannels = static_cast<int16_t>(audio.OneOf("AudioChannels", {1, 2}, 2));
    m_audio.waveChannels = static_cast<int16_t>(audio.OneOf("WaveChannels", {1, 2}, 2));
    // Latency is clamped rather than replaced: "50" gives 100, "900" gives 500, and only
    // unreadable text gives the fallback 100.
    m_audio.latency = std::clamp(audio.Any("Latency", 100), 100, 500);

    const Reader show(file, kShowCmd);
    m_windows.mainShow = show.Any("MainWnd", 5);
    m_windows.mixerShow = show.Any("AudioMixer", 0);
    m_windows.paletteShow = show.Any("IconPalette", 0);
    const Reader rect(file, kWndRect);
    m_windows.mainRect = rect.Rect("MainWnd");
    m_windows.mixerRect = rect.Rect("AudioMixer");
    m_windows.paletteRect = rect.Rect("IconPalette");

    const Reader view(file, kScoreView);
    // A default-built record supplies the fallbacks, so they match the struct's member
    // initialisers.
    const tagScoreViewSettings d;
    m_scoreView.skin = view.NonEmpty("Skin", d.skin);
    m_scoreView.note = view.NonEmpty("Note", d.note);
    m_scoreView.bkColor = view.Colour("BkColor", d.bkColor);
    m_scoreView.horzGridColor = view.Colour("HorzGridColor", d.horzGridColor);
    m_scoreView.measureGridColor = view.Colour("MeasureGridColor", d.measureGridColor);
    m_scoreView.beatGridColor = view.Colour("BeatGridColor", d.beatGridColor);
    m_scoreView.vertGridColor = view.Colour("VertGridColor", d.vertGridColor);
    m_scoreView.stripeHorzGrid = view.Bool("StripeHorzGrid", d.stripeHorzGrid);
    m_scoreView.showVertGrid = view.Bool("ShowVertGrid", d.showVertGrid);

    // The recent-file list lives in the same file; empty entries are not kept.
    const Reader recent(file, kRecentFileList);
    // Keys File1 to File5 are read in order and gaps close up: with File2 empty, File3 becomes the
    // second entry and is saved as File2.
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
        const std::string key = "File" + std::to_string(i);
        std::string p = recent.Text(key.c_str());
        if (!p.empty()) m_recentFiles.push_back(std::move(p));
    }

    const Reader vibrato(file, kAutomaticVibrato);
    m_autoVibrato.on = vibrato.Flag("AutomaticVibrato", 1);
    // In the header's encoding, 0x30002 is denominator 3 and numerator 2; the check compares the
    // whole number against the two bounds.
    m_autoVibrato.length = vibrato.InRange("VibratoLength", 0x10001, 0x40003, 0x30002);
    // Any number is accepted for the type; the fallback comes from the struct's default.
    m_autoVibrato.type = vibrato.Any("VibratoType", tagAutoVibratoSettings{}.type);
    m_autoVibrato.noteLength = vibrato.InRange("NoteLength", 1, 4, 1);
}

void CAppSettings::SetRecentFiles(const std::vector<std::string>& paths)
{
    m_recentFiles.clear();
    for (const std::string& p : paths) {
        // Empty paths are dropped before the count is checked, so {"a", "", "b", "c", "d", "e",
        // "f"} keeps a to e.
        if (p.empty()) continue;
        if (static_cast<int>(m_recentFiles.size()) == kMaxRecentFiles) break;
        m_recentFiles.push_back(p);
    }
}

std::string CAppSettings::FormatText() const
{
    CxTypedFile file;
    auto put = [&file](const char* section, const char* key, const std::string& value) {
        file.WriteAt(section, key, value);
    };
    put(kSystem, "PreMeasure", Dec(m_system.storedPreMeasure));
    put(kSystem, "PlayWait", Dec(m_system.playWait));
    put(kSystem, "ChasePlay", Dec(m_system.chasePlay));
    put(kSystem, "AudioDeveiceType", Dec(m_system.outputMode));
    put(kSystem, "ExportSource", Dec(m_system.exportSource));
    put(kArdelMidi, "Presend", Dec(m_midi.presend));
    put(kArdelMidi, "Interval", Dec(m_midi.interval));
    put(kArdelMidi, "DynamicsReso", Dec(m_midi.dynamicsReso));
    put(kArdelMidi, "VibratoDepthReso", Dec(m_midi.vibratoDepthReso));
    put(kArdelMidi, "VibratoRateReso", Dec(m_midi.vibratoRateReso));
    put(kSynthesis, "SampleRate", Dec(m_synthesis.sampleRate));
    put(kSynthesis, "SampleBit", Dec(m_synthesis.sampleBit));
    put(kSynthesis, "ZGNVersion", Dec(m_synthesis.engineVersion));
    put(kAudio, "AudioOut", m_audio.deviceName);
    put(kAudio, "AudioChannels", Dec(m_audio.audioChannels));
    put(kAudio, "WaveChannels", Dec(m_audio.waveChannels));
    put(kAudio, "Latency", Dec(m_audio.latency));
    put(kShowCmd, "MainWnd", Dec(m_windows.mainShow));
    put(kShowCmd, "AudioMixer", Dec(m_windows.mixerShow));
    put(kShowCmd, "IconPalette", Dec(m_windows.paletteShow));
    put(kWndRect, "MainWnd", RectText(m_windows.mainRect));
    put(kWndRect, "AudioMixer", RectText(m_windows.mixerRect));
    put(kWndRect, "IconPalette", RectText(m_windows.paletteRect));
    put(kScoreView, "Skin", m_scoreView.skin);
    put(kScoreView, "Note", m_scoreView.note);
    put(kScoreView, "BkColor", ColourText(m_scoreView.bkColor));
    put(kScoreView, "HorzGridColor", ColourText(m_scoreView.horzGridColor));
    put(kScoreView, "MeasureGridColor", ColourText(m_scoreView.measureGridColor));
    put(kScoreView, "BeatGridColor", ColourText(m_scoreView.beatGridColor));
    put(kScoreView, "VertGridColor", ColourText(m_scoreView.vertGridColor));
    put(kScoreView, "StripeHorzGrid", BoolText(m_scoreView.stripeHorzGrid));
    put(kScoreView, "ShowVertGrid", BoolText(m_scoreView.showVertGrid));
    // The section is added before its entries, since an empty list writes none.
    file.AddSection(kRecentFileList);
    // Entries are numbered from 1 in list order, matching the File1..File5 keys that ReadSections
    // reads.
    for (size_t i = 0; i < m_recentFiles.size(); ++i) {
        put(kRecentFileList, ("File" + std::to_string(i + 1)).c_str(), m_recentFiles[i]);
    }
    put(kAutomaticVibrato, "AutomaticVibrato", Dec(m_autoVibrato.on));
    put(kAutomaticVibrato, "VibratoLength", Dec(m_autoVibrato.length));
    put(kAutomaticVibrato, "VibratoType", Dec(m_autoVibrato.type));
    put(kAutomaticVibrato, "NoteLength", Dec(m_autoVibrato.noteLength));
    return file.Format1();
}

int CAppSettings::Save() const
{
    // With no path nothing is written: the result is 0 and no file is touched.
    if (m_path.empty()) return 0;
    const std::string text = FormatText();
    // 0600 is the mode given for the written file; ReplaceFile's 0 becomes this method's 1 for
    // success.
    return cx::ReplaceFile(m_path, text.data(), text.size(), 0600) == 0 ? 1 : 0;
}
