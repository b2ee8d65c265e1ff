// Fuzz target: every chunk of a RIFF image walked, entering each form chunk and the first data
// chunk, as a reader of wave files does.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "seqlib/midi/Riff.h"

namespace {

void Walk(CxRiff& r, int depth)
{
    CHUNK_INFO c{};
    int count = 0;
    for (int ok = r.FindFirstChunk(&c); ok && count < 256; ok = r.FindNextChunk(&c), ++count) {
        if (CxRiff::ChunkHasForm(c.id) && depth < 8) {
            CHUNK_INFO inner{};
            const CHUNK_INFO here = c;
            if (r.Descend(&inner, c.id, c.form)) {
                Walk(r, depth + 1);
                r.Ascend();
            }
            c = here;
        } else if (c.size <= 64) {
            uint8_t data[64];
            r.Seek(c.position, 0);
            r.Read(data, c.size);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CFile mem;
    if (!mem.OpenMemory(data, size)) {
        return 0;
    }
    CxRiff r(&mem);
    Walk(r, 0);
    return 0;
}
