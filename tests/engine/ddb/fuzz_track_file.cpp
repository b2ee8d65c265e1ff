// Feeds arbitrary bytes as a spectral track file, read eagerly and kept open, then walks its
// groups, tracks and regions, moves regions around and reads frames on demand.
#include "engine/db/DbChunks.h"
#include "engine/db/SmsTrack.h"

#include "tests/engine/ddb/FuzzInputFile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

using namespace cx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const cxtest::FuzzInputFile input("track", data, size);
    if (!input.ok())
        return 0;
    const std::string path = input.Path();
    // With keepOpen 0 no handle is requested, so the frame reads below are skipped. With 1 the
    // loader is asked to leave the file open in handle.
    for (int keepOpen = 0; keepOpen < 2; ++keepOpen) {
        auto file = std::make_unique<CSmsTrackFile>();
        FILE* handle = nullptr;
        LoadSmsTrackFile(*file, path, keepOpen, keepOpen ? &handle : nullptr);
        for (int g = 0; g < file->GroupCount(); ++g) {
            CSmsTrackGroup* group = file->GroupAt(g);
            for (int t = 0; t < group->TrackCount(); ++t) {
                CSmsTrack* track = group->TrackAt(t);
                // Region lookup by time needs only the loaded track, so it runs in both rounds, at
                // negative, zero, in-range and huge times.
                for (double time : {-1.0, 0.0, 0.3, 7.0, 1e12})
                    track->RegionIndexAt(time);
                if (handle) {
                    // Frames are read on demand through a stream over the kept handle.
                    CChunkStream stream(handle, -1);
                    for (int r = 0; r < track->RegionCount(); ++r) {
                        CSmsRegion* region = track->RegionAt(r);
                        region->GetFrame(stream, 0, 1);
                        region->GetFrame(stream, -2, 1);
                        CSmsFrame* a = nullptr;
                        CSmsFrame* b = nullptr;
                        float w = 0;
                        region->GetFramesAt(stream, 0.01, &a, &b, &w, 1);
                    }
                }
                // Region 0 is taken out with false and put back at index 1, which needs at least
                // two regions.
                if (track->RegionCount() > 1) {
                    auto region = track->RemoveRegion(0, false);
                    track->InsertRegion(std::move(region), 1);
                }
                // On a track with no regions the index passed here is -1.
                track->RemoveRegion(track->RegionCount() - 1, true);
            }
        }
        file.reset();  // the regions borrow the handle: they go first
        if (handle)
            std::fclose(handle);
    }
    return 0;
}
