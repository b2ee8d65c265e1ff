// Feeds arbitrary bytes to the registry store's file reader: it must accept or refuse them,
// never read out of bounds or crash.
#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    cx::IsValidRegistryStoreImage(bytes);
    return 0;
}
