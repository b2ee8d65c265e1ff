/*
 * Builds the table that turns a chunk tag into a new, unread object. The constructor registers
 * each built-in class through two small template creators, and Instance builds that table once, on
 * first use. Find scans the registrations in order and stops at the first match, so Create and
 * ReadNext always get the class registered earliest for a tag. ReadNext passes on the status of
 * the header peek and then makes an empty object for the peeked tag; the caller reads the chunk
 * into that object.
 */
#include "engine/db/ChunkFactory.h"

#include "engine/db/ChunkArray.h"
#include "engine/db/DbChunks.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/Resonance.h"
#include "engine/db/SmsFrame.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/SmsTrack.h"
#include "engine/db/TimbreDb.h"

namespace cx {

namespace {
// The creator for a class with one fixed tag; T must be default-constructible, and the new object
// is returned as its CChunk base.
template <class T>
std::unique_ptr<CChunk> Make()
{
    return std::make_unique<T>();
}

// Classes shared by several tags take their tag at construction.
template <uint32_t Tag, class T>
std::unique_ptr<CChunk> MakeTagged()
{
    // The tag is a template argument, so each instantiation is a separate function that takes no
    // arguments and still matches CreateFn.
    return std::make_unique<T>(Tag);
}
}  // namespace

ChunkFactory::ChunkFactory()
{
    // Table order matters: "ENV " is registered twice and the envelope comes first.
    Register(&Make<CChunkArray>, ChunkTag("ARR "));
    Register(&Make<CTimbreDB>, ChunkTag("TDB "));
    Register(&Make<CTimbreModelFrame>, ChunkTag("TMF "));
    Register(&Make<CTimbreModel>, ChunkTag("TMM "));
    Register(&Make<CTimbrePhonemeChunk>, ChunkTag("TMP "));
    Register(&Make<CTimbrePhonemeEntry>, ChunkTag("TMPP"));
    Register(&Make<CTimbreRefChunk>, ChunkTag("TMR "));
    Register(&Make<CArticulationKind>, ChunkTag("ART "));
    Register(&Make<CArticulationUnit>, ChunkTag("ARTu"));
    Register(&MakeTagged<ChunkTag("ARTp"), CDbEntryChunk>, ChunkTag("ARTp"));
    Register(&MakeTagged<ChunkTag("NAT "), CDbKindChunk>, ChunkTag("NAT "));
    Register(&MakeTagged<ChunkTag("NATu"), CDbUnitChunk>, ChunkTag("NATu"));
    Register(&MakeTagged<ChunkTag("NATp"), CDbEntryChunk>, ChunkTag("NATp"));
    Register(&MakeTagged<ChunkTag("NRL "), CDbKindChunk>, ChunkTag("NRL "));
    Register(&MakeTagged<ChunkTag("NRLu"), CDbUnitChunk>, ChunkTag("NRLu"));
    Register(&MakeTagged<ChunkTag("NRLp"), CDbEntryChunk>, ChunkTag("NRLp"));
    Register(&MakeTagged<ChunkTag("NTN "), CDbKindChunk>, ChunkTag("NTN "));
    Register(&MakeTagged<ChunkTag("NTNu"), CDbUnitChunk>, ChunkTag("NTNu"));
    Register(&Make<CNoteToNoteEntry>, ChunkTag("NTNp"));
    Register(&Make<CDbVoiceRoot>, ChunkTag("DBV "));
    Register(&MakeTagged<ChunkTag("STA "), CDbKindChunk>, ChunkTag("STA "));
    Register(&Make<CStationaryUnit>, ChunkTag("STAu"));
    Register(&Make<CStationaryEntry>, ChunkTag("STAp"));
    Register(&MakeTagged<ChunkTag("VIB "), CDbKindChunk>, ChunkTag("VIB "));
    Register(&Make<CVibratoUnit>, ChunkTag("VIBu"));
    Register(&Make<CVibratoEntry>, ChunkTag("VIBp"));
    Register(&Make<CVibratoSample>, ChunkTag("VIs "));
    Register(&Make<CEnvelope>, ChunkTag("ENV "));
    // Find stops at the earlier "ENV " entry, so Create never returns this class for that tag.
    Register(&Make<CEnvelopeTable>, ChunkTag("ENV "));
    Register(&Make<CPhonemeDictionary>, ChunkTag("PHDC"));
    Register(&Make<CResonance>, ChunkTag("RESO"));
    Register(&Make<CSmsTrackFile>, ChunkTag("SMS2"));
    Register(&Make<CSmsFrame>, ChunkTag("FRM "));
    Register(&Make<CSmsTrackGroup>, ChunkTag("GEN "));
    Register(&Make<CSmsTrack>, ChunkTag("GTRK"));
    Register(&Make<CSmsRegion>, ChunkTag("RGN "));
}

// A function-local static is built on the first call, and C++ makes that start-up safe across
// threads; later Register calls are not locked.
ChunkFactory& ChunkFactory::Instance()
{
    static ChunkFactory factory;
    return factory;
}

// Duplicates are not rejected; a tag that is already registered keeps resolving to its earlier
// entry.
void ChunkFactory::Register(CreateFn create, uint32_t tag) { registrations_.push_back({create, tag}); }

const ChunkFactory::Registration* ChunkFactory::Find(uint32_t tag) const
{
    // Linear scan in registration order; a pointer it returns can go stale when a later Register
    // makes the vector reallocate.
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
    // For an unregistered tag rc is kChunkOk, so result reports success while the pointer is null;
    // callers must test the pointer, not only result.
    if (rc != kChunkOk)
        return nullptr;
    return Instance().Create(tag);
}

}  // namespace cx
