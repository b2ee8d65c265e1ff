// Feeds arbitrary bytes to the "FRM " reader (as a whole chunk, under each kind of owner and
// file id) and runs what was read through copying, interpolation, conversion, the model and
// the residual warp. Everything happens in memory.
#include "engine/db/ChunkStream.h"
#include "engine/db/ResidualWarpState.h"
#include "engine/db/SmsFrame.h"

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace cx;

namespace {

void Exercise(const CSmsFrame& frame, float cents)
{
    CSmsFrame other;
    frame.CopyTo(other, FRM_CONTENT_MASK, 1);
    other.Convert(63, 256, 1.0f, 0, 22050.0f, 22050.0f, 0.0f, 0, 0, 0, 1);
    CSmsFrame mixed;
    for (float w : {0.0f, 0.3f, 0.7f, 1.0f}) {
        frame.Interpolate(other, mixed, 0xFFFFFFFF, w, 3, 44100, 128, 1.0f, 0, 0);
        frame.Interpolate(other, mixed, 0xFFFFFFFF, w, 0, 44100, 128, 0.5f, 1, 0);
        other.Interpolate(frame, mixed, 0xFFFFFFFF, w, 2, 44100, 128, 2.0f, 1, 0);
    }
    mixed.Convert(24, 256, 0.0f, 0, 22050.0f, 22050.0f, 0.0f, 0, 0, 0, 1);
    for (float f : {-1.0f, 0.0f, 440.0f, 7999.0f, 9000.0f, 15000.0f, 30000.0f}) {
        float level = 0, phase = 0;
        frame.EvaluateModel(f, 22050.0f, &level, &phase, 0, nullptr);
        mixed.EvaluateModel(f, 22050.0f, &level, &phase, 1, nullptr);
    }
    float level = 0;
    if (frame.PitchHz() > 60.0)
        frame.PeakWaveLevel(&level, 0);
    frame.MeanEnvelopeLevel(&frame, &level);
    other.BuildSpectralEnvelope(63, 22050.0f, 1);
    CResidualWarpState state;
    state.gainFlag = 1;
    CSmsFrame warped;
    frame.CopyTo(warped, FRM_CONTENT_MASK, 1);
    warped.SetCentsWarpEnvelope(cents, state);
    warped.AdjustResidualLevel(0.5f, nullptr, 0, 1, 0, 22050.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t owners[] = {0, ChunkTag("NOTu"), ChunkTag("VIBu"), ChunkTag("STAp")};
    const uint8_t mode = data[0];
    ++data;
    --size;
    // The body inside a chunk header that fits it (most inputs), or the raw bytes.
    std::vector<uint8_t> bytes;
    if (mode & 0x10) {
        bytes.assign(data, data + size);
    } else {
        const uint32_t chunkSize = uint32_t(size + 8);
        bytes = {'F', 'R', 'M', ' ', uint8_t(chunkSize), uint8_t(chunkSize >> 8), uint8_t(chunkSize >> 16),
                 uint8_t(chunkSize >> 24)};
        bytes.insert(bytes.end(), data, data + size);
    }
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file)
        return 0;
    {
        CChunkStream stream(file, 0);
        if (mode & 0x20)
            stream.fileId = ChunkTag("FORM");
        CSmsFrame frame(owners[mode & 3]);
        static const float cents[] = {700.0f, -2400.0f, -1e6f, 1e6f};
        if (frame.Read(stream) == 0)
            Exercise(frame, cents[(mode >> 2) & 3]);
    }
    std::fclose(file);
    return 0;
}
