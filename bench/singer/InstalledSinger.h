// The synthetic singers as an installed machine has them, made once per benchmark program: a
// temporary machine root with its voice and expression folders, the voice database manager
// library named as the one the engine loads, and the Japanese voice, English voice and
// expression database written by the singer builder and installed through the manager, at their
// real size. The root goes when the program ends. Main thread only; a failure is reported in
// `error` (benchmarks then skip).
#pragma once

#include "bench/platform/BenchMachineRoot.h"

#include <filesystem>
#include <string>

namespace cxbench {

struct InstalledSinger {
    BenchMachineRoot root;  // first: the machine root is named before anything is made
    std::filesystem::path japanese, english, expression;  // the installed ".ddb" files
    std::string error;

    bool ok() const { return error.empty(); }
};

// Built at the first call.
const InstalledSinger& Singer();

// A file's size in MB (10^6 bytes), for the benchmarks' counters.
double FileMB(const std::filesystem::path& path);

}  // namespace cxbench
