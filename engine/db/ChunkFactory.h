// ChunkFactory: the process-wide list that turns a chunk tag into a new object of the class
// registered for it (the first registration of a tag wins). The built-in classes are
// registered in their fixed order when the factory is first used; later registrations append.
// Registration is not locked: register before reading from several threads.
#pragma once

#include "engine/db/Chunk.h"

#include <memory>
#include <vector>

namespace cx {

class ChunkFactory {
public:
    using CreateFn = std::unique_ptr<CChunk> (*)();
    struct Registration {
        CreateFn create;
        uint32_t tag;
    };

    static ChunkFactory& Instance();

    void Register(CreateFn create, uint32_t tag);
    const Registration* Find(uint32_t tag) const;
    // A new object of the first class registered for the tag, or null.
    std::unique_ptr<CChunk> Create(uint32_t tag) const;
    // Peeks at the next chunk header and creates its object, not yet read (the stream does not
    // move). Null for an unregistered tag; result (optional) gets kChunkCorrupt for a bad header.
    static std::unique_ptr<CChunk> ReadNext(CChunkStream& stream, int* result = nullptr);

private:
    ChunkFactory();
    std::vector<Registration> registrations_;
};

}  // namespace cx
