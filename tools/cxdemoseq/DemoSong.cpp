/*
 * Converts a MIDI file into the editor's sequence file by driving the editor's own file code.
 * Message boxes go to a handler that records their text and answers each with its default button.
 * The Open Options step is answered by FileSingers, which reads the same bytes a second time to
 * find each track's singer. After the file object opens the song, every track is shifted by whole
 * measures when the earliest note falls before the pre-measures end, and the song is then saved.
 * The last box text, if there is one, becomes the reported error, and the previous handler is
 * restored before returning.
 */
#include "tools/cxdemoseq/DemoSong.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "editor/app/ImportOptions.h"
#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "seqlib/midi/MidiTrack.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/Sequence.h"

namespace {

// Confirms the Open Options with each track's own singer.
class FileSingers : public IImportOptionsHost {
public:
    // Holds a reference to the caller's image pointer; while it is null the loop below does
    // nothing and every record keeps what the Open Options gave it.
    explicit FileSingers(const CMidiFileImage*& image) : m_image(image) {}
    int RunImportOptions(CImportOptions& options) override
    {
        // Record i is matched with track i of the parsed image; a track that cannot be read gets
        // no singer.
        for (size_t i = 0; m_image && i < options.GetRecords().size(); ++i) {
            std::unique_ptr<CxMidiTrack> track = m_image->ReadTrack(static_cast<int>(i));
            int language = -1, program = 0;
            tagEvent e{};
            while (track && track->GetEvent(&e)) {
                // The first controller 32 on any channel gives the language, and a program change
                // ends the scan with its program, so a program change met before any controller 32
                // leaves the track without a singer.
                if ((e.status & 0xF0) == 0xB0 && e.status < 0xF0 && e.data1 == 32 && language < 0) {
                    language = e.data2;
                } else if ((e.status & 0xF0) == 0xC0 && e.status < 0xF0) {
                    program = e.data1;
                    break;
                }
            }
            if (language >= 0) {
                options.SetRowSinger(static_cast<int>(i), language, program);
            }
        }
        // The options are confirmed as the OK button would confirm them; a refusal is answered as
        // Cancel.
        return options.OnOK() ? cx::IDOK : cx::IDCANCEL;
    }

private:
    const CMidiFileImage*& m_image;
};

}  // namespace

int ConvertDemoSong(const std::string& in, const std::string& out, CArdelDBManager& database, std::string& error)
{
    std::vector<std::string> boxes;
    // Every box is recorded and answered with its default button so no box waits for a user; the
    // old handler comes back before returning.
    cx::MessageBoxHandler previous = cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t flags) {
        boxes.push_back(text);
        return cx::DefaultButton(flags);
    });
    // The file is parsed twice: once here for the singers, once by the file object.
    CMidiFileImage parsed;
    const CMidiFileImage* image = nullptr;
    std::vector<uint8_t> bytes;
    // A file that cannot be opened leaves bytes empty; the parse is tried anyway, and image stays
    // null unless it answers 0.
    if (FILE* f = std::fopen(in.c_str(), "rb")) {
        uint8_t chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::fclose(f);
    }
    if (parsed.Parse(bytes.data(), bytes.size()) == 0) {
        image = &parsed;
    }
    FileSingers singers(image);
    tagSystemSettings system;
    tagSequenceFileEnvironment environment;
    environment.database = &database;
    environment.system = &system;
    environment.importOptions = &singers;
    CSequenceFileIO io(environment);
    std::unique_ptr<CSequence> song = io.OpenFile(in);
    int result = 0;
    if (!song) {
        // The last box text is the most specific reason at hand; without any box, a generic reason
        // names the file.
        error = boxes.empty() ? "cannot open " + in : boxes.back();
        result = 1;
    } else {
        // The song starts after the editor's pre-measures, as the offset of the Open Options
        // would place it: whole measures of 4/4 after the singers at clock 0.
        constexpr uint32_t kMeasure = 1920;
        // top is the first clock after the pre-measures. first is the earliest position among
        // tracks whose first event is a note; it stays UINT32_MAX when there is none, and then
        // nothing is shifted.
        const uint32_t top = static_cast<uint32_t>(system.preMeasure) * kMeasure;
        uint32_t first = UINT32_MAX;
        TrackPosition pos = song->GetHeadObjectPosition();
        while (CSequenceObject* track = pos ? song->GetNextObject(pos) : nullptr) {
            CCsqEventAnote note;
            note.Attach(track);
            note.SeekToBegin();
            if (note.GetNext() == kEventNote) {
                first = std::min(first, note.GetPosition());
            }
        }
        if (first < top) {
            // The gap is rounded up to whole measures. With preMeasure 2, top is 3840; a first
            // note at 480 gives (3360 + 1919) / 1920 = 2 measures, a shift of 3840, so the note
            // lands at 4320.
            const uint32_t shift = (top - first + kMeasure - 1) / kMeasure * kMeasure;
            pos = song->GetHeadObjectPosition();
            while (CSequenceObject* track = pos ? song->GetNextObject(pos) : nullptr) {
                CCsqEvent view;
                view.Attach(track);
                // Every track gets the same shift and is lengthened by it, so the tracks stay
                // aligned with one another.
                view.InsertTime(1, shift);
                track->SetLength(track->GetLength() + shift);
            }
        }
        tagMidiStreamSettings options;
        options.format = 1;
        if (!io.SaveFile(out, song.get(), options)) {
            error = boxes.empty() ? "cannot save " + out : boxes.back();
            result = 1;
        } else if (io.GetWarning() & CSequenceFileIO::kWarnSingerMissing) {
            error = "a singer of the file is not installed";
            result = 1;
        } else if (io.GetWarning() & CSequenceFileIO::kWarnLyricsNotConverted) {
            error = boxes.empty() ? "the lyrics cannot be converted" : boxes.back();
            result = 1;
        }
    }
    cx::SetMessageBoxHandler(previous);
    return result;
}
