/*
 * Renders a song file for the synthesis engine, either into WAVE files or out loud on an audio
 * device. Load reads and size-checks the file, parses and builds it through SongFile with the
 * singer database opened, converts lyrics to phonetic symbols and encodes each track into a
 * stream. Render and Play both need those streams. Render makes and locks the output folder and
 * sings the tracks on parallel threads, one driver each, into replacement files. The files are put
 * in place only when every track succeeded, and are then mixed into one file. Play runs the
 * streams in real time on a device and polls the driver's notices.
 */
#include "tools/cxrender/SongRenderer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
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

// The largest song file read into memory, 64 MiB.
constexpr uint64_t kMaxSongBytes = 64u << 20;
// The message and codes the driver is given for play notices; PlayNotices matches on the same
// values.
constexpr uint32_t kNotifyMessage = 1224;
constexpr uint16_t kPositionCode = 1;
constexpr uint16_t kEndCode = 3;
constexpr uint32_t kLeadTimeMs = 2000;

// The largest WAVE file: its sizes are 32-bit.
constexpr uint64_t kMaxWaveBytes = 0xFFFFFFFFu;

// The failure text for a write, with err given as an errno value.
std::string CannotWrite(const fs::path& path, int err)
{
    return "Cannot write " + path.string() + ": " + cx::WriteErrorText(err) + ". The file there was left as it was.";
}

// A lock on the output folder for the time of a render: two renders into one folder would
// overwrite each other's files.
class FolderLock {
public:
    // Takes an exclusive, non-blocking flock on the folder itself for the object's lifetime;
    // closing the descriptor in the destructor releases it. The lock is advisory, so it excludes
    // only others that take the same lock.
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

// One track's render: set up on the caller's thread, sung on one of the singing threads.
struct TrackJob {
    fs::path path;
    std::unique_ptr<cx::ReplacementFile> temporary;
    // RenderTracks starts it as an estimate from the stream's end time; the driver's progress then
    // overwrites it.
    std::atomic<uint32_t> total{0};  // samples at 44.1 kHz
    std::atomic<uint32_t> done{0};
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    // Set by the singing thread before finished.
    int synthesized = 0;
    bool stopped = false;
    uint32_t frames = 0;
    int writeError = 0;
};

// The tracks shared out among singing threads, one driver (one engine instance) each: a thread
// takes the next track nobody has taken until none is left. A failed track stops the others.
class TrackSinging {
public:
    // Only references are held, so jobs and streams must outlive this object; jobs[k] is sung from
    // streams[k].
    TrackSinging(std::vector<TrackJob>& jobs, const std::vector<std::unique_ptr<CArdelMidiBuffer>>& streams,
                 uint32_t rate)
        : m_jobs(jobs), m_streams(streams), m_rate(rate)
    {
    }
    // Joining in the destructor keeps threads from outliving the jobs they write.
    ~TrackSinging() { Join(); }
    TrackSinging(const TrackSinging&) = delete;
    TrackSinging& operator=(const TrackSinging&) = delete;

    // A thread per driver; where the system gives none, the tracks are sung here.
    void Start(const std::vector<CRtSynthesis*>& drivers)
    {
        for (CRtSynthesis* driver : drivers) {
            {
                std::lock_guard hold(m_lock);
                ++m_running;
            }
            try {
                m_threads.emplace_back([this, driver] { Run(*driver); });
            } catch (const std::system_error&) {
                std::lock_guard hold(m_lock);
                --m_running;
                break;
            }
        }
        if (m_threads.empty()) {
            ++m_running;
            Run(*drivers.front());
        }
    }
    void Join()
    {
        for (std::thread& t : m_threads) t.join();
        m_threads.clear();
    }
    // Waits until a track starts or ends, or the time is up; true once every thread has ended.
    bool WaitForChange(std::chrono::milliseconds time)
    {
        std::unique_lock lock(m_lock);
        // Wakes on a change, on every thread having ended, or after the time. m_change is consumed
        // here so each change wakes once.
        m_changed.wait_for(lock, time, [this] { return m_change || m_running == 0; });
        m_change = false;
        return m_running == 0;
    }
    // Run checks it before taking another track, and Relay refuses the next progress call once it
    // is set.
    void Stop() { m_stop = true; }
    bool Stopped() const { return m_stop; }

private:
    // The driver's progress callback: the track's progress, and a refusal once stopped.
    struct Relay {
        TrackJob* job;
        const std::atomic<bool>* stop;
        bool refused = false;
        static int Call(uint32_t done, uint32_t total, uintptr_t value)
        {
            auto* self = reinterpret_cast<Relay*>(value);
            self->job->total = total;
            self->job->done = done;
            self->refused = *self->stop;
            return self->refused ? 0 : 1;
        }
    };

