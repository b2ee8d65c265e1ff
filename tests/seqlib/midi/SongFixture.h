// Test songs for the engine encoder: a sequence whose tracks are filled note by note with lyric
// syllables (text, phonetic symbols with advancements, share of the note), expression icons,
// singer changes, dynamics icons and control curves, in tick order.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/midi/ArdelMidiClock.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/Sequence.h"

namespace cxtest {

// One element of a note's lyric, copied into a CLyricElement by SongFixture::Note.
struct Syllable {
    std::string text;
    std::vector<std::pair<std::string, int>> phonemes;  // symbol, consonant advancement
    // Handed to SetDeltaRate for the element.
    float rate = 1.0f;
};

// Returns a new icon with a fixed length of 120; the caller passes it in NoteShape::head or tail
// for Note to attach. The expression entry's first field is 2 here, 4 for Release, 3 for
// Transition and 5 for Vibrato.
inline CIconNoteAttack* Attack(int bank, int program, int depth, int duration)
{
    auto* icon = new CIconNoteAttack(kIconNoteAttack, 1, 0);
    icon->SetExpressionEntry({2, bank, program, 0});
    icon->SetDepth(depth);
    icon->SetDuration(duration);
    icon->SetLength(120);
    return icon;
}

inline CIconNoteRelease* Release(int bank, int program, int depth, int duration)
{
    auto* icon = new CIconNoteRelease(kIconNoteRelease, 1, 0);
    icon->SetExpressionEntry({4, bank, program, 0});
    icon->SetDepth(depth);
    icon->SetDuration(duration);
    icon->SetLength(120);
    return icon;
}

inline CIconNoteTransit* Transition(int bank, int program, int duration)
{
    auto* icon = new CIconNoteTransit(kIconNoteTransit, 1, 0);
    icon->SetExpressionEntry({3, bank, program, 0});
    icon->SetDuration(duration);
    icon->SetLength(120);
    return icon;
}

// The depth curve gets one point at depth + 40 and the rate curve one point at rate, next to the
// start values set above.
inline CIconVibrato* Vibrato(int bank, int program, uint32_t length, int depth, int rate)
{
    auto* icon = new CIconVibrato(kIconVibrato, 1, 0);
    icon->SetExpressionEntry({5, bank, program, 0});
    icon->SetLength(length);
    icon->SetStartDepth(depth);
    icon->SetStartRate(rate);
    icon->GetDepthBPList()->push_back({kCurveScale, static_cast<int16_t>(depth + 40), 0});
    icon->GetRateBPList()->push_back({kCurveScale, static_cast<int16_t>(rate), 0});
    return icon;
}

// Defaults describe one 480-tick middle note at tick 0 with dynamics 64. Each non-null icon
// pointer is given to the track through AttachIconObject when the note is added, and null leaves
// its handle at 0.
struct NoteShape {
    uint32_t tick = 0;
    uint32_t length = 480;
    int note = 60;
    int dynamics = 64;
    int attribute = 0;
    std::vector<Syllable> lyric{};  // none: the note has no lyric object
    CIconObject* head = nullptr;
    CIconObject* tail = nullptr;
    CIconVibrato* vibrato = nullptr;
    int32_t vibratoDelay = 0;
};

class SongFixture {
public:
    // The sequence and its master track are created here, before AddTrack, Tempo or TimeSignature
    // can be used.
    SongFixture()
    {
        sequence.Create(nullptr);
        sequence.GetMasterTrack()->Create();
    }

    CSequenceObject* AddTrack(int channel = 0)
    {
        // The new track gets the channel and is added to the sequence; the returned pointer is
        // what Note, Singer and Dynamics take.
        CSequenceObject* track = CSequence::CreateObject();
        track->SetChannel(channel);
        sequence.AddObject(track);
        return track;
    }

