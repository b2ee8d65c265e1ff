// The device file that carries the editor's data to the ReWire device: records {u32 type, u32
// length, payload}, little-endian: 0 and 1 (the master pair, empty), 2 + i for each track i with
// its rendered 16-bit samples (empty unless the track plays after synthesis), empty records for
// the rest of the 18 channels, 300 the output mode, 100 the tempo list (left out when empty) and
// 200 {live-track mask, size, the sequence file}. Track audio is copied from the track's WAVE
// file in 1 MB pieces through one buffer; each record states the bytes actually copied, so a
// WAVE file shorter than its header claims never shifts the records that follow.
//
// The file is written under a temporary name (mode 0600) in the same folder and renamed into
// place, so the device never reads a half-written file; it lives in the user's cache folder,
// never in a shared temporary folder. Any thread (one writer per path); failures are a false
// result with the old file left as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "seqlib/model/MasterTrack.h"

struct tagDeviceTempo {
    uint32_t position;  // ticks at 15,360 per quarter note
    uint32_t tempo;     // beats per minute x 1000
    bool operator==(const tagDeviceTempo&) const = default;
};
static_assert(sizeof(tagDeviceTempo) == 8);

struct tagDeviceFileTrack {
    int playMode = -1;
    std::filesystem::path wave;  // the rendered WAVE file
    uint32_t dataBytes = 0;      // what its header says of its samples
};

struct tagDeviceFileContent {
    uint32_t outputMode = 1;
    std::vector<tagDeviceFileTrack> tracks;  // at most 16 are written
    std::vector<tagDeviceTempo> tempos;
    uint32_t liveTrackMask = 0;
    std::vector<uint8_t> sequence;
};

class CReWireDeviceFile {
public:
    static constexpr const char* kFileName = "cantorixwav";
    static constexpr uint32_t kChannels = 18;
    static constexpr uint32_t kMaxTracks = kChannels - 2;
    static constexpr uint32_t kPieceBytes = 0x100000;
    static constexpr uint32_t kTypeOutputMode = 300;
    static constexpr uint32_t kTypeTempo = 100;
    static constexpr uint32_t kTypeSequence = 200;

    // Called with the context after each piece of audio that does not end its track; the
    // result is not used.
    using PieceCallback = int (*)(void* context);
    // Called after each track's record is written, with the track's index.
    using TrackCallback = std::function<void(int index)>;

    // "cantorixwav" in the user's cache folder; empty when that folder cannot be had.
    static std::filesystem::path DefaultPath();

    // The sequence's tempo map in the device's units: ticks x 32, and 60000000 / (microseconds
    // per quarter note) x 1000 truncated. An entry with a tempo of 0 has no meaning and is left
    // out.
    static std::vector<tagDeviceTempo> TempoList(const std::vector<tagTempoMap>& map);

    static bool Write(const std::filesystem::path& path, const tagDeviceFileContent& content,
                      PieceCallback callback = nullptr, void* context = nullptr,
                      const TrackCallback& afterTrack = {});
};
