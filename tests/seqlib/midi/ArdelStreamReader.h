// Test-side reading of an engine stream buffer: its entries with their ticks and bytes, and the
// NRPN groups they spell out (one record per parameter 0, holding every parameter that follows).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "seqlib/midi/ArdelMidiBuffer.h"

namespace cxtest {

struct StreamEntry {
    uint32_t tick;
    tagArdelMidiEntry entry;
    std::vector<uint8_t> bytes;
};

struct Group {
    uint32_t tick = 0;   // of the entry that opened it
    uint32_t time = 0;   // that entry's time
    int channel = 0;
    int group = -1;
    std::map<int, std::pair<int, int>> params;  // parameter -> (msb, lsb or -1)
    std::vector<int> order;                      // parameter numbers in the order sent
    int Msb(int p) const { auto it = params.find(p); return it == params.end() ? -1 : it->second.first; }
    int Lsb(int p) const { auto it = params.find(p); return it == params.end() ? -1 : it->second.second; }
    int Delay() const { return Msb(1) * 128 + Lsb(1); }
    int Has(int p) const { return params.count(p) ? 1 : 0; }
};

inline std::vector<StreamEntry> Entries(CArdelMidiBuffer& buffer)
{
    std::vector<StreamEntry> out;
    buffer.SeekToBegin();
    tagArdelMidiEntry e{};
    while (buffer.ReadNextEntry(&e)) {
        StreamEntry s{buffer.GetPosition(), e, std::vector<uint8_t>(e.size)};
        if (e.size) {
            buffer.ReadEvent(e.offset, s.bytes.data(), e.size);
        }
        out.push_back(std::move(s));
    }
    return out;
}

// Groups of an unfiltered stream (every group opens with parameter 0).
inline std::vector<Group> Groups(CArdelMidiBuffer& buffer)
{
    std::vector<Group> out;
    int param = -1;
    int groupByte = -1;
    for (const StreamEntry& s : Entries(buffer)) {
        for (size_t k = 0; k + 3 <= s.bytes.size(); k += 3) {
            const uint8_t status = s.bytes[k], cc = s.bytes[k + 1], v = s.bytes[k + 2];
            if ((status & 0xF0) != 0xB0) {
                continue;
            }
            if (cc == kCcNrpnMsb) {
                groupByte = v;
            } else if (cc == kCcNrpnLsb) {
                param = v;
                if (v == 0) {
                    Group g;
                    g.tick = s.tick;
                    g.time = s.entry.time;
                    g.channel = status & 0x0F;
                    g.group = groupByte;
                    out.push_back(g);
                }
            } else if (cc == kCcDataMsb && !out.empty()) {
                out.back().params[param] = {v, -1};
                out.back().order.push_back(param);
            } else if (cc == kCcDataLsb && !out.empty()) {
                out.back().params[param].second = v;
            }
        }
    }
    return out;
}

}  // namespace cxtest
