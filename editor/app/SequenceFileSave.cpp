// Saving a sequence as a sequence MIDI file: every track's text block in memory, handed with
// the sequence to the class library's MIDI file writer.
#include <string>
#include <vector>

#include "editor/app/SequenceFileIO.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/Sequence.h"

int CSequenceFileIO::SaveFile(const std::string& path, CSequence* sequence, const tagMidiStreamSettings& options)
{
    if (!sequence || sequence->GetObjectCount() == 0) {
        return 0;
    }
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(sequence->GetObjectCount()));
    TrackPosition pos = sequence->GetHeadObjectPosition();
    while (CSequenceObject* track = pos ? sequence->GetNextObject(pos) : nullptr) {
        texts.push_back(FormatTrackText(track, texts.empty() ? sequence->GetMasterTrack() : nullptr));
    }
    std::vector<tagArdelMidiQBKBuffer> array(texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        array[i] = {texts[i].data(), static_cast<uint32_t>(texts[i].size())};
    }
    CxArdelMidiFile writer;
    writer.m_presendTime = static_cast<uint32_t>(options.presend);
    writer.m_eventInterval = static_cast<uint32_t>(options.interval);
    writer.m_dynamicsResolution = options.dynamicsReso;
    writer.m_vibratoDepthResolution = options.vibratoDepthReso;
    writer.m_vibratoRateResolution = options.vibratoRateReso;
    writer.m_expressionDB = Database().GetExpressionDB();
    // Only the format-1 writer writes anything; another selector must not report a save that
    // never happened.
    const int result = options.format == 1 ? writer.SaveAsFormat1(path.c_str(), sequence, array.data()) : 0;
    if (!result) {
        const std::string reason = options.format == 1 ? writer.GetErrorMessage() : std::string("Invalid Param");
        Message("Failed to save Cantorix MIDI file !\n\n-> " + reason, cx::MB_ICONWARNING);
    }
    return result;
}
