// The synthesis instance's two constant tables: 527 pitch-jitter offsets in cents (a smooth,
// circular random sequence with mean about 0, standard deviation about 7.9, within -20.405 ..
// 18.061) and 1024 random draws in
// (0, 1). Built once on first use, identical in every process and on every run, so a song
// renders the same twice. Read-only after construction: any thread may read. Nothing fails.
#pragma once

#include <array>

namespace cx {

inline constexpr int kJitterTableSize = 527;
inline constexpr int kRandomTableSize = 1024;

const std::array<double, kJitterTableSize>& JitterTable();
const std::array<float, kRandomTableSize>& RandomTable();

}  // namespace cx
