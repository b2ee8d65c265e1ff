#include "tools/cxrender/SongRenderer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "platform/DynamicLibrary.h"
#include "platform/MessageQueue.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/UserFolders.h"
#include "seqlib/audio/RtSynthesis.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/TruxApp.h"
#include "seqlib/midi/ArdelMidiClock.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/SampaTransformer.h"
#include "seqlib/model/SequenceObject.h"

namespace fs = std::filesystem;

namespace cx::render {

namespace {

constexpr uint64_t kMaxSongBytes = 64u << 20;
constexpr uint32_t kNotifyMessage = 1224;
constexpr uint16_t kPositionCode = 1;
constexpr uint16_t kEndCode = 3;
constexpr uint32_t kLeadTimeMs = 2000;

// The largest WAVE file: its sizes are 32-bit.
constexpr uint64_t kMaxWaveBytes = 0xFFFFFFFFu;

std::string CannotWrite(const fs::path& path, int err)
{
    return "Cannot write " + path.string() + ": " + cx::WriteErrorText(err) + ". The file there was left as it was.";
}

// A lock on the output folder for the time of a render: two renders into one folder would
// overwrite each other's files.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
    {
        m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_error = errno;
        } else if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            m_error = errno;
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // 0, EWOULDBLOCK while another render holds the folder, or why the folder cannot be opened.
    int Error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// "H:MM:SS" of a length in ms.
std::string Clock(uint64_t ms)
{
    const uint64_t seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
    return text;
}

std::vector<int16_t> ReadMono(const fs::path& path)
{
    CWaveFile file(8192);
    std::vector<int16_t> out;
    if (!file.Open(path.string())) return out;
    file.SeekSample(0, 0);
    out.reserve(file.GetTotalSamples());
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < file.GetTotalSamples() && file.ReadSample(left, right); ++i) {
        out.push_back(static_cast<int16_t>(left));
    }
    return out;
}

// The driver's progress callback, forwarded to the caller's function.
struct ProgressRelay {
    const SongRenderer::Progress* progress;
    int track;
    uint32_t total = 0;
    bool stopped = false;
    static int Call(uint32_t done, uint32_t total, uintptr_t value)
    {
        auto* self = reinterpret_cast<ProgressRelay*>(value);
        self->total = total;
        self->stopped = *self->progress && !(*self->progress)(self->track, done, total);
        return self->stopped ? 0 : 1;
    }
};

// The play's notices: the position and the end.
class PlayNotices : public cx::PostTarget {
public:
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (message == kNotifyMessage) {
            if (wParam == kEndCode) {
                ended = true;
            } else if (wParam == kPositionCode) {
                position = static_cast<uint32_t>(lParam);
            }
        }
        return true;
    }
    std::atomic<bool> ended{false};
    std::atomic<uint32_t> position{0};
};

// One more load of the library that is never undone; whether it loads.
bool KeepLoaded(const std::string& name)
{
    static auto* const kept = new std::vector<std::unique_ptr<cx::DynamicLibrary>>;
    kept->push_back(std::make_unique<cx::DynamicLibrary>(name));
    return kept->back()->IsLoaded();
}

}  // namespace

SongRenderer::SongRenderer(cx::WaveOutDevices* devices) : m_devices(devices) {}

SongRenderer::~SongRenderer() = default;

bool SongRenderer::Fail(const std::string& message)
{
    m_error = message;
    return false;
}

fs::path SongRenderer::DefaultFolder(const fs::path& song)
{
    const fs::path cache = cx::UserCacheFolder();
    if (cache.empty()) return {};
    std::string name = song.stem().string();
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    if (name.empty() || name == "." || name == "..") name = "song";
    return cache / "songs" / name;
}

std::string SongRenderer::TrackFileName(size_t index, const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += (u < 32 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                 c == '>' || c == '|')
                    ? '_'
                : c == ' ' ? '-'
                           : c;
    }
    char number[16];
    std::snprintf(number, sizeof number, "%02zu", index + 1);
    return std::string(number) + (safe.empty() ? "" : "-" + safe) + ".wav";
}

uint32_t SongRenderer::LengthMs() const
{
    uint32_t end = 0;
    for (const auto& s : m_streams) end = std::max(end, s->GetEndTimePosition());
    return end;
}