    void Run(CRtSynthesis& driver)
    {
        // The atomic increment gives each index to exactly one thread. A thread stops when the
        // indexes run out or a stop was asked.
        for (size_t k = m_next++; k < m_jobs.size() && !m_stop; k = m_next++) {
            TrackJob& job = m_jobs[k];
            job.started = true;
            Notify();
            Relay relay{&job, &m_stop};
            driver.SetProgressCallback(&Relay::Call, reinterpret_cast<uintptr_t>(&relay));
            {
                // Scoped so the wave file is closed before the job's results are published.
                CWaveFile wave(8192);
                if (wave.Open(job.temporary->Path().string())) {
                    // When the file cannot be opened, synthesized stays 0 and the track counts as
                    // failed.
                    job.synthesized = driver.DoSynthesis(m_streams[k].get(), &wave, m_rate);
                    job.frames = wave.GetTotalSamples();
                }
                wave.Close();
                // Read after Close, so a failure of the final writes is counted too.
                job.writeError = wave.GetWriteError();
            }
            // The callback is cleared before relay goes out of scope.
            driver.SetProgressCallback(nullptr, 0);
            job.stopped = relay.refused;
            // A failed synthesis or write stops the other threads from taking more tracks and
            // refuses their progress.
            if (!job.synthesized || job.writeError != 0) Stop();
            // Stored last, after every plain field it guards.
            job.finished = true;
            Notify();
        }
        // Decremented under the lock and notified, so a waiting WaitForChange sees the thread end.
        std::lock_guard hold(m_lock);
        --m_running;
        m_changed.notify_all();
    }
    void Notify()
    {
        std::lock_guard hold(m_lock);
        m_change = true;
        m_changed.notify_all();
    }

