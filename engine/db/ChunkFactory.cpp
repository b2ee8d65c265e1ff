#include "engine/db/ChunkFactory.h"

#include "engine/db/ChunkArray.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/PhonemeDictionary.h"

namespace cx {

namespace {
template <class T>
std::unique_ptr<CChunk> Make()
{
    return std::make_unique<T>();
}
}  // namespace

ChunkFactory::ChunkFactory()
{
    // Table order matters: "ENV " is registered twice and the envelope comes first.
    Register(&Make<CChunkArray>, ChunkTag("ARR "));
    Register(&Make<CEnvelope>, ChunkTag("ENV "));
    Register(&Make<CEnvelopeTable>, ChunkTag("ENV "));
    Register(&Make<CPhonemeDictionary>, ChunkTag("PHDC"));
}

ChunkFactory& ChunkFactory::Instance()
{
    static ChunkFactory factory;
    return factory;
}

void ChunkFactory::Register(CreateFn create, uint32_t tag) { registrations_.push_back({create, tag}); }

const ChunkFactory::Registration* ChunkFactory::Find(uint32_t tag) const
{
    for (const Registration& r : registrations_)
        if (r.tag == tag)
            return &r;
    return nullptr;
}

std::unique_ptr<CChunk> ChunkFactory::Create(uint32_t tag) const
{
    const Registration* r = Find(tag);
    return r ? r->create() : nullptr;
}

std::unique_ptr<CChunk> ChunkFactory::ReadNext(CChunkStream& stream, int* result)
{
    uint32_t tag = 0, size = 0;
    const int rc = PeekChunkHeader(stream, tag, size);
    if (result)
        *result = rc;
    if (rc != kChunkOk)
        return nullptr;
    return Instance().Create(tag);
}

}  // namespace cx