bool SongRenderer::OpenSingerDatabase(std::string& error)
{
    // The letter-to-sound libraries keep what their instances bound (the user dictionary library),
    // and the voice database manager and singer editor what their start-up made, for as long as
    // they stay loaded: all of them stay for the whole process, as in the editor's run, so that
    // closing the database unloads nothing that still owns memory.
    for (const char* name : {"HWX.DLL", CTRUXApp::kJapaneseLibrary, CTRUXApp::kEnglishLibrary}) {
        KeepLoaded(name);
    }
    bool managerLoads = false;
    for (const char* key : {CArdelDBManager::kManagerKey, CArdelDBManager::kEditorKey}) {
        cx::RegKey reg;
        std::string path;
        if (reg.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) == 0 && reg.QueryString("PATH", path) == 0) {
            const bool loads = KeepLoaded(path);
            managerLoads = managerLoads || (loads && key == CArdelDBManager::kManagerKey);
        }
    }
    // The singers, their expressions and the letter-to-sound libraries, as the editor opens them.
    if (theQPL.OpenDatabase()) {
        return true;
    }
    if (!managerLoads) {
        error = "Cannot open the singer database: the voice database manager is not installed on this machine "
                "(tools/install-system.sh installs it with the synthetic singers).";
    } else if (theQPL.GetVoiceDB()->GetSingers().empty()) {
        error = "No singer is installed. Install the synthetic singers with \"mksinger --install\" "
                "(tools/install-system.sh does it).";
    } else {
        error = "Cannot open the singer database: the expression database cannot be read.";
    }
    return false;
}

bool SongRenderer::Load(const fs::path& song)
{
    m_error.clear();
    m_streams.clear();
    m_rendered.clear();
    std::error_code ec;
    if (!fs::is_regular_file(song, ec)) {
        return Fail("File not found !\n\n" + song.string());
    }
    const uintmax_t size = fs::file_size(song, ec);
    if (ec || size > kMaxSongBytes) {
        return Fail("Cannot open the specified file.\n\n-> " + song.string() +
                    (ec ? ": " + ec.message() : std::string(": larger than a song file can be")));
    }
    std::vector<uint8_t> image(static_cast<size_t>(size));
    {
        std::ifstream in(song, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(image.data()), static_cast<std::streamsize>(image.size()))) {
            return Fail("Cannot open the specified file.\n\n-> " + song.string() + ": " + std::strerror(errno));
        }
    }

    if (!m_song.Parse(image)) {
        return Fail(m_song.Error());
    }
    std::string error;
    if (!OpenSingerDatabase(error)) {
        return Fail(error);
    }
    CxArdelMidiFile encoder;
    encoder.m_expressionDB = theQPL.GetExpressionDB();
    if (!m_song.Build(theQPL, encoder.m_presendTime)) {
        return Fail(m_song.Error());
    }
    CSequence* sequence = m_song.Sequence();
    sequence->SetName(song.stem().string());

    // Lyrics to phonetic symbols, track by track.
    size_t index = 0;
    for (TrackPosition at = sequence->GetHeadObjectPosition(); at; ++index) {
        CSequenceObject* track = sequence->GetNextObject(at);
        CxSampaTransformer transformer;
        if (!transformer.DoTransform(track, 0)) {
            if (transformer.GetLastError() == 0) {
                return Fail("The lyrics cannot be converted: the letter-to-sound libraries (K4RO_JPN, K4RO_ENG) "
                            "are not loaded.");
            }
            return Fail("The lyrics of \"" + m_song.Tracks()[index].name +
                        "\" cannot be converted (letter-to-sound code " +
                        std::to_string(transformer.GetLastError()) + ").");
        }
    }

    // Every track encoded for synthesis.
    const CSequenceTimeMap map = CArdelMidiClock::CreateSequenceTimeMap(sequence->GetMasterTrack());
    index = 0;
    for (TrackPosition at = sequence->GetHeadObjectPosition(); at; ++index) {
        CSequenceObject* track = sequence->GetNextObject(at);
        std::unique_ptr<CArdelMidiBuffer> stream(encoder.EncodeSequenceTrack({track, &map}));
        if (!stream) {
            return Fail("\"" + m_song.Tracks()[index].name + "\" cannot be encoded for the engine.");
        }
        m_streams.push_back(std::move(stream));
    }
    return true;
}

