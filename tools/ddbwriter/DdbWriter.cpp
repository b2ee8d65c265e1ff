/*
 * Builds the bytes of a voice database file and of a track file in memory from description
 * structs, and can fill a description with generated content. ByteWriter appends little-endian
 * values to its byte vector; each chunk is a tag followed by a 32-bit size that BeginChunk
 * reserves as zero and EndChunk patches once the contents are appended, so nested chunks must be
 * closed innermost first. The Write functions nest as the data does: a unit holds named entries,
 * an entry up to two tracks, a track regions, and a region may hold frames. BuildDdb and
 * BuildTrackFile also leave offset slots in an index and patch them once the data they point to
 * has been written, and WriteFile stores the finished vector on disk.
 */
#include "tools/ddbwriter/DdbWriter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>

namespace cx::ddbw {

// ---- bytes ----

void ByteWriter::U16(uint16_t v)
{
    // Low byte first: U16(0x1234) appends 34 then 12; U32, U64 and the patch functions keep the
    // same little-endian order.
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void ByteWriter::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(v >> (8 * i)));
}

void ByteWriter::U64(uint64_t v)
{
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
}

// The float's raw IEEE 754 bits are stored, not a converted number, so F32(1.0f) appends 00 00 80
// 3F.
void ByteWriter::F32(float v) { U32(std::bit_cast<uint32_t>(v)); }

void ByteWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void ByteWriter::Bytes(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
}

// Returns the chunk's start offset, which the caller keeps and hands to EndChunk; the size word
// stays zero until then.
size_t ByteWriter::BeginChunk(const char* tag)
{
    const size_t start = bytes.size();
    Tag(tag);
    U32(0);
    return start;
}

// The size sits four bytes after the start and counts from the tag's first byte, header included,
// so a chunk with no contents records 8.
void ByteWriter::EndChunk(size_t start) { PatchU32(start + 4, static_cast<uint32_t>(bytes.size() - start)); }

