// The phonemes of the singer the engine would pick for a bank and program: the voice database
// that the voice database manager registered on this machine names for the pair, opened as the
// engine opens it and its phoneme dictionary read. For checking a score before it is sung.
// Main thread; the manager library stays loaded for the process, as under the engine.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cx {

// The singer's phoneme names; none when no singer is installed at the pair (or the manager or
// its database cannot be read: the engine would not find the singer either).
std::optional<std::vector<std::string>> SingerPhonemes(int bank, int program);

}  // namespace cx
