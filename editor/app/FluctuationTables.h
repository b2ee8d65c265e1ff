// The three pitch fluctuation patterns of Randomize: smooth, slowly varying curves in units of
// the amplitude, read cyclically (each starts at 0.0 and closes back towards it). Data only,
// made by tools/mkfluctuation; any thread.
#pragma once

inline constexpr int kFluctuationPattern1Length = 4060;
inline constexpr int kFluctuationPattern2Length = 3400;
inline constexpr int kFluctuationPattern3Length = 3960;

extern const double kFluctuationPattern1[kFluctuationPattern1Length];
extern const double kFluctuationPattern2[kFluctuationPattern2Length];
extern const double kFluctuationPattern3[kFluctuationPattern3Length];