// Overwrites bytes already appended, so at must lie at least four bytes before the current end.
void ByteWriter::PatchU32(size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void ByteWriter::PatchU64(size_t at, uint64_t v)
{
    PatchU32(at, uint32_t(v));
    PatchU32(at + 4, uint32_t(v >> 32));
}

namespace {

// A name made of a letter and a number ("e0", "s1").
std::string Numbered(char prefix, size_t n)
{
    std::string name(1, prefix);
    name += std::to_string(n);
    return name;
}

// An array's child entry: the name, then the child chunk written by fn.
template <class Fn>
void NamedChild(ByteWriter& w, const std::string& name, Fn fn)
{
    // Only the length prefix delimits the name; no terminator is written.
    w.U32(static_cast<uint32_t>(name.size()));
    w.Text(name);
    fn();
}

constexpr const char* kUnitTags[6] = {"ARTu", "NATu", "NTNu", "NRLu", "STAu", "VIBu"};
constexpr const char* kEntryTags[6] = {"ARTp", "NATp", "NTNp", "NRLp", "STAp", "VIBp"};

}  // namespace

// Lists outside 0..5 are clamped, so 7 maps to the last tag and -1 to the first.
const char* UnitTag(int list) { return kUnitTags[std::clamp(list, 0, 5)]; }
const char* EntryTag(int list) { return kEntryTags[std::clamp(list, 0, 5)]; }

// ---- chunks ----

void WriteFrame(ByteWriter& w, const FrameDesc& f)
{
    // After the lead word, time and flags, the parts follow in a fixed order, each written only
    // when its flag bit is set: sinusoids, the pitch (always), amplitude level, residual level,
    // the opening/dynamics block, resonances, excitation, then an ENV chunk for the residual
    // envelope.
    const size_t start = w.BeginChunk("FRM ");
    const bool sinusoids = !f.frequencies.empty();
    const bool extra = f.dynamics || f.opening;
    const bool residual = !f.residualEnvelope.empty();
    uint32_t flags = 0x200u | 0x80000000u;  // pitch, in cents
    if (sinusoids)
        flags |= 0x1 | 0x2;  // amplitudes, frequencies
    // The byte encoding applies only when sinusoids are present, so sinusoidBytes alone sets no
    // bit.
    if (sinusoids && f.sinusoidBytes)
        flags |= 0x40000000u;
    if (f.amplitudeLevel)
        flags |= 0x400;
    if (f.residualLevel)
        flags |= 0x800;
    if (extra)
        flags |= 0x2000;
    if (residual)
        flags |= 0x100;
    if (!f.resonances.empty())
        flags |= 0x200000 | 0x10000;  // set-0 resonances as 16-bit codes
    if (f.excitation)
        flags |= 0x400000;
    w.U32(f.leadWord);
    w.F64(f.time);
    w.U32(flags);
    if (sinusoids) {
        const size_t n = f.frequencies.size();
        w.U32(static_cast<uint32_t>(n));
        // Amplitudes may be fewer than frequencies; the missing ones are written as -20.
        auto amplitude = [&](size_t i) { return i < f.amplitudes.size() ? f.amplitudes[i] : -20.0f; };
        if (f.sinusoidBytes) {
            // frequency i + b / 127.5 (multiples of the pitch); amplitude b * 200 / 254 - 100
            // relative to the level (b * 100 / 254 - 100 without one); 255 = none.
            for (size_t i = 0; i < n; ++i)
                w.U8(uint8_t(std::clamp(std::lround((f.frequencies[i] - float(i)) * 127.5), 0L, 255L)));
            // Worked example: frequency 2.5 at index 2 gives 0.5 × 127.5 = 63.75, stored as 64;
            // amplitude -10 with a level gives 90 × 1.27 = 114.3, stored as 114, and without one
            // 90 × 2.54 = 228.6, stored as 229.
            const double scale = f.amplitudeLevel ? 254.0 / 200.0 : 254.0 / 100.0;
            for (size_t i = 0; i < n; ++i) {
                const float a = amplitude(i);
                // Any amplitude of 10000 or more becomes the none marker 255; all others clamp to
                // 0..254, so the formula never produces 255.
                w.U8(a >= 10000.0f ? 255 : uint8_t(std::clamp(std::lround((a + 100.0) * scale), 0L, 254L)));
            }
        } else {
            for (float v : f.frequencies)
                w.F32(v);
            for (size_t i = 0; i < n; ++i)
                w.F32(amplitude(i));
        }
    }
    // The pitch is written in every frame, matching the pitch bits set unconditionally above.
    w.F32(f.pitchCents);
    if (f.amplitudeLevel)
        w.F32(*f.amplitudeLevel);
    if (f.residualLevel)
        w.F32(*f.residualLevel);
    if (extra) {
        // Sub-mask bits 0x10000 (word 134) and 0x20000 (word 135), stored in bit order.
        uint32_t sub = 0;
        if (f.opening)
            sub |= 0x10000;
        if (f.dynamics)
            sub |= 0x20000;
        w.U32(sub);
        if (f.opening)
            w.F32(*f.opening);
        if (f.dynamics)
            w.F32(*f.dynamics);
    }
    if (!f.resonances.empty()) {
        // Codes: frequency F * 22050 / 65535 Hz; gain G * 0.00183113851 - 100 dB, with 0xFFFE
        // for +20 dB and above (0 would be -200 dB); bandwidth B * 0.0228885328 Hz, with 0xFFFF
        // for 1500 Hz and above.
        w.U32(static_cast<uint32_t>(f.resonances.size()));
        for (const FrameDesc::Resonance& r : f.resonances) {
            // Example: 1000 Hz becomes 1000 × 65535 / 22050 ≈ 2972.1, stored as 2972; anything
            // above 22050 Hz clamps to 65535.
            w.U32(uint32_t(std::clamp(std::lround(r.frequency * 65535.0 / 22050.0), 0L, 65535L)));
            // The formula's result is clamped to 1..65533, so 0 and 65534 and above never come
            // from it; 0 dB gives about 54611 and -100 dB or lower gives 1.
            w.U32(r.gain >= 20.0 ? 0xFFFEu
                                 : uint32_t(std::clamp(std::lround((r.gain + 100.0) / 0.0018311385103688218), 1L,
                                                       65533L)));
            // A 100 Hz bandwidth gives 100 / 0.0228885 ≈ 4369; the clamp to 65534 leaves 65535 for
            // the 1500 Hz case alone.
            w.U32(r.bandwidth >= 1500.0 ? 0xFFFFu
                                        : uint32_t(std::clamp(std::lround(r.bandwidth / 0.02288853284504463), 0L,
                                                              65534L)));
        }
    }
    if (f.excitation) {
        w.F32(f.excitation->gain);
        w.F32(f.excitation->slopeDepth);  // present in "SMS2" streams, the default file id
        w.F32(f.excitation->slope);
        // This word tells whether the three doubles of the excitation resonance follow.
        w.U32(f.excitation->resonance ? 1u : 0u);
        if (const auto& r = f.excitation->resonance) {
            w.F64(r->frequency);
            w.F64(r->gain);
            w.F64(r->bandwidth);
        }
    }
    if (residual) {
        // A sample array of 8-bit values between the bounds: real, linear.
        const size_t env = w.BeginChunk("ENV ");
        // lo is written twice, once as the lower bound and once more after hi.
        w.U32((1u << 17) | (1u << 18) | (1u << 21));
        w.U32(static_cast<uint32_t>(f.residualEnvelope.size()));
        const float lo = f.residualEnvelopeMin, hi = f.residualEnvelopeMax;
        w.F32(lo);
        w.F32(hi);
        w.F32(lo);
        // Example with lo -80 and hi 0: a value of -40 gives 0.5 × 255 = 127.5, rounded to 128;
        // values outside the bounds clamp to 0 or 255.
        for (float v : f.residualEnvelope)
            w.U8(uint8_t(std::clamp(std::lround((v - lo) / (hi - lo) * 255.0), 0L, 255L)));
        w.EndChunk(env);
    }
    w.EndChunk(start);
}

void WriteRegion(ByteWriter& w, const RegionDesc& r)
{
    // Flag byte 2 records which optional blocks follow (0x1 the extended block, 0x8 the records,
    // 0x80 the frames); flag byte 1 is passed through from the description.
    const size_t start = w.BeginChunk("RGN ");
    uint8_t flags2 = 0;
    if (r.extended)
        flags2 |= 0x1;
    if (!r.records.empty())
        flags2 |= 0x8;
    if (r.storeFrames)
        flags2 |= 0x80;
    w.F64(r.length);
    w.U8(r.flags1);
    w.U8(flags2);
    // The extended block has fixed content: a mask word, the indices 0 to 7, two -1.0 doubles and
    // 80 + 160 + 28 = 268 zero bytes taken from one 160-byte zero buffer.
    if (r.extended) {
        w.U32(0x1FFF);
        for (int i = 0; i < 8; ++i)
            w.U32(uint32_t(i));
        w.F64(-1.0);
        w.F64(-1.0);
        const std::vector<uint8_t> zeros(160, 0);
        w.Bytes(zeros.data(), 80);
        w.Bytes(zeros.data(), 160);
        w.Bytes(zeros.data(), 28);
    }
    if (!r.records.empty()) {
        w.U32(static_cast<uint32_t>(r.records.size()));
        // Records are copied raw after their count, with no per-record length.
        for (const auto& rec : r.records)
            w.Bytes(rec.data(), rec.size());
    }
    w.U8(0);  // flags 3: no envelope
    // Frames are written here only when storeFrames is set; BuildTrackFile clears it so that
    // frames can be laid out after the groups.
    if (r.storeFrames) {
        w.U32(static_cast<uint32_t>(r.frames.size()));
        for (const FrameDesc& f : r.frames)
            WriteFrame(w, f);
    }
    w.EndChunk(start);
}

void WriteTrack(ByteWriter& w, const TrackDesc& t)
{
    const size_t start = w.BeginChunk("GTRK");
    w.U32(t.index);
    // The older layout always writes the three fixed fields with no mask; the newer one writes the
    // mask and then only the fields whose bits are set, in bit order.
    if (t.olderLayout) {
        w.F32(22050.0f);
        w.F64(t.framePeriod);
        w.F32(2.0f);
    } else {
        w.U32(t.fieldFlags);
        if (t.fieldFlags & 0x1)
            w.F32(22050.0f);
        if (t.fieldFlags & 0x2)
            w.F64(t.framePeriod);
        if (t.fieldFlags & 0x4)
            w.F32(2.0f);
        if (t.fieldFlags & 0x8)
            w.U8(11);
    }
    w.U32(static_cast<uint32_t>(t.regions.size()));
    for (const RegionDesc& r : t.regions)
        WriteRegion(w, r);
    w.EndChunk(start);
}

void WriteEntry(ByteWriter& w, int list, const EntryDesc& e)
{
    // The common head is followed by a list-dependent tail: one zero word for list 4; a zero, the
    // second key and a zero for list 2; a vibrato sample array for list 5; other lists have no
    // tail.
    const size_t start = w.BeginChunk(EntryTag(list));
    w.U32(0);  // storage mode
    w.U32(e.lazy);
    w.F64(e.value);
    w.I16(e.defaultRegion);
    w.F32(e.key);
    w.U32(0);
    w.U32(0);
    if (list == 4) {
        w.U32(0);
    } else if (list == 2) {
        w.U32(0);
        w.F32(e.secondKey);
        w.U32(0);
    } else if (list == 5) {
        w.U32(15);
        for (int i = 0; i < 4; ++i)
            w.U32(0);
        const size_t arr = w.BeginChunk("ARR ");
        w.U32(0);
        w.U32(0);
        w.U32(static_cast<uint32_t>(e.samples.size()));
        for (size_t i = 0; i < e.samples.size(); ++i) {
            const VibratoSampleDesc& s = e.samples[i];
            NamedChild(w, Numbered('s', i), [&] {
                const size_t vs = w.BeginChunk("VIs ");
                // Bit 0x2000 is always cleared, whatever the description holds; the remaining bits
                // choose fields in bit order. Example: mask 0x12 writes only keyByte and value,
                // while 0x1FFF writes every field including all eight words (bits 0x20 to 0x1000).
                const uint32_t mask = s.mask & ~0x2000u;  // no envelope
                w.U32(mask);
                // Bit 0x1 writes a constant all-ones word; no field of the sample feeds it.
                if (mask & 0x1)
                    w.U32(0xFFFFFFFF);
                if (mask & 0x2)
                    w.U8(s.keyByte);
                if (mask & 0x4)
                    w.U64(s.field1);
                if (mask & 0x8)
                    w.U64(s.field2);
                if (mask & 0x10)
                    w.F32(s.value);
                for (int b = 0; b < 8; ++b)
                    if (mask & (0x20u << b))
                        w.U32(s.words[size_t(b)]);
                w.EndChunk(vs);
            });
        }
        w.EndChunk(arr);
    }
    // The count matches the named children that follow, EpR first and then RES.
    const uint32_t tracks = (e.epr ? 1 : 0) + (e.res ? 1 : 0);
    w.U32(tracks);
    if (e.epr)
        NamedChild(w, "EpR", [&] { WriteTrack(w, *e.epr); });
    if (e.res)
        NamedChild(w, "RES", [&] { WriteTrack(w, *e.res); });
    w.EndChunk(start);
}

void WriteUnit(ByteWriter& w, const UnitDesc& u)
{
    // List 0 adds a zero and three redirect words and list 4 two all-ones words; the tag clamps
    // the list, but these tests compare the raw value.
    const size_t start = w.BeginChunk(UnitTag(u.list));
    w.U32(0);  // storage mode
    w.U32(u.lazy);
    w.U32(u.key);
    if (u.list == 0) {
        w.U32(0);
        w.U32(u.redirect);
        w.U32(u.redirectPhoneme);
        w.U32(u.redirectKey);
    } else if (u.list == 4) {
        w.U32(0xFFFFFFFF);
        w.U32(0xFFFFFFFF);
    }
    w.U32(static_cast<uint32_t>(u.entries.size()));
    for (const EntryDesc& e : u.entries)
        NamedChild(w, e.name, [&] { WriteEntry(w, u.list, e); });
    w.EndChunk(start);
}

void WriteDictionary(ByteWriter& w, const std::vector<PhonemeDesc>& phonemes, const std::vector<PhonemeGroupDesc>& groups)
{
    const size_t start = w.BeginChunk("PHDC");
    // The leading word is 4 when a group chunk follows and 0 otherwise.
    w.U32(groups.empty() ? 0 : 4);
    w.U32(static_cast<uint32_t>(phonemes.size()));
    for (const PhonemeDesc& p : phonemes) {
        char name[18] = {};
        // Names fill an 18-byte field and are cut at 17 characters, so the last byte stays zero;
        // "ky" is stored as k, y and 16 zero bytes.
        std::memcpy(name, p.name.data(), std::min<size_t>(p.name.size(), 17));
        w.Bytes(name, sizeof name);
        w.U32(p.attribute);
        w.U32(0);
        w.U32(0);
        w.U8(p.attribute8);
    }
    if (!groups.empty()) {
        const size_t phg = w.BeginChunk("PHG ");
        w.U32(static_cast<uint32_t>(groups.size()));
        for (const PhonemeGroupDesc& g : groups) {
            w.U32(static_cast<uint32_t>(g.name.size()));
            w.Text(g.name);
            w.U32(static_cast<uint32_t>(g.members.size()));
            for (const std::string& m : g.members) {
                // A member not found among the phonemes is written as index -1 (0xFFFFFFFF); with
                // repeated names the first match is used.
                int32_t index = -1;
                for (size_t i = 0; i < phonemes.size(); ++i)
                    if (phonemes[i].name == m) {
                        index = int32_t(i);
                        break;
                    }
                w.U32(static_cast<uint32_t>(index));
                w.U32(static_cast<uint32_t>(m.size()));
                w.Text(m);
            }
        }
        w.EndChunk(phg);
    }
    w.EndChunk(start);
}

void WriteTimbreDb(ByteWriter& w, const std::vector<TimbreModelDesc>& models, const std::vector<PhonemeDesc>& phonemes)
{
    const size_t tdb = w.BeginChunk("TDB ");
    w.U32(1);  // directory storage
    w.U32(0);
    // An array chunk with one named child per model, each wrapped in its own TMM chunk; the
    // storage word and a zero word precede it.
    const size_t arr = w.BeginChunk("TMM ");
    w.U32(0);
    w.U32(0);
    w.U32(static_cast<uint32_t>(models.size()));
    for (const TimbreModelDesc& m : models) {
        // The index stays 0xFFFFFFFF when the phoneme is unknown; the search does not stop early,
        // so with repeated names the last match is used.
        uint32_t index = 0xFFFFFFFF;
        for (size_t i = 0; i < phonemes.size(); ++i)
            if (phonemes[i].name == m.phoneme)
                index = uint32_t(i);
        NamedChild(w, m.phoneme, [&] {
            const size_t tmm = w.BeginChunk("TMM ");
            w.U32(index);
            for (const auto& items : m.items) {
                const size_t a = w.BeginChunk("ARR ");
                w.U32(0);
                w.U32(0);
                w.U32(static_cast<uint32_t>(items.size()));
                for (size_t k = 0; k < items.size(); ++k)
                    NamedChild(w, Numbered('i', k), [&] {
                        // Each item is a TMF chunk holding the frame followed by a TMR chunk with
                        // the item index and a zero 64-bit value.
                        const size_t tmf = w.BeginChunk("TMF ");
                        WriteFrame(w, items[k]);
                        const size_t tmr = w.BeginChunk("TMR ");
                        w.U32(uint32_t(k));
                        w.U64(0);
                        w.EndChunk(tmr);
                        w.EndChunk(tmf);
                    });
                w.EndChunk(a);
            }
            w.EndChunk(tmm);
        });
    }
    w.EndChunk(arr);
    w.U32(0);  // no phoneme units stored
    w.EndChunk(tdb);
}

// ---- files ----

std::vector<uint8_t> BuildDdb(const DdbDesc& desc)
{
    // Index lists in order: per list, styles in order of first appearance.
    struct Style {
        std::string name;
        std::vector<size_t> units;
    };
    // Units are grouped by list, then by style in order of first appearance; within a style, units
    // keep their description order.
    std::array<std::vector<Style>, 6> lists;
    for (size_t u = 0; u < desc.units.size(); ++u) {
        auto& styles = lists[size_t(std::clamp(desc.units[u].list, 0, 5))];
        auto it = std::find_if(styles.begin(), styles.end(), [&](const Style& s) { return s.name == desc.units[u].style; });
        if (it == styles.end()) {
            styles.push_back({desc.units[u].style, {}});
            it = styles.end() - 1;
        }
        it->units.push_back(u);
    }
    // Entry names join the style, an underscore and the key: style "a" with key 3 becomes "a_3",
    // and an empty style gives "_3".
    auto entryName = [&](size_t u) { return desc.units[u].style + Numbered('_', desc.units[u].key); };

    ByteWriter w;
    // The header bytes are copied verbatim; every offset below counts from the start of the
    // output, header included.
    w.Bytes(desc.header.data(), desc.header.size());
    const size_t descriptors = w.Size();
    // Eight 16-byte (offset, size) descriptors are reserved; only the first four are patched
    // below, the rest stay zero.
    for (int i = 0; i < 8; ++i)
        w.U64(0);
    // For each unit, the position of its 16-byte offset and size slot in the index, filled once
    // the unit is written.
    std::vector<size_t> offsetSlots(desc.units.size());
    for (const auto& styles : lists) {
        // Each of the six lists writes its style count even when zero, so an empty description
        // still yields an index of six zero counts.
        w.U16(static_cast<uint16_t>(styles.size()));
        for (const Style& s : styles) {
            w.U16(static_cast<uint16_t>(s.name.size()));
            w.Text(s.name);
            w.U16(static_cast<uint16_t>(s.units.size()));
            for (size_t u : s.units) {
                const std::string n = entryName(u);
                w.U16(static_cast<uint16_t>(n.size()));
                w.Text(n);
                offsetSlots[u] = w.Size();
                w.U64(0);
                w.U64(0);
            }
        }
    }
    // Patches descriptor i with the section's start and its length up to the current end, so it
    // must run right after that section is written.
    auto section = [&](int i, size_t start) {
        w.PatchU64(descriptors + size_t(i) * 16, start);
        w.PatchU64(descriptors + size_t(i) * 16 + 8, w.Size() - start);
    };
    size_t start = w.Size();
    // The override lets the length prefix differ from the number of text bytes that follow.
    w.U32(desc.versionLengthOverride ? *desc.versionLengthOverride : static_cast<uint32_t>(desc.version.size()));
    w.Text(desc.version);
    w.U32(static_cast<uint32_t>(desc.secondText.size()));
    w.Text(desc.secondText);
    section(0, start);
    start = w.Size();
    w.Text(desc.keywordText);
    section(1, start);
    start = w.Size();
    // Sixteen zero bytes lead section 2 and are counted in its size.
    for (int i = 0; i < 16; ++i)
        w.U8(0);
    WriteDictionary(w, desc.phonemes, desc.groups);
    section(2, start);
    start = w.Size();
    WriteTimbreDb(w, desc.timbre, desc.phonemes);
    section(3, start);
    // Units are written in description order, not index order, so the slots recorded above are
    // what tie each index entry to its data.
    for (size_t u = 0; u < desc.units.size(); ++u) {
        const size_t at = w.Size();
        WriteUnit(w, desc.units[u]);
        w.PatchU64(offsetSlots[u], at);
        w.PatchU64(offsetSlots[u] + 8, w.Size() - at);
    }
    return std::move(w.bytes);
}

std::vector<uint8_t> BuildTrackFile(const TrackFileDesc& desc)
{
    // Tracks in file order, their frames laid out after the groups.
    std::vector<const TrackDesc*> tracks;
    // Pointers into desc keep the tracks in file order: group by group, then in order within each
    // group.
    for (const auto& g : desc.groups)
        for (const TrackDesc& t : g.tracks)
            tracks.push_back(&t);
    // The frames of all of a track's regions are flattened into one list in region order.
    auto framesOf = [](const TrackDesc& t) {
        std::vector<FrameDesc> frames;
        for (const RegionDesc& r : t.regions)
            frames.insert(frames.end(), r.frames.begin(), r.frames.end());
        return frames;
    };
    // A "FORM" tag selects the old layout: one zero word, no group count, and never a blob.
    const bool old = desc.tag == "FORM";
    const bool blob = desc.blob && !old;
    ByteWriter w;
    const size_t file = w.BeginChunk(desc.tag.c_str());
    size_t blobStart = 0;
    std::vector<std::vector<size_t>> offsetSlots(tracks.size());
    if (old) {
        w.U32(0);
    } else if (blob) {
        // The blob's size word is patched later with the byte count from just after it to the
        // blob's end, which includes the passed-over word.
        const size_t sizeAt = w.Size();
        w.U32(0);
        blobStart = w.Size();
        w.U32(0);  // passed over
        for (size_t t = 0; t < tracks.size(); ++t) {
            const auto frames = framesOf(*tracks[t]);
            double length = 0.0;
            for (const RegionDesc& r : tracks[t]->regions)
                length += r.length;
            // Per track: index, the sum of its region lengths (0.5 and 0.25 give 0.75), frame
            // count, then per frame a 32-bit offset slot and its time.
            w.U32(tracks[t]->index);
            w.F64(length);
            w.U32(static_cast<uint32_t>(frames.size()));
            for (const FrameDesc& f : frames) {
                offsetSlots[t].push_back(w.Size());
                w.U32(0);
                w.F64(f.time);
            }
        }
        w.PatchU32(sizeAt, static_cast<uint32_t>(w.Size() - blobStart));
    } else {
        w.U32(0);
    }
    if (!old)
        w.U32(static_cast<uint32_t>(desc.groups.size()));
    for (const auto& g : desc.groups) {
        const size_t gen = w.BeginChunk("GEN ");
        w.U8(g.type);
        // Each track is copied so storeFrames can be cleared without touching desc; its regions
        // are written without frames, which follow all groups.
        for (TrackDesc t : g.tracks) {
            for (RegionDesc& r : t.regions)
                r.storeFrames = false;
            WriteTrack(w, t);
        }
        w.EndChunk(gen);
    }
    // Frames follow all groups in the same track and frame order as the blob, so slot k of track t
    // is patched with that frame's absolute offset.
    for (size_t t = 0; t < tracks.size(); ++t) {
        const auto frames = framesOf(*tracks[t]);
        for (size_t k = 0; k < frames.size(); ++k) {
            if (blob)
                w.PatchU32(offsetSlots[t][k], static_cast<uint32_t>(w.Size()));
            WriteFrame(w, frames[k]);
        }
    }
    w.EndChunk(file);
    return std::move(w.bytes);
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // An empty vector writes nothing but still leaves an empty file; fclose's result counts too,
    // so errors reported only at close make the call fail.
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

DdbDesc MakeSyntheticDesc(int phonemeCount, int unitCount, int framesPerRegion)
{
    static const char* kNames[] = {"a", "i", "M", "e", "o", "k", "s", "t", "n", "h", "m", "j", "4", "w",
                                   "g", "z", "d", "b", "p", "N", "ts", "S", "tS", "dZ", "Z", "f", "v",
                                   "r", "l", "ky", "gy", "ny", "hy", "by", "py", "my", "ry", "Sil", "?", "N\\"};
    DdbDesc desc;
    // Phonemes past the fixed list are named p<i>, such as p40; attribute8 is 0 for the first five
    // and 1 for the rest.
    for (int i = 0; i < phonemeCount; ++i) {
        PhonemeDesc p;
        p.name = i < int(std::size(kNames)) ? kNames[i] : Numbered('p', i);
        p.attribute8 = i < 5 ? 0 : 1;
        desc.phonemes.push_back(p);
    }
    // One frame period of 256 samples at 44100 Hz, about 5.8 ms; frame k starts at k periods and a
    // region spans framesPerRegion periods.
    const double period = 256.0 / 44100.0;
    // Each generated track has one region of frames that differ only in time, each with four
    // sinusoids and the given pitch.
    auto track = [&](uint32_t index, float pitch) {
        TrackDesc t;
        t.index = index;
        RegionDesc r;
        r.length = framesPerRegion * period;
        for (int k = 0; k < framesPerRegion; ++k) {
            FrameDesc f;
            f.time = k * period;
            f.pitchCents = pitch;
            f.frequencies = {220.0f, 440.0f, 660.0f, 880.0f};
            f.amplitudes = {-10.0f, -16.0f, -22.0f, -30.0f};
            r.frames.push_back(f);
        }
        t.regions.push_back(r);
        return t;
    };
    auto entries = [&](int list, int n) {
        std::vector<EntryDesc> out;
        for (int k = 0; k < n; ++k) {
            EntryDesc e;
            e.name = Numbered('e', k);
            // Entry k gets key 100 × (k + 1), a second key 200 above it and a pitch of -1200 +
            // 100k cents on both tracks; entry 2 thus has key 300, second key 500 and pitch -1000.
            e.key = 100.0f * float(k + 1);
            e.secondKey = e.key + 200.0f;
            e.epr = track(0, -1200.0f + 100.0f * float(k));
            e.res = track(1, -1200.0f + 100.0f * float(k));
            if (list == 5)
                e.samples = {{0x3FFF & ~0x2000u, 4, 5.0f + float(k)}, {0x12, 2, 6.0f + float(k)}};
            out.push_back(std::move(e));
        }
        return out;
    };
    // List-4 units come first, one per phoneme keyed by its index, with three entries each,
    // stopping early once unitCount is reached.
    for (int i = 0; i < phonemeCount && int(desc.units.size()) < unitCount; ++i) {
        UnitDesc u;
        u.list = 4;
        u.key = uint32_t(i);
        u.entries = entries(4, 3);
        desc.units.push_back(std::move(u));
    }
    static const int kOtherLists[] = {0, 1, 2, 3, 5};
    // The remaining units cycle through lists 0, 1, 2, 3 and 5 with two entries each, and round
    // counts completed cycles. Example with three phonemes: k = 5 is list 0 in round 1, styled "i"
    // with key 2.
    for (int k = 0; int(desc.units.size()) < unitCount; ++k) {
        UnitDesc u;
        u.list = kOtherLists[k % 5];
        const int round = k / 5;
        if (u.list == 0) {
            u.style = desc.phonemes[size_t(round % std::max(phonemeCount, 1))].name;
            u.key = uint32_t((round + 1) % std::max(phonemeCount, 1));
        } else {
            u.key = uint32_t(round);
        }
        u.entries = entries(u.list, 2);
        desc.units.push_back(std::move(u));
    }
    // Timbre models cover at most the first five phonemes, each with three item lists of three
    // frames whose pitch, dynamics and opening step with k (-1200, -600, 0 cents; 0, 20, 40; 0,
    // 0.5, 1).
    for (int i = 0; i < std::min(phonemeCount, 5); ++i) {
        TimbreModelDesc m;
        m.phoneme = desc.phonemes[size_t(i)].name;
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 3; ++k) {
                FrameDesc f;
                f.pitchCents = -1200.0f + 600.0f * float(k);
                f.dynamics = 20.0f * float(k);
                f.opening = 0.5f * float(k);
                m.items[size_t(a)].push_back(f);
            }
        desc.timbre.push_back(std::move(m));
    }
    return desc;
}

}  // namespace cx::ddbw