    std::vector<TrackJob>& m_jobs;
    const std::vector<std::unique_ptr<CArdelMidiBuffer>>& m_streams;
    const uint32_t m_rate;
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_change = false;
    size_t m_running = 0;
    std::vector<std::thread> m_threads;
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

// Gives an empty path when there is no user cache folder. The song's stem has '/' and control
// characters replaced, and an empty, "." or ".." stem becomes "song", so the name stays one folder
// under songs. For example, "My Song.mid" gives <cache>/songs/My Song.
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

// Characters that folder names refuse become '_' and spaces become '-', behind a 1-based number of
// at least two digits. Index 0 with "Lead: A" gives "01-Lead_-A.wav", and an empty name gives
// "01.wav".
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

// The latest end time over all streams; 0 when none is loaded.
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
        // Each library path comes from the registry, where 0 means success. Only the manager key's
        // load decides managerLoads.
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

// Clears the streams and rendered files first, so a failed Load leaves nothing to render or play.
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
    // The size fits in size_t because it was capped at kMaxSongBytes.
    std::vector<uint8_t> image(static_cast<size_t>(size));
    {
        std::ifstream in(song, std::ios::binary);
        // A short read counts as a failure.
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
    // The encoder's presend time is passed in so the lead-in covers it.
    if (!m_song.Build(theQPL, encoder.m_presendTime)) {
        return Fail(m_song.Error());
    }
    CSequence* sequence = m_song.Sequence();
    sequence->SetName(song.stem().string());

    // Lyrics to phonetic symbols, track by track.
    size_t index = 0;
    // The sequence holds its tracks in m_song.Tracks() order, so index names the right track;
    // GetNextObject moves at on.
    for (TrackPosition at = sequence->GetHeadObjectPosition(); at; ++index) {
        CSequenceObject* track = sequence->GetNextObject(at);
        CxSampaTransformer transformer;
        if (!transformer.DoTransform(track, 0)) {
            // A failure with last error 0 is taken as the letter-to-sound libraries not being
            // loaded.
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

// Each engine library is kept in a map that is never freed, and loaded again only when no earlier
// load of that name succeeded. A new driver replaces m_rts each time.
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
    // Mono 16-bit, 2 bytes a sample, with 1000 ms extra. A 7-hour song at 96000 Hz needs (25200000
    // + 1000) * 96000 / 1000 * 2 = 4838592000 bytes, over the limit, so it is refused.
    const uint64_t bytes = CWaveFile::kHeaderSize + (lengthMs + 1000) * rate / 1000 * 2;
    if (bytes > kMaxWaveBytes) {
        return Fail("The song lasts " + Clock(lengthMs) + ": its WAVE files would hold " +
                    std::to_string(bytes / 1000000) + " MB at " + std::to_string(rate) +
                    " Hz, more than the 4 GB a WAVE file can hold. Nothing was written.");
    }
    std::error_code made;
    // The making's error is kept apart from the check's, for the message below.
    fs::create_directories(folder, made);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        // The reason is the making's: the folder's absence after it says nothing new.
        const std::string why = made ? cx::WriteErrorText(made.value()) : "a file of that name is in the way";
        return Fail("Cannot make the folder " + folder.string() + ": " + why + ".");
    }
    // Held until Render returns, over both the track files and the mixdown.
    const FolderLock lock(folder);
    if (lock.Error() == EWOULDBLOCK) {
        return Fail("Another render is writing into " + folder.string() +
                    ". Wait for it to end, or render into another folder.");
    }
    if (lock.Error() != 0) {
        return Fail("Cannot use the folder " + folder.string() + ": " + cx::WriteErrorText(lock.Error()) + ".");
    }
    // The engine for rendering is opened on m_noDevices, not on the devices Play uses.
    if (!OpenEngine(rate, m_noDevices)) return false;
    if (!RenderTracks(folder, rate, progress)) return false;
    return WriteMixdown(folder, rate, progress);
}

// An explicit m_tracksAtOnce wins; otherwise the hardware thread count, at least 1, is used. The
// result is capped by the number of streams (at least 1) and by kEngineSlots.
size_t SongRenderer::TracksAtOnce() const
{
    const size_t wanted = m_tracksAtOnce != 0 ? m_tracksAtOnce : std::max(1u, std::thread::hardware_concurrency());
    return std::min({wanted, std::max<size_t>(m_streams.size(), 1), kEngineSlots});
}

bool SongRenderer::RenderTracks(const fs::path& folder, uint32_t rate, const Progress& progress)
{
    const size_t count = m_streams.size();
    std::vector<TrackJob> jobs(count);
    for (size_t k = 0; k < count; ++k) {
        TrackJob& job = jobs[k];
        job.path = folder / TrackFileName(k, m_song.Tracks()[k].name);
        // Written beside the old file and put in its place only when whole.
        job.temporary = std::make_unique<cx::ReplacementFile>(job.path, 0666);
        if (!job.temporary->IsOpen()) return Fail(CannotWrite(job.path, job.temporary->Error()));
        // Milliseconds times 44.1 gives samples at 44.1 kHz. It is computed in 64 bits so long
        // songs do not overflow before the division.
        job.total = static_cast<uint32_t>(uint64_t{m_streams[k]->GetEndTimePosition()} * 441 / 10);
    }

    // One driver, and so one engine instance, per track sung at once; the first is the one the
    // engine was opened with.
    std::vector<CRtSynthesis*> drivers{m_rts.get()};
    std::vector<std::unique_ptr<CRtSynthesis>> more;
    // Extra drivers are opened until the count is reached; the first that fails to open ends the
    // search, and fewer drivers only means fewer threads.
    while (drivers.size() < TracksAtOnce()) {
        auto driver = std::make_unique<CRtSynthesis>(m_noDevices);
        if (!driver->OpenSynthesizer(m_engineName.c_str())) break;
        drivers.push_back(driver.get());
        more.push_back(std::move(driver));
    }

    TrackSinging singing(jobs, m_streams, rate);
    singing.Start(drivers);
    // Progress is told here, on the caller's thread: each track from 0 when it starts, never
    // going back, and whole when it is done.
    std::vector<uint32_t> told(count, 0);
    std::vector<bool> started(count, false), ended(count, false);
    // Polls every 100 ms or on a change. all is taken before the pass, so the pass after the last
    // thread ends still reports each track's final state.
    for (bool all = false; !all;) {
        all = singing.WaitForChange(std::chrono::milliseconds(100));
        for (size_t k = 0; k < count; ++k) {
            TrackJob& job = jobs[k];
            if (ended[k] || !job.started) continue;
            const bool finished = job.finished;
            // A track that finished well is reported whole; otherwise done is capped at total.
            uint32_t done = finished && job.synthesized ? job.total.load() : std::min(job.done.load(), job.total.load());
            if (!started[k]) {
                started[k] = true;
                // A false return from progress stops the render.
                if (progress && !progress(static_cast<int>(k), 0, job.total)) singing.Stop();
            }
            if (done > told[k]) {
                told[k] = done;
                if (progress && !progress(static_cast<int>(k), done, job.total)) singing.Stop();
            }
            ended[k] = finished;
        }
    }
    singing.Join();

    // A track that failed is told, and nothing is put in place: the folder keeps what it had.
    for (size_t k = 0; k < count; ++k) {
        const TrackJob& job = jobs[k];
        if (!job.finished) continue;
        if (job.writeError != 0) return Fail(CannotWrite(job.path, job.writeError));
        if (!job.synthesized) return Fail("\"" + m_song.Tracks()[k].name + "\" could not be synthesized.");
    }
    // Checked after the failures, so a stop caused by a failing track reports that track's cause.
    if (singing.Stopped()) return Fail("The render was stopped.");
    for (size_t k = 0; k < count; ++k) {
        TrackJob& job = jobs[k];
        std::error_code ec;
        // The file must hold exactly the header plus 2 bytes per frame, or it is refused.
        if (fs::file_size(job.temporary->Path(), ec) != CWaveFile::kHeaderSize + 2 * uint64_t(job.frames)) {
            return Fail(CannotWrite(job.path, ec ? ec.value() : EIO));
        }
        if (job.temporary->Commit() != 0) return Fail(CannotWrite(job.path, job.temporary->Error()));
        // m_rendered follows track order, which WriteMixdown relies on.
        m_rendered.push_back({m_song.Tracks()[k].name, job.path, job.frames});
    }
    return true;
}

// Opens every rendered file just past its header and writes the mixdown as long as the longest
// track. It refuses a track file that reads short, and it puts the file in place only after its
// size checks out.
bool SongRenderer::WriteMixdown(const fs::path& folder, uint32_t rate, const Progress& progress)
{
    // Every track at full gain, added with saturation, a block at a time from the track files.
    std::vector<std::ifstream> tracks;
    uint64_t length = 0;
    for (const RenderedTrack& t : m_rendered) {
        tracks.emplace_back(t.wave, std::ios::binary);
        tracks.back().seekg(CWaveFile::kHeaderSize);
        length = std::max(length, t.samples);
    }
    const fs::path path = folder / kMixdownName;
    cx::ReplacementFile temporary(path, 0666);
    if (!temporary.IsOpen()) return Fail(CannotWrite(path, temporary.Error()));
    // 65536 samples per block.
    constexpr size_t kBlock = 1 << 16;
    std::vector<int32_t> mix(kBlock);
    std::vector<uint8_t> bytes(2 * kBlock);
    int writeError = 0;
    bool stopped = false;
    {
        CWaveFile wave(8192);
        // PCM (format 1), mono, the render's rate, 2 bytes a second per sample and per block, 16
        // bits.
        const WAVEFORMATEX format{1, 1, rate, rate * 2, 2, 16, 0};
        bool ok = wave.Open(temporary.Path().string()) && wave.SetWaveFormat(format);
        for (uint64_t at = 0; ok && at < length; at += kBlock) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, length - at));
            std::fill_n(mix.begin(), n, 0);
            for (size_t k = 0; k < tracks.size(); ++k) {
                // A shorter track adds silence past its end.
                if (at >= m_rendered[k].samples) continue;
                const size_t m = static_cast<size_t>(std::min<uint64_t>(n, m_rendered[k].samples - at));
                if (!tracks[k].read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(2 * m))) {
                    return Fail("Cannot read back " + m_rendered[k].wave.string() +
                                ": it changed while the song was rendered.");
                }
                for (size_t i = 0; i < m; ++i) {
                    // Little-endian 16-bit samples: bytes 0x00 0x80 read as -32768.
                    mix[i] += static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
                }
            }
            for (size_t i = 0; ok && i < n; ++i) {
                // Saturates instead of wrapping: 30000 + 10000 gives 32767.
                ok = wave.AppendSample(static_cast<uint32_t>(std::clamp(mix[i], -32768, 32767))) != 0 &&
                     wave.GetWriteError() == 0;
            }
            // Track index -1 reports the mixdown, with samples done out of the length.
            if (ok && progress && !progress(-1, at + n, length)) {
                stopped = true;
                break;
            }
        }
        wave.Close();
        // The wave file's own error comes first; a failed append without one becomes EIO.
        writeError = wave.GetWriteError() != 0 ? wave.GetWriteError() : ok ? 0 : EIO;
    }
    if (stopped) return Fail("The render was stopped.");
    std::error_code ec;
    if (writeError == 0 && fs::file_size(temporary.Path(), ec) != CWaveFile::kHeaderSize + 2 * length) {
        writeError = ec ? ec.value() : EIO;
    }
    if (writeError != 0) return Fail(CannotWrite(path, writeError));
    if (temporary.Commit() != 0) return Fail(CannotWrite(path, temporary.Error()));
    m_mixdown = path;
    return true;
}

