// Fuzz target: a file image opened as a sequence (the editor's files and plain Standard MIDI
// Files alike), and a sequence that opens saved to memory form and read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "seqlib/model/Sequence.h"
#include "seqlib/model/TypedFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        // Every question answered Yes, so that a format-0 file is also split by channel.
        cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t flags) {
            return (flags & 0xF) == cx::MB_YESNO ? cx::IDYES : cx::DefaultButton(flags);
        });
        return true;
    }();
    (void)quiet;
    CSequenceFileIO io;
    std::unique_ptr<CSequence> sequence = io.OpenImage(data, size);
    if (sequence) {
        TrackPosition pos = sequence->GetHeadObjectPosition();
        while (CSequenceObject* track = pos ? sequence->GetNextObject(pos) : nullptr) {
            const std::string text = io.FormatTrackText(track, sequence->GetMasterTrack());
            CxTypedFile again;
            again.Load(text.data(), text.size(), 0);
            std::unique_ptr<CSequenceObject> copy(CSequence::CreateObject());
            io.ReadTrackText(again, copy.get());
        }
    }
    return 0;
}
