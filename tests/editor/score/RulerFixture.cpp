/*
 * Builds master tracks and the scripted pieces the time ruler's tests share. MakeMaster puts a
 * tempo and a signature at the start when the lists lack one, then writes every tempo and
 * signature event, each carrying the value before it. DumpMaster and EventsOf walk a master track
 * from its start to the end mark, one to print each event and one to pick events of a kind.
 * FakeDialogs records each request before taking its answer from a queue. RulerRig's constructor
 * wires owner, undo manager and ruler in the order the ruler needs.
 */
#include "RulerFixture.h"

#include <algorithm>
#include <cstdio>

#include "editor/score/MasterEventList.h"
#include "platform/MessageBox.h"
#include "seqlib/model/SequenceObject.h"

namespace cxtest {

std::unique_ptr<CMasterTrack> MakeMaster(std::vector<TempoAt> tempos, std::vector<SignatureAt> signatures)
{
    auto master = std::make_unique<CMasterTrack>();
    master->Create();
    // A list that does not start at clock 0 gets the tempo 500000 inserted first.
    if (tempos.empty() || tempos.front().clock != 0) tempos.insert(tempos.begin(), {0, 500000});
    // A list that does not start at measure 0 gets 4 with exponent 2 inserted first.
    if (signatures.empty() || signatures.front().measure != 0) signatures.insert(signatures.begin(), {0, 4, 2});
    master->SetInitialTimeSig({signatures.front().numerator, signatures.front().exponent});
    master->SetInitialTempo(tempos.front().tempo);
    MasterEventList events;
    uint32_t previous = 0;
    for (const TempoAt& t : tempos) {
        // Each tempo event carries the tempo before it; the first carries 0.
        events.push_back({t.clock, {0, kMasterTempo, 0, t.tempo, previous}});
        previous = t.tempo;
    }
    // Signatures by measure: each measure has the length of the signature before it.
    uint64_t clock = 0;
    previous = 0;
    for (size_t i = 0; i < signatures.size(); ++i) {
        if (i > 0) {
            const tagTimeSignature before{signatures[i - 1].numerator, signatures[i - 1].exponent};
            clock += uint64_t(signatures[i].measure - signatures[i - 1].measure) * CSequenceObject::MeasureLength(before);
        }
        // Packs the numerator in the low byte and the exponent in the next byte. For example, 3
        // with exponent 2 gives 0x203.
        const uint32_t word = signatures[i].numerator | (signatures[i].exponent << 8);
        events.push_back({static_cast<uint32_t>(clock), {0, kMasterTimeSignature, 0, word, previous}});
        previous = word;
    }
    // The tempo events come first in the list, then the signatures.
    WriteMasterEvents(*master, std::move(events));
    return master;
}

std::vector<std::string> DumpMaster(CMasterTrack& master, bool flags)
{
    std::vector<std::string> lines;
    master.SeekToBegin();
    // Reads from the start until SeekNext reports the end mark. With flags false, the last column
    // prints as 0.
    while (master.SeekNext() != kEndMarkWord) {
        tagMasterEventEntry e{};
        master.ReadEvent(&e);
        char line[96];
        std::snprintf(line, sizeof line, "%u %X %u %u %u", master.GetPosition(), e.kind, e.value, e.previousValue,
                      flags ? e.aux : 0u);
        lines.emplace_back(line);
    }
    const tagTimeSignature sig = master.GetInitialTimeSig();
    lines.push_back("initial " + std::to_string(sig.numerator) + "/" + std::to_string(sig.denominator));
    return lines;
}

std::vector<std::tuple<uint32_t, uint32_t, bool>> EventsOf(CMasterTrack& master, uint32_t kind)
{
    std::vector<std::tuple<uint32_t, uint32_t, bool>> out;
    master.SeekToBegin();
    while (master.SeekNext() != kEndMarkWord) {
        tagMasterEventEntry e{};
        master.ReadEvent(&e);
        // The selected flag is the low bit of the event's aux word.
        if (e.kind == kind) out.emplace_back(master.GetPosition(), e.value, (e.aux & 1) != 0);
    }
    return out;
}

int FakeDialogs::GlobalTempo(QWidget*, GlobalTempoFields& fields)
{
    // Each request is recorded before it is answered, even when the queue is empty and the dialog
    // cancels.
    tempoAsked.push_back(fields);
    if (tempoAnswers.empty()) return cx::IDCANCEL;
    // Answers are used once each in queue order, and an answer may change the fields before
    // returning.
    auto answer = std::move(tempoAnswers.front());
    tempoAnswers.pop_front();
    return answer(fields);
}

int FakeDialogs::BeatChange(QWidget*, BeatChangeFields& fields)
{
    beatAsked.push_back(fields);
    if (beatAnswers.empty()) return cx::IDCANCEL;
    auto answer = std::move(beatAnswers.front());
    beatAnswers.pop_front();
    return answer(fields);
}

FlatSkin::FlatSkin()
{
    resources.colours = {qRgb(0, 0, 0),     qRgb(1, 2, 3),     qRgb(200, 10, 10), qRgb(9, 9, 9),
                         qRgb(10, 200, 10), qRgb(250, 250, 0), qRgb(0, 0, 250)};
    // The head image at bitmap slot 1 is one flat colour, so paint tests can find it.
    QImage head(12, 8, QImage::Format_ARGB32_Premultiplied);
    head.fill(qRgb(250, 0, 250));
    resources.bitmaps[1] = head;
}

RulerRig::RulerRig(std::unique_ptr<CMasterTrack> song, uint16_t zoom, uint16_t grid, int preMeasures, int width)
    : master(std::move(song))
{
    owner.ruler = &ruler;
    // The owner knows the ruler before anything can call back into it. The undo manager is set up
    // before the ruler is given it with the sequence.
    undo.Init(&owner, 1);
    ruler.Create(&owner);
    ruler.SetServices(&playback, &dialogs, &skin);
    const tagGridResolution res{zoom, grid};
    ruler.SetGridResolution(&res);
    ruler.SetSequence(master.get(), &undo);
    ruler.SetPreMeasures(preMeasures);
    ruler.SetLayout(QRect(0, 0, width, CTimeRuler::kHeight));
}

}  // namespace cxtest