bool SongRenderer::OpenEngine(uint32_t rate, cx::WaveOutDevices& devices)
{
    if (!CRtSynthesis::IsValidSampleRate(rate)) {
        return Fail("The sample rate must be 44100, 48000 or 96000 Hz.");
    }
    // Unloading the engine after instances were made would leak what the voice database manager
    // library allocated for them: each engine stays loaded for the whole process, as in the
    // editor, and the driver's own loads and unloads only count references.
    static auto* const kept = new std::map<std::string, std::unique_ptr<cx::DynamicLibrary>>;
    std::unique_ptr<cx::DynamicLibrary>& engine = (*kept)[m_engineName];
    if (!engine || !engine->IsLoaded()) engine = std::make_unique<cx::DynamicLibrary>(m_engineName);
    m_rts = std::make_unique<CRtSynthesis>(devices);
    if (!engine->IsLoaded() || !m_rts->OpenSynthesizer(m_engineName.c_str())) {
        const std::string reason = !engine->IsLoaded() ? engine->Error() : "no singer database loads";
        return Fail("Cannot open Synthesis Engine !\n\n-> " + m_engineName + ": " + reason);
    }
    return true;
}

bool SongRenderer::Render(const fs::path& folder, uint32_t rate, const Progress& progress)
{
    m_error.clear();
    m_rendered.clear();
    m_mixdown.clear();
    if (m_streams.empty()) {
        return Fail("No song is loaded.");
    }
    // Refused before anything is written: a WAVE file cannot hold more than its 32-bit sizes
    // tell (a second to spare for the rate converter's tail).
    const uint64_t lengthMs = LengthMs();
    const uint64_t bytes = CWaveFile::kHeaderSize + (lengthMs + 1000) * rate / 1000 * 2;
    if (bytes > kMaxWaveBytes) {
        return Fail("The song lasts " + Clock(lengthMs) + ": its WAVE files would hold " +
                    std::to_string(bytes / 1000000) + " MB at " + std::to_string(rate) +
                    " Hz, more than the 4 GB a WAVE file can hold. Nothing was written.");
    }
    std::error_code made;
    fs::create_directories(folder, made);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // The reason is the making's: the folder's absence after it says nothing new.
        const std::string why = made ? cx::WriteErrorText(made.value()) : "a file of that name is in the way";
        return Fail("Cannot make the folder " + folder.string() + ": " + why + ".");
    }
    const FolderLock lock(folder);
    if (lock.Error() == EWOULDBLOCK) {
        return Fail("Another render is writing into " + folder.string() +
                    ". Wait for it to end, or render into another folder.");
    }
    if (lock.Error() != 0) {
        return Fail("Cannot use the folder " + folder.string() + ": " + cx::WriteErrorText(lock.Error()) + ".");
    }
    if (!OpenEngine(rate, m_noDevices)) return false;

    for (size_t k = 0; k < m_streams.size(); ++k) {
        const fs::path path = folder / TrackFileName(k, m_song.Tracks()[k].name);
        // Written beside the old file and put in its place only when whole.
        cx::ReplacementFile temporary(path, 0666);
        if (!temporary.IsOpen()) return Fail(CannotWrite(path, temporary.Error()));
        ProgressRelay relay{&progress, static_cast<int>(k)};
        m_rts->SetProgressCallback(&ProgressRelay::Call, reinterpret_cast<uintptr_t>(&relay));
        int done = 0;
        uint32_t frames = 0;
        int writeError = 0;
        {
            CWaveFile wave(8192);
            if (wave.Open(temporary.Path().string())) {
                done = m_rts->DoSynthesis(m_streams[k].get(), &wave, rate);
                frames = wave.GetTotalSamples();
            }
            wave.Close();
            writeError = wave.GetWriteError();
        }
        m_rts->SetProgressCallback(nullptr, 0);
        if (writeError != 0) {
            return Fail(CannotWrite(path, writeError));
        }
        if (!done) {
            return Fail("\"" + m_song.Tracks()[k].name + "\" could not be synthesized.");
        }
        if (relay.stopped) {
            return Fail("The render was stopped.");
        }
        if (fs::file_size(temporary.Path(), ec) != CWaveFile::kHeaderSize + 2 * uint64_t(frames)) {
            return Fail(CannotWrite(path, ec ? ec.value() : EIO));
        }
        if (temporary.Commit() != 0) return Fail(CannotWrite(path, temporary.Error()));
        m_rendered.push_back({m_song.Tracks()[k].name, path, frames});
        if (progress && !progress(static_cast<int>(k), relay.total, relay.total)) return Fail("The render was stopped.");
    }
    return WriteMixdown(folder, rate, progress);
}