// An empty device name takes the first device listed. The engine is opened on these devices, as
// opposed to the no-device driver Render uses.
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

    // At most kMaxTracks streams are played.
    const int tracks = static_cast<int>(std::min<size_t>(m_streams.size(), SongFile::kMaxTracks));
    const uint32_t end = LengthMs();
    PlayNotices notices;
    // One bit per played track: 3 tracks give 0b111.
    m_rts->RTS_SetTrack(tracks >= 32 ? 0xFFFFFFFFu : (1u << tracks) - 1);
    m_rts->RTS_SetSynthesisParam(1, tracks, 0, rate, kLeadTimeMs, 1);
    for (int k = 0; k < tracks; ++k) {
        m_rts->RTS_SetArdelMidiBuffer(k, m_streams[size_t(k)].get());
    }
    m_rts->RTS_SetPlayParam(0, end, 0, 0);
    // A failure here is reported as too few engine instances.
    if (!m_rts->RTS_DoSynthesis()) {
        return Fail("Cannot make an engine instance for every track.");
    }
    for (int k = 0; k < tracks; ++k) m_rts->RTS_SetTrackVolume(k, 1.0, 0);
    m_rts->SetPlayParameters(name, &notices, kNotifyMessage, kPositionCode, rate, 0);
    m_rts->SetPlayEndNortify(kEndCode);
    if (!m_rts->RTS_Play()) {
        // The engine's state is deleted before returning, as after a normal play.
        m_rts->RTS_DeleteZGN();
        return Fail("Cannot start playing on \"" + name + "\".");
    }
    bool stopped = false;
    // Polls every 50 ms. Track -1 reports the position out of the song's length in ms, and a false
    // return from progress ends the play.
    while (!notices.ended && m_rts->IsPlayRunning()) {
        if (progress && !progress(-1, notices.position, end)) {
            stopped = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_rts->RTS_StopSynthesis();
    // The error code is read before RTS_DeleteZGN.
    const int code = m_rts->GetErrorCode();
    m_rts->RTS_DeleteZGN();
    // An engine error after the user stopped is not reported.
    if (code != 0 && !stopped) {
        return Fail(code == CRtSynthesis::kErrorDevice ? "Cannot output waves on \"" + name + "\"."
                                                       : "The synthesis failed while playing (" +
                                                             std::to_string(m_rts->GetErrorDetail()) + ").");
    }
    return true;
}

}  // namespace cx::render
