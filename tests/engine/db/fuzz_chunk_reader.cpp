// Feeds arbitrary bytes to the chunk readers (factory-driven trees, lazy arrays with their
// rewrite, envelope tables, phoneme dictionaries) and exercises what was read. Everything
// happens in memory streams; nothing touches the file system.
#include "engine/db/ChunkArray.h"
#include "engine/db/ChunkFactory.h"
#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeTable.h"
#include "engine/db/PhonemeDictionary.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using namespace cx;

namespace {

// Wraps fmemopen over a caller's buffer, which must outlive the object and keep its size. The
// stream is closed on destruction, and f is null if fmemopen fails.
struct File {
    explicit File(std::vector<uint8_t>& buffer, const char* mode)
        : f(fmemopen(buffer.data(), buffer.size(), mode))
    {
    }
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    FILE* f;
};

// Dispatches on the dynamic type and calls readers and morphs with edge inputs. For arrays it
// recurses into each child.
void Exercise(CChunk* chunk)
{
    if (auto* env = dynamic_cast<CEnvelope*>(chunk)) {
        // Times before 0, past 1 and very large check ValueAt outside the envelope's span.
        for (double t : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 3.5, 1e12})
            (void)env->ValueAt(t);
        float mean = 0.0f;
        env->MeanValue(0.1, 0.9, mean);
        // The cursor is carried from call to call, so InterpolateFrom sees the same rising
        // sequence of times it would during playback.
        int32_t cursor = 0;
        for (double t = 0.0; t <= 1.0; t += 0.125)
            (void)env->InterpolateFrom(t, cursor);
        CEnvelope copy;
        env->CopyTo(copy);
        CEnvelope morph;
        env->MorphEnvelopes(copy, morph, 0.5f, nullptr);
        // Passing the envelope itself as the last argument checks a morph that aliases its own
        // source.
        env->MorphEnvelopes(copy, morph, 0.5f, env);
        env->MorphEnvelopesWarped(copy, morph, 0.5f, 0.5f, &copy, 0.0);
        env->MorphEnvelopesWarped(copy, morph, 0.5f, 0.5f, &copy, 0.01);
        CEnvelopeTable templ;
        // The template is configured with the most values a table takes.
        templ.Configure(3, 1, 1, -200.0f, 200.0f, 0.0f, CEnvelopeTable::kMaxValues, 1, 0);
        CEnvelopeTable filled;
        templ.FillEnvelope(*env, filled);
        templ.MorphOnGrid(filled, filled, 0.5f, 0.5f, env);
        copy.SetValueAt(0.5, 1.0f);
        copy.SetValueAt(1e30, 1.0f);
        // kWholeEnvelopeTime writes the whole envelope, after two point writes, one of them at a
        // far time.
        copy.SetValueAt(kWholeEnvelopeTime, 2.0f);
    } else if (auto* dict = dynamic_cast<CPhonemeDictionary*>(chunk)) {
        // Indices run from -1 to Count inclusive, capped below 130 and cast to int8_t, so the
        // out-of-range indices -1 and Count are tried too.
        for (int i = -1; i <= dict->Count() && i < 130; ++i) {
            const auto index = static_cast<int8_t>(i);
            (void)dict->GetName(index);
            (void)dict->NameEquals(index, "a");
            (void)dict->GetSyllablePart(index, 0);
            (void)dict->GetSyllablePart(index, 1);
            if (const CPhonemeGroup* groups = dict->Groups()) {
                (void)groups->ContainsOrSyllablePart(i, "Vowels", 1);
                (void)groups->ContainsName("a", "Syllables");
            }
        }
        (void)dict->GetSyllablePartByName("na", 1);
    } else if (auto* array = dynamic_cast<CChunkArray*>(chunk)) {
        for (int i = 0; i < array->Count(); ++i)
            Exercise(array->ChildAt(i));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the reader, and the rest is the stream content.
    const uint8_t mode = data[0];
    std::vector<uint8_t> input(data + 1, data + size);
    File in(input, "rb");
    if (!in.f)
        return 0;
    CChunkStream stream(in.f, 0);

    switch (mode % 4) {
    case 0: {
        // Consecutive chunks of any registered tag.
        for (int n = 0; n < 64; ++n) {
            int rc = kChunkOk;
            const int64_t before = stream.Position();
            std::unique_ptr<CChunk> chunk = ChunkFactory::ReadNext(stream, &rc);
            if (rc != kChunkOk)
                break;
            // A tag with no registered chunk is skipped instead of read.
            rc = chunk ? chunk->Read(stream) : SkipChunk(stream);
            if (chunk)
                Exercise(chunk.get());
            // Stop when the position does not advance, or the same bytes would be read again and
            // again.
            if (rc != kChunkOk || stream.Position() <= before)
                break;
        }
        break;
    }
    case 1: {
        // A lazy array read, then written again with the input as its source.
        CChunkArray array;
        if (array.Read(stream) != kChunkOk)
            break;
        // In a non-lazy array the first child is marked dirty, so Write rewrites it from memory
        // and does not copy it from the source.
        if (array.lazy == 0 && array.Count() > 0)
            array.ChildAt(0)->SetDirtyMark(1);
        // Only every second child is loaded, so the rewrite mixes loaded and unloaded children.
        for (int i = 0; i < array.Count(); i += 2)
            Exercise(array.LoadChildAt(i, stream));
        // fmemopen has a fixed size: twice the input plus 64 bytes, and writes past it fail at the
        // stream.
        std::vector<uint8_t> output(input.size() * 2 + 64);
        File out(output, "w+b");
        if (!out.f)
            break;
        CChunkStream destination(out.f, 0);
        // The source stream lets Write copy unloaded children from the input. It is cleared before
        // the stream goes out of scope.
        array.SetSourceStream(&stream);
        array.Write(destination);
        array.SetSourceStream(nullptr);
        break;
    }
    case 2: {
        CEnvelopeTable table;
        if (table.Read(stream) == kChunkOk) {
            for (double t : {0.0, 0.3, 0.5, 1.0, 2.0})
                (void)table.ValueAt(t);
            CEnvelopeTable copy;
            table.CopyTo(copy);
            CEnvelope map;
            // A map envelope from 0 to 1 with a point at (1, 1) drives the grid morph.
            map.Configure(3, 1, 1, 0.0f, 1.0f, 0.0f, 2, 0, 0);
            map.SetValueAt(1.0, 1.0f);
            table.MorphOnGrid(copy, copy, 0.5f, 0.5f, &map);
        }
        break;
    }
    default: {
        CPhonemeDictionary dictionary;
        if (dictionary.Read(stream) == kChunkOk)
            Exercise(&dictionary);
        break;
    }
    }
    return 0;
}