bool SongRenderer::WriteMixdown(const fs::path& folder, uint32_t rate, const Progress& progress)
{
    // Every track at full gain, added with saturation.
    std::vector<int32_t> mix;
    for (size_t k = 0; k < m_rendered.size(); ++k) {
        const std::vector<int16_t> samples = ReadMono(m_rendered[k].wave);
        if (samples.size() != m_rendered[k].samples) {
            return Fail("Cannot read back " + m_rendered[k].wave.string() + ": it changed while the song was rendered.");
        }
        if (mix.size() < samples.size()) mix.resize(samples.size(), 0);
        for (size_t i = 0; i < samples.size(); ++i) mix[i] += samples[i];
        if (progress && !progress(-1, k + 1, m_rendered.size())) return Fail("The render was stopped.");
    }
    const fs::path path = folder / kMixdownName;
    cx::ReplacementFile temporary(path, 0666);
    if (!temporary.IsOpen()) return Fail(CannotWrite(path, temporary.Error()));
    int writeError = 0;
    {
        CWaveFile wave(8192);
        const WAVEFORMATEX format{1, 1, rate, rate * 2, 2, 16, 0};
        bool ok = wave.Open(temporary.Path().string()) && wave.SetWaveFormat(format);
        for (size_t i = 0; ok && i < mix.size(); ++i) {
            ok = wave.AppendSample(static_cast<uint32_t>(std::clamp(mix[i], -32768, 32767))) != 0 &&
                 wave.GetWriteError() == 0;
        }
        wave.Close();
        writeError = wave.GetWriteError() != 0 ? wave.GetWriteError() : ok ? 0 : EIO;
    }
    std::error_code ec;
    if (writeError == 0 && fs::file_size(temporary.Path(), ec) != CWaveFile::kHeaderSize + 2 * uint64_t(mix.size())) {
        writeError = ec ? ec.value() : EIO;
    }
    if (writeError != 0) return Fail(CannotWrite(path, writeError));
    if (temporary.Commit() != 0) return Fail(CannotWrite(path, temporary.Error()));
    m_mixdown = path;
    return true;
}

bool SongRenderer::Play(const std::string& device, uint32_t rate, const Progress& progress)
{
    m_error.clear();
    if (m_streams.empty()) {
        return Fail("No song is loaded.");
    }
    cx::WaveOutDevices& devices = m_devices ? *m_devices : cx::WaveOutDevices::System();
    std::string name = device;
    if (name.empty()) {
        const std::vector<std::string> names = devices.Names();
        if (names.empty()) return Fail("No Audio Output Device !");
        name = names.front();
    } else if (devices.Find(name) == cx::WaveOutDevices::kNotFound) {
        return Fail("No audio output device is named \"" + name + "\".");
    }
    if (!OpenEngine(rate, devices)) return false;

    const int tracks = static_cast<int>(std::min<size_t>(m_streams.size(), SongFile::kMaxTracks));
    const uint32_t end = LengthMs();
    PlayNotices notices;
    m_rts->RTS_SetTrack(tracks >= 32 ? 0xFFFFFFFFu : (1u << tracks) - 1);
    m_rts->RTS_SetSynthesisParam(1, tracks, 0, rate, kLeadTimeMs, 1);
    for (int k = 0; k < tracks; ++k) {
        m_rts->RTS_SetArdelMidiBuffer(k, m_streams[size_t(k)].get());
    }
    m_rts->RTS_SetPlayParam(0, end, 0, 0);
    if (!m_rts->RTS_DoSynthesis()) {
        return Fail("Cannot make an engine instance for every track.");
    }
    for (int k = 0; k < tracks; ++k) m_rts->RTS_SetTrackVolume(k, 1.0, 0);
    m_rts->SetPlayParameters(name, &notices, kNotifyMessage, kPositionCode, rate, 0);
    m_rts->SetPlayEndNortify(kEndCode);
    if (!m_rts->RTS_Play()) {
        m_rts->RTS_DeleteZGN();
        return Fail("Cannot start playing on \"" + name + "\".");
    }
    bool stopped = false;
    while (!notices.ended && m_rts->IsPlayRunning()) {
        if (progress && !progress(-1, notices.position, end)) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_rts->RTS_StopSynthesis();
    const int code = m_rts->GetErrorCode();
    m_rts->RTS_DeleteZGN();
    if (code != 0 && !stopped) {
        return Fail(code == CRtSynthesis::kErrorDevice ? "Cannot output waves on \"" + name + "\"."
                                                       : "The synthesis failed while playing (" +
                                                             std::to_string(m_rts->GetErrorDetail()) + ").");
    }
    return true;
}

}  // namespace cx::render
