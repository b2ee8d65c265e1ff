// Fuzz target: a sequence text block read into a track and its master track, written back and
// read again, and the same bytes as a block file of several tracks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/TypedFile.h"

namespace {

const std::string& BlockPath()
{
    static const std::string path = [] {
        std::string p = "/tmp/fuzz-qbk-XXXXXX";
        const int fd = ::mkstemp(p.data());
        if (fd >= 0) {
            ::close(fd);
        }
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t flags) { return cx::DefaultButton(flags); });
        return true;
    }();
    (void)quiet;
    CSequenceFileIO io;
    CxTypedFile text;
    text.Load(data, size, 0);
    CMasterTrack master;
    master.Create();
    std::unique_ptr<CSequenceObject> track(CSequence::CreateObject());
    if (io.ReadTrackTextWithMaster(text, track.get(), &master)) {
        const std::string again = io.FormatTrackText(track.get(), &master);
        CxTypedFile second;
        second.Load(again.data(), again.size(), 0);
        std::unique_ptr<CSequenceObject> copy(CSequence::CreateObject());
        io.ReadTrackText(second, copy.get());
    }
    if (FILE* f = std::fopen(BlockPath().c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        io.LoadBlockFile(BlockPath());
    }
    return 0;
}
