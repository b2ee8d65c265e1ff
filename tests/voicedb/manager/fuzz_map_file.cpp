// The map file reader over arbitrary bytes: no read past the image, and every whole cell that
// the bytes hold is written back unchanged.
#include "voicedb/FileWorker.h"
#include "voicedb/MapFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> image(data, data + size);  // exactly size bytes
    auto cells = std::make_unique<CellMap>();
    ReadMapImage(image.data(), image.size(), *cells);
    const std::vector<uint8_t> back = BuildMapImage(MapKind::Voice, *cells);
    if (back.size() != kMapFileSize) std::abort();
    const size_t whole = size < kMapHeaderSize ? 0 : (std::min(size, kMapFileSize) - kMapHeaderSize) / kMapCellSize;
    const size_t end = kMapHeaderSize + whole * kMapCellSize;
    if (end > kMapHeaderSize && std::memcmp(back.data() + kMapHeaderSize, image.data() + kMapHeaderSize, end - kMapHeaderSize) != 0) {
        std::abort();
    }
    for (size_t i = end; i < kMapFileSize; ++i) {
        if (back[i] != 0) std::abort();
    }

    // Scrambling twice restores every byte whose scrambled value stays above a blank.
    std::vector<uint8_t> scrambled = image;
    ScrambleBytes(scrambled.data(), scrambled.size());
    std::vector<uint8_t> twice = scrambled;
    ScrambleBytes(twice.data(), twice.size());
    for (size_t i = 0; i < size; ++i) {
        if (scrambled[i] > 0x20 && twice[i] != image[i]) std::abort();
    }
    return 0;
}
