// Builds Standard MIDI File images byte by byte for the tests: a header chunk and track
// chunks whose bodies the test writes as raw bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace cxtest {

using Bytes = std::vector<uint8_t>;

// The most significant byte comes first, as SMF lengths are stored: 6 becomes 00 00 00 06.
inline void PutBigEndian32(Bytes& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// declaredLength is written as given and never checked against body.size(), so a test can build
// chunks that claim more or fewer bytes than follow them.
inline void PutChunk(Bytes& out, const char* id, const Bytes& body, uint32_t declaredLength)
{
    out.insert(out.end(), id, id + 4);
    PutBigEndian32(out, declaredLength);
    out.insert(out.end(), body.begin(), body.end());
}

// With declaredTracks negative the header counts the tracks actually passed; any other value is
// written instead, even if it disagrees with the MTrk chunks present.
inline Bytes Smf(uint16_t format, uint16_t division, std::initializer_list<Bytes> tracks, int declaredTracks = -1)
{
    Bytes out;
    uint16_t n = static_cast<uint16_t>(declaredTracks < 0 ? tracks.size() : declaredTracks);
    PutChunk(out, "MThd",
             {static_cast<uint8_t>(format >> 8), static_cast<uint8_t>(format), static_cast<uint8_t>(n >> 8),
              static_cast<uint8_t>(n), static_cast<uint8_t>(division >> 8), static_cast<uint8_t>(division)},
             6);
    for (const Bytes& t : tracks) {
        PutChunk(out, "MTrk", t, static_cast<uint32_t>(t.size()));
    }
    return out;
}

// The end-of-track meta event with a zero delta, for appending to track bodies.
inline const Bytes kEndOfTrack = {0x00, 0xFF, 0x2F, 0x00};

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace cxtest