    // Events must be added in tick order per track.
    void Note(CSequenceObject* track, const NoteShape& shape)
    {
        // The note record starts from the builder's template; only the fields from the shape are
        // overwritten.
        tagChartSeqEvent r = CCsqBuilder::CreateNoteEvent();
        r.note.length = shape.length;
        r.note.noteNumber = static_cast<uint16_t>(shape.note);
        r.note.dynamics = static_cast<uint16_t>(shape.dynamics);
        r.note.attribute = static_cast<uint16_t>(shape.attribute);
        // A lyric object is made only for a non-empty lyric, so a note without syllables keeps the
        // lyric handle the template gives it.
        if (!shape.lyric.empty()) {
            auto* lyric = new CLyricObject;
            for (const Syllable& s : shape.lyric) {
                CLyricElement* e = lyric->AddNewElement();
                e->SetLyricString(s.text);
                // Each phoneme's advancement is stored under the phoneme's index within its
                // element.
                for (size_t i = 0; i < s.phonemes.size(); ++i) {
                    e->AddPhonemeChara(s.phonemes[i].first);
                    e->SetConsonantAdvancement(static_cast<int>(i), s.phonemes[i].second);
                }
                e->SetDeltaRate(s.rate);
            }
            r.note.lyricHandle = track->AttachLyricObject(lyric);
        }
        r.note.noteHeadHandle = shape.head ? track->AttachIconObject(shape.head) : 0;
        r.note.noteTailHandle = shape.tail ? track->AttachIconObject(shape.tail) : 0;
        r.note.vibratoHandle = shape.vibrato ? track->AttachIconObject(shape.vibrato) : 0;
        r.note.vibratoDelay = shape.vibratoDelay;
        Insert(track, shape.tick, r);
    }

    void Singer(CSequenceObject* track, uint32_t tick, int language, int program)
    {
        // The third constructor argument packs the language above the program: language 1 with
        // program 3 gives 0x0103, which is 259.
        auto* icon = new CIconSinger(kIconSinger, 1, language << 8 | program);
        icon->SetLanguageCode(language);
        icon->SetProgramCode(program);
        tagChartSeqEvent r = CCsqBuilder::CreateSingerEvent();
        r.singer.iconHandle = track->AttachIconObject(icon);
        Insert(track, tick, r);
    }

    // A dynamics mark (end ignored) or a crescendo / decrescendo of the given length.
    void Dynamics(CSequenceObject* track, uint32_t tick, int articulation, int start, int end = 0,
                  uint32_t length = 1)
    {
        auto* icon = new CIconDynamics(kIconDynamics, articulation, 0);
        icon->SetLength(length);
        icon->SetStartDynamics(start);
        // A plain mark keeps only a start level; crescendo and decrescendo also get an end.
        if (articulation != kDynamicsMark) {
            icon->SetEndDynamics(end);
        }
        tagChartSeqEvent r = CCsqBuilder::CreateIconEvent();
        r.icon.iconHandle = track->AttachIconObject(icon);
        Insert(track, tick, r);
    }

    void Tempo(uint32_t tick, uint32_t tempo)
    {
        CMasterTrack* m = sequence.GetMasterTrack();
        // Master events are stored as a delta from the master track's current length. If the
        // master track is 960 long, tick 1440 gives delta 480, and any tick at or before 960 gives
        // 0.
        const uint32_t delta = tick - std::min(tick, m->GetLength());
        tagMasterEventEntry e{delta, kMasterTempo, 0, tempo, 0};
        m->AddEvent(&e);
    }

    void TimeSignature(uint32_t tick, uint8_t numerator, uint8_t exponent)
    {
        CMasterTrack* m = sequence.GetMasterTrack();
        const uint32_t delta = tick - std::min(tick, m->GetLength());
        // The numerator goes in the low byte and the exponent in the next: 3 over exponent 2
        // becomes 0x0203.
        tagMasterEventEntry e{delta, kMasterTimeSignature, 0, uint32_t{numerator} | uint32_t{exponent} << 8, 0};
        m->AddEvent(&e);
    }

    // The map is built from the master track as it stands, so tempo and time signature events have
    // to be added before this call.
    CSequenceTimeMap TimeMap() { return CArdelMidiClock::CreateSequenceTimeMap(sequence.GetMasterTrack()); }

    CSequence sequence;

private:
    // MoveTo, then MoveToRear, places the new event after any already at that tick, so events
    // sharing a tick keep the order they were added in.
    void Insert(CSequenceObject* track, uint32_t tick, const tagChartSeqEvent& r)
    {
        CCsqEvent view;
        view.Attach(track);
        view.MoveTo(tick);
        view.MoveToRear();
        view.Insert(&r, 1);
    }
};

}  // namespace cxtest
