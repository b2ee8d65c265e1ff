// The main of a benchmark program that measures what the editor does with big files: the
// editor's heap policy is set first, as the editor's main sets it. Include in one source of
// the program only.
#pragma once

#include "bench/support/RunBenchmarks.h"
#include "platform/MemoryPolicy.h"

int main(int argc, char** argv)
{
    cx::KeepFreedMemory();
    return cxbench::RunBenchmarks(argc, argv);
}
