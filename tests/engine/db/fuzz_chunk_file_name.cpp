// Chunk names and the file names of directory storage over arbitrary bytes: every name comes
// back from its file name, and a file name that decodes is the one its name encodes to.
#include "engine/db/ChunkStorage.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string name;
    if (!cx::DecodeChunkFileName(cx::EncodeChunkFileName(bytes), name) || name != bytes) std::abort();
    if (cx::DecodeChunkFileName(bytes, name) && cx::EncodeChunkFileName(name) != bytes) std::abort();
    return 0;
}
