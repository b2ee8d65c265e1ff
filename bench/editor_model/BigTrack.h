// The benchmarks' song: one track of 10,000 notes of 240 ticks back to back after a singer at
// clock 0, a lyric on every note, head icons on half, vibratos on a quarter, and 22 lists of
// 2,000 break points.
#pragma once

#include <memory>

#include "seqlib/model/SequenceObject.h"

inline constexpr int kNotes = 10000;
inline constexpr int kPoints = 2000;

std::unique_ptr<CSequenceObject> BigTrack();
