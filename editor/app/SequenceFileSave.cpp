// Saving a sequence as a sequence MIDI file: the class library's MIDI file writer asks for each
// track's text block as it encodes the track, so only the texts of the tracks being encoded
// are held at once.
#include <string>
#include <vector>

#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "platform/ReplaceFile.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/Sequence.h"

int CSequenceFileIO::SaveFile(const std::string& path, CSequence* sequence, const tagMidiStreamSettings& options)
{
    if (!sequence || sequence->GetObjectCount() == 0) {
        return 0;
    }
    // Called on the writer's threads: formatting a text reads only its own track, the master
    // track's mixer and the settings.
    CMasterTrack* master = sequence->GetMasterTrack();
    auto text = [this, master](size_t index, CSequenceObject* track) {
        return FormatTrackText(track, index == 0 ? master : nullptr);
    };
    CxArdelMidiFile writer;
    writer.m_presendTime = static_cast<uint32_t>(options.presend);
    writer.m_eventInterval = static_cast<uint32_t>(options.interval);
    writer.m_dynamicsResolution = options.dynamicsReso;
    writer.m_vibratoDepthResolution = options.vibratoDepthReso;
    writer.m_vibratoRateResolution = options.vibratoRateReso;
    writer.m_expressionDB = Database().GetExpressionDB();
    // Only the format-1 writer writes anything; another selector must not report a save that
    // never happened.
    const int result = options.format == 1 ? writer.SaveAsFormat1(path.c_str(), sequence, CxArdelMidiFile::TrackTextSource(text)) : 0;
    if (!result) {
        const std::string reason = options.format == 1 ? writer.GetErrorMessage() : std::string("Invalid Param");
        // The file, and in words why ("Disk Full" stands for a full disk and a size limit alike).
        const int err = options.format == 1 ? writer.GetErrorErrno() : 0;
        Message("Failed to save Cantorix MIDI file !\n\n-> " + reason + "\n\n" + path +
                    (err != 0 ? ": " + cx::WriteErrorText(err) : std::string()),
                cx::MB_ICONWARNING);
    }
    return result;
}
