// The note planner of the track score builder (CTrackScoreBuilder::PlanNote and Jitter, defined
// in NotePlanner.cpp): it draws every note's pitch line (slot 0) and the contour around it (slot
// 3), moves note onsets the way a singer anticipates, delays or slides between notes, and keeps
// the builder's ring of the last three note shapes. All its randomness comes from the fixed
// jitter table below, read in call order, so the same score in the same order always gives the
// same pitch line. It works on the builder's curves, shapes and preset and owns nothing. One
// thread (the engine instance's). PlanNote answers 0 for a builder that is not started or has
// no curve set, else 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace cx {

inline constexpr size_t kJitterEntries = 1024;

// Zero-mean noise in [-0.913167, 0.994422] with a standard deviation near 0.363.
const std::array<float, kJitterEntries>& NoteJitterTable();

// The factor of transition lengths by velocity: 2.5 at 0, 1 at 64, 0.26171875 at 127.
double VelocityFactor(uint32_t velocity);

}  // namespace cx
