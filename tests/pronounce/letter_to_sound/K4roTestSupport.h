// Drives a letter-to-sound instance as the lyric converter does (put a syllable, fetch until
// nothing is ready; at the end put no record and fetch the rest) and collects the records as
// {syllable text, phonemes}.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pronounce/letter_to_sound/K4ro.h"

namespace cxtest {

struct K4roRecord {
    std::string syllable;
    std::vector<std::string> phonemes;
    bool operator==(const K4roRecord&) const = default;
};

inline K4roRecord ToRecord(const k4ro_out& out)
{
    K4roRecord record{out.syllable[0], {}};
    for (int i = 0; i < out.count; ++i) record.phonemes.emplace_back(out.phoneme[i]);
    return record;
}

inline k4ro_in Syllable(const std::string& text)
{
    k4ro_in in{};
    std::strncpy(in.text, text.c_str(), sizeof in.text - 1);
    return in;
}

// put(record or null) and get(out) of one instance.
inline std::vector<K4roRecord> Convert(const std::function<int32_t(const k4ro_in*)>& put,
                                       const std::function<int32_t(k4ro_out*)>& get,
                                       const std::vector<std::string>& syllables)
{
    std::vector<K4roRecord> records;
    const auto fetch = [&] {
        k4ro_out out{};
        while (get(&out) == 0) records.push_back(ToRecord(out));
    };
    for (const std::string& s : syllables) {
        const k4ro_in in = Syllable(s);
        put(&in);
        fetch();
    }
    put(nullptr);
    fetch();
    return records;
}

inline std::string PrintRecords(const std::vector<K4roRecord>& records)
{
    std::string text;
    for (const K4roRecord& r : records) {
        text += "[" + r.syllable + ":";
        for (const std::string& p : r.phonemes) text += " '" + p + "'";
        text += "] ";
    }
    return text;
}

}  // namespace cxtest
