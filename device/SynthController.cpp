/*
 * Drives CDeviceSynthesis for the device: OpenEngine loads the engine library, Start parses a
 * sequence image into one encoded stream per live, unmuted track and begins synthesis, and
 * ReadSynthesized hands the audio thread each track's samples on channel track index + 2. The
 * worker's calls hold m_busy for their whole change, while the audio thread only tries it, so a
 * read that meets the worker returns nothing and counts as short. m_streamTracks keeps, beside
 * each stream, the track index it came from.
 */
#include "device/SynthController.h"

#include "device/DeviceApp.h"
#include "editor/app/AppSettings.h"
#include "platform/DynamicLibrary.h"
#include "editor/app/SequenceFileIO.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/midi/ArdelMidiBuffer.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/SequenceObject.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>

namespace {

// Keeps a library the device loaded mapped until the process ends, as the host keeps the device:
// the engine and the voice database manager hold process-lifetime state that must not be
// unmapped under the host when the device lets them go.
void KeepMapped(const std::string& name)
{
    cx::DynamicLibrary library;
    if (!name.empty() && library.Load(name)) {
        ::dlopen(library.Path().c_str(), RTLD_NOW | RTLD_NODELETE);
    }
}

// The first line of a file in the engine folder as a decimal number; false when it is absent.
bool ReadNumber(const std::filesystem::path& path, long& value)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return false;
    }
    // strtol reads the leading digits and stops at the first other character, so "12 ms" gives 12;
    // a line with no number gives 0 and still counts as present.
    value = std::strtol(line.c_str(), nullptr, 10);
    return true;
}

}  // namespace

CSynthController::CSynthController(std::filesystem::path engineFolder) : m_engineFolder(std::move(engineFolder)) {}

CSynthController::~CSynthController()
{
    Close();
}

uint32_t CSynthController::RingFramesFor(const std::filesystem::path& engineFolder, uint32_t rate)
{
    long ms = 0;
    if (engineFolder.empty() || !ReadNumber(engineFolder / "buffersize.txt", ms)) {
        return kDefaultRingFrames;
    }
    // Milliseconds of ring turned into whole frames: were FrameSize 1024 at 48000, 1000 ms gives
    // 1000 * 48000 / (1024 * 1000) = 46 frames. A negative value counts as 0 and is raised to 2 by
    // the clamp.
    const uint64_t frames = uint64_t(ms > 0 ? ms : 0) * rate / (uint64_t(CRtSynthesis::FrameSize(rate)) * 1000);
    // The ring holds at least two frames and fits its 16-bit block index.
    return uint32_t(std::clamp<uint64_t>(frames, 2, 32767));
}

int CSynthController::PriorityFrom(const std::filesystem::path& engineFolder)
{
    long value = 0;
    if (engineFolder.empty() || !ReadNumber(engineFolder / "priority.txt", value)) {
        return kDefaultPriority;
    }
    // The file's number runs opposite to the priority: 4 gives -2, the default, and 0 gives 2.
    return int(2 - value);
}

bool CSynthController::OpenEngine()
{
    std::lock_guard lock(m_busy);
    if (m_synthesis.IsSynthesizerOpen()) {
        return true;
    }
    CAppSettings settings;
    settings.Load();
    m_engineVersion = settings.GetEngineVersion();
    // Without a registered voice database manager there is no engine folder, and no voice to
    // sing with: the engine is not looked for elsewhere.
    if (m_engineFolder.empty()) {
        return false;
    }
    // The engine loads and unloads the voice database manager as it makes instances.
    KeepMapped(CDeviceApp::DBManagerPath());
    // Only version 100 picks the older file name; any other version, the default 101 included,
    // picks ZGN1_1.dll.
    const char* name = m_engineVersion == 100 ? "ZGN.dll" : "ZGN1_1.dll";
    const std::string path = (m_engineFolder / name).string();
    if (m_synthesis.OpenSynthesizer(path.c_str()) == 0) {
        return false;
    }
    KeepMapped(path);
    return true;
}

bool CSynthController::LoadSequence(const std::vector<uint8_t>& image, const tagDeviceSynthesisStart& start)
{
    // Old streams and sequence go first, so a failed parse leaves no stale tracks for Start to
    // run.
    m_streams.clear();
    m_streamTracks.clear();
    m_sequence.reset();
    if (!m_database) {
        m_database = std::make_unique<CArdelDBManager>();
    }
    if (m_database->OpenDatabase()) {  // without it, singers and icons fall back to their defaults
        KeepMapped(CDeviceApp::DBManagerPath());
        KeepMapped("K4RO_JPN.DLL");
        KeepMapped("K4RO_ENG.DLL");
    }
    tagSequenceFileEnvironment environment;
    environment.database = m_database.get();
    CSequenceFileIO reader(environment);
    m_sequence = reader.OpenImage(image.data(), image.size());
    if (!m_sequence) {
        return false;
    }
    CxArdelMidiFile encoder;
    // An invalid presend falls back to 2000 ms for the encoder only; the synthesis still gets
    // start.presend in Start.
    encoder.m_presendTime = CxArdelMidiFile::IsValidPresendTime(long(start.presend)) ? start.presend : 2000;
    encoder.m_eventInterval = 0;
    encoder.m_dynamicsResolution = start.resolutions[0];
    encoder.m_vibratoDepthResolution = start.resolutions[1];
    encoder.m_vibratoRateResolution = start.resolutions[2];
    encoder.m_expressionDB = m_database->IsOpen() ? m_database->GetExpressionDB() : nullptr;
    const CSequenceTimeMap map = CxArdelMidiFile::CreateSequenceTimeMap(m_sequence->GetMasterTrack());
    TrackPosition position = m_sequence->GetHeadObjectPosition();
    int index = -1;
    while (CSequenceObject* current = m_sequence->GetNextObject(position)) {
        // index counts every track object from the head, muted or not, so bit k of the mask means
        // the k-th track; only the first 16 can be live.
        ++index;
        // Muted tracks and tracks the device does not sing get no stream.
        if (index >= 16 || ((start.liveTrackMask >> index) & 1) == 0 || current->GetMute() != 0) {
            continue;
        }
        std::unique_ptr<CArdelMidiBuffer> stream(encoder.EncodeSequenceTrack({current, &map}));
        // A track the encoder gives no stream for is skipped, so stream k and track k may differ:
        // mask 0b101 with both tracks encoded gives m_streamTracks {0, 2}.
        if (stream) {
            m_streams.push_back(std::move(stream));
            m_streamTracks.push_back(index);
        }
    }
    return !m_streams.empty();
}

