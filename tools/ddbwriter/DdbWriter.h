// The writer of voice database files (".ddb") and spectral track files ("SMS2"): it lays out
// every chunk the engine's readers expect, byte for byte, from a plain description (phonemes and
// their groups, keyword header, units with their entries and frame tracks, timbre models, track
// groups; frames with sinusoids in float or 8-bit form, levels, set-0 resonances as 16-bit codes
// and excitation, a residual envelope). Nothing in the engine writes these files; tests build
// fixtures with it and the synthetic singer builder (tools/mksinger) writes its databases with
// it. All values are written little-endian. Pure functions of their input; any thread.
// Failures: WriteFile answers false when the file cannot be written.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cx::ddbw {

// A growable little-endian byte buffer with nested chunks whose sizes are filled in at the end.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void F32(float v);
    void F64(double v);
    void Bytes(const void* data, size_t n);
    void Text(const std::string& s) { Bytes(s.data(), s.size()); }
    void Tag(const char* tag) { Bytes(tag, 4); }
    // Opens a chunk with the tag; EndChunk stores its size (header included).
    size_t BeginChunk(const char* tag);
    void EndChunk(size_t start);
    void PatchU32(size_t at, uint32_t v);
    void PatchU64(size_t at, uint64_t v);
    size_t Size() const { return bytes.size(); }

    std::vector<uint8_t> bytes;
};

struct FrameDesc {
    double time = 0.0;
    float pitchCents = 0.0f;              // stored in cents
    std::vector<float> frequencies;       // sinusoids (Hz); amplitudes below in dB
    std::vector<float> amplitudes;
    std::optional<float> dynamics;        // word 135 of the extra block
    std::optional<float> opening;         // word 134 of the extra block
    uint32_t leadWord = 0;
    // Model content (all optional; an empty field writes nothing).
    bool sinusoidBytes = false;           // 8-bit stored form of the sinusoid arrays
    std::optional<float> amplitudeLevel;  // amplitudes are then relative to it
    struct Resonance {
        double frequency = 1000.0, gain = -20.0, bandwidth = 200.0;
    };
    std::vector<Resonance> resonances;    // set 0, written as 16-bit codes
    struct Excitation {
        float gain = 0.0f, slopeDepth = 0.0f, slope = 0.0f;
        std::optional<Resonance> resonance;  // the excitation's own resonance
    };
    std::optional<Excitation> excitation;  // set 0
    std::vector<float> residualEnvelope;   // dB per bin over 0..22050 Hz, stored 8-bit
    float residualEnvelopeMin = -120.0f, residualEnvelopeMax = 0.0f;
    std::optional<float> residualLevel;
};

struct RegionDesc {
    double length = 0.0;
    std::vector<FrameDesc> frames;
    bool storeFrames = true;  // frames after the body (flag 0x80 of the second flag byte)
    uint8_t flags1 = 7;
    bool extended = false;    // write every extended field (mask 0x1FFF)
    std::vector<std::array<uint8_t, 16>> records;
};

struct TrackDesc {
    uint32_t index = 0;
    double framePeriod = 256.0 / 44100.0;
    uint32_t fieldFlags = 15;
    bool olderLayout = false;  // no flags word: field 1 first
    std::vector<RegionDesc> regions;
};

struct VibratoSampleDesc {
    uint32_t mask = 0x12;
    uint8_t keyByte = 4;
    float value = 0.0f;
    uint64_t field1 = 0, field2 = 0;     // mask bits 0x4 and 0x8
    std::array<uint32_t, 8> words{};     // mask bits 0x20..0x1000
};

struct EntryDesc {
    std::string name = "e";
    float key = 0.0f;
    double value = 0.0;
    int16_t defaultRegion = 0;
    uint32_t lazy = 1;
    float secondKey = 0.0f;                   // note-to-note entries
    std::vector<VibratoSampleDesc> samples;   // vibrato entries
    std::optional<TrackDesc> epr, res;
};

struct UnitDesc {
    int list = 4;                // 0 ART, 1 NAT, 2 NTN, 3 NRL, 4 STA, 5 VIB
    std::string style = "normal";
    uint32_t key = 0;
    std::vector<EntryDesc> entries;
    uint32_t redirect = 0;       // articulation units
    uint32_t redirectPhoneme = 0xFFFFFFFF;
    uint32_t redirectKey = 0xFFFFFFFF;
    uint32_t lazy = 0;
};

struct PhonemeDesc {
    std::string name;
    uint8_t attribute8 = 0;  // 0: the phoneme has a timbre model
    uint32_t attribute = 0;
};

struct PhonemeGroupDesc {
    std::string name;
    std::vector<std::string> members;  // stored with their dictionary index
};

struct TimbreModelDesc {
    std::string phoneme;
    std::array<std::vector<FrameDesc>, 3> items;  // "pitch", "dynamics", "opening"
};

struct DdbDesc {
    std::array<uint8_t, 8> header{'C', 'X', 'D', 'D', 'B', 0, 0, 1};
    std::string version = "1.0.0";
    std::string secondText;
    std::optional<uint32_t> versionLengthOverride;  // a stored length that lies
    std::string keywordText = "Name = \"test\"\nSamplingRate = 44100\nLanguage = \"japanese\"\n";
    std::vector<PhonemeDesc> phonemes;
    std::vector<PhonemeGroupDesc> groups;  // a "PHG " table follows the records when not empty
    std::vector<UnitDesc> units;
    std::vector<TimbreModelDesc> timbre;
};

// Chunk encoders, each appending one whole chunk.
void WriteFrame(ByteWriter& w, const FrameDesc& frame);
void WriteRegion(ByteWriter& w, const RegionDesc& region);
void WriteTrack(ByteWriter& w, const TrackDesc& track);
void WriteEntry(ByteWriter& w, int list, const EntryDesc& entry);
void WriteUnit(ByteWriter& w, const UnitDesc& unit);
void WriteDictionary(ByteWriter& w, const std::vector<PhonemeDesc>& phonemes,
                     const std::vector<PhonemeGroupDesc>& groups = {});
void WriteTimbreDb(ByteWriter& w, const std::vector<TimbreModelDesc>& models,
                   const std::vector<PhonemeDesc>& phonemes);

// The unit, kind and entry tags of list i.
const char* UnitTag(int list);
const char* EntryTag(int list);

std::vector<uint8_t> BuildDdb(const DdbDesc& desc);

struct TrackFileDesc {
    std::string tag = "SMS2";  // "SMS2", "SMS " or "FORM"
    bool blob = true;          // header blob with frame offsets and times
    struct Group {
        uint8_t type = 1;
        std::vector<TrackDesc> tracks;  // frames come from their regions (times are absolute)
    };
    std::vector<Group> groups;
};
std::vector<uint8_t> BuildTrackFile(const TrackFileDesc& desc);

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A plausible database: n phonemes ("a", "i", ... then "p12" ...), a stationary unit per
// phoneme (style "normal", key = phoneme index, 3 entries keyed 100, 200, 300) and further units
// spread over the other lists up to unitCount, every entry with short "EpR" and "RES" tracks.
DdbDesc MakeSyntheticDesc(int phonemeCount, int unitCount, int framesPerRegion = 8);

}  // namespace cx::ddbw