bool CSynthController::Start(const std::vector<uint8_t>* image, const tagDeviceSynthesisStart& start)
{
    std::lock_guard lock(m_busy);
    // Cleared first so BasePosition and IsRunning, which take no lock, stop reporting a synthesis
    // that End is tearing down.
    m_running = false;
    m_synthesis.End();
    if (!m_synthesis.IsSynthesizerOpen()) {
        return false;
    }
    // A null image reuses the streams of the last load; with none loaded yet, the check below
    // gives false.
    if (image != nullptr && !LoadSequence(*image, start)) {
        return false;
    }
    if (m_streams.empty()) {
        return false;
    }
    m_playWait = start.playWait;
    m_ringFrames = RingFramesFor(m_engineFolder, start.sampleRate);
    m_priority = PriorityFrom(m_engineFolder);
    m_synthesis.SetSynthesisPriority(m_priority);
    // Everything is configured, each stream k attached as engine track k and the ring sized before
    // Begin starts the synthesis.
    m_synthesis.RTS_SetSynthesisParam(1, int(m_streams.size()), 1000, start.sampleRate, start.presend,
                                      int(start.chasePlay));
    m_synthesis.SetLeadTime(start.presend);
    for (size_t k = 0; k < m_streams.size(); ++k) {
        m_synthesis.RTS_SetArdelMidiBuffer(int(k), m_streams[k].get());
    }
    m_synthesis.RTS_SetRingBlocks(int16_t(m_ringFrames));
    // The start in engine milliseconds plus the PlayWait lead, the same offset SeekTo adds.
    const uint32_t current = m_synthesis.RTS_SampleToMs(start.startSample) + start.playWait;
    if (!m_synthesis.Begin(current)) {
        return false;
    }
    m_running = true;
    return true;
}

void CSynthController::Stop()
{
    std::lock_guard lock(m_busy);
    m_running = false;
    m_synthesis.End();
}

void CSynthController::Close()
{
    Stop();
    // Stop has released the lock again, so it is taken afresh for the teardown.
    std::lock_guard lock(m_busy);
    // The driver's close reports 0 once the engine is gone; a few tries, never an endless loop.
    for (int attempt = 0; attempt < 10 && m_synthesis.CloseSynthesizer() != 0; ++attempt) {
    }
    m_streams.clear();
    m_streamTracks.clear();
    m_sequence.reset();
    if (m_database) {
        m_database->CloseDatabase();
        m_database.reset();
    }
}

void CSynthController::SeekTo(uint64_t sample)
{
    std::lock_guard lock(m_busy);
    // A seek while stopped is ignored; the next Start sets the position.
    if (m_running) {
        m_synthesis.SeekTo(m_synthesis.RTS_SampleToMs(sample) + m_playWait);
    }
}

uint32_t CSynthController::SampleToMs(uint64_t samples) const
{
    return m_synthesis.RTS_SampleToMs(samples);
}

bool CSynthController::ReadSynthesized(uint32_t wantedMask, int64_t position, uint32_t frames,
                                       std::array<std::vector<int16_t>, kDeviceChannelCount>& buffers,
                                       std::array<uint32_t, kDeviceChannelCount>& counts)
{
    counts.fill(0);
    // The audio thread never waits: if the worker holds the lock this read returns nothing, and
    // while synthesis runs it counts as one read and one short read.
    std::unique_lock lock(m_busy, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (m_running.load()) {
            m_reads.fetch_add(1, std::memory_order_relaxed);
            m_shortReads.fetch_add(1, std::memory_order_relaxed);
        }
        return false;
    }
    if (!m_running.load()) {
        return false;
    }
    uint32_t read = 0;
    bool shortRead = false;
    for (size_t k = 0; k < m_streamTracks.size(); ++k) {
        const uint32_t channel = uint32_t(m_streamTracks[k]) + 2;
        // Tracks whose channel lies past the device's channels or is not in wantedMask keep a
        // count of 0.
        if (channel >= kDeviceChannelCount || ((wantedMask >> channel) & 1) == 0) {
            continue;
        }
        std::vector<int16_t>& buffer = buffers[channel];
        const uint32_t room = std::min<uint32_t>(frames, uint32_t(buffer.size()));
        counts[channel] = m_synthesis.ReadTrack(int(k), position, room, buffer.data());
        // read is the longest count of any channel: with 512 frames asked, channel 2 given 512 and
        // channel 5 given 300, read is 512 and the read is marked short.
        read = std::max(read, counts[channel]);
        shortRead = shortRead || counts[channel] < frames;
    }
    m_reads.fetch_add(1, std::memory_order_relaxed);
    if (shortRead) {
        m_shortReads.fetch_add(1, std::memory_order_relaxed);
    }
    if (read > 0) {
        // The synthesis is told the samples up to position + read are taken; nothing is reported
        // when no channel got any.
        m_synthesis.Consumed(position + read);
    }
    return read > 0;
}
