/*
 * Builds and inspects tracks for the editor tests. TrackBuilder collects notes, icons, singers,
 * MIDI events and break-point lists in memory. Build turns them into a CSequenceObject: it sorts
 * events by clock, attaches lyric and icon objects for their handles, writes the events as clock
 * deltas, then inserts the MIDI events into the closed stream and fills the lists. TrackUnderTest
 * attaches an edit track with its own undo manager to a built sequence. DumpTrack renders stream,
 * items and lists as text so whole states can be compared, and CheckItemsMatchStream walks stream
 * and item list in step, giving an empty string when they agree.
 */
#include "TrackFixture.h"

#include <algorithm>
#include <sstream>

#include <typeinfo>

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/CsqEvent.h"

TrackBuilder::TrackBuilder() = default;

TrackBuilder& TrackBuilder::Note(const NoteSetup& setup)
{
    // Each note gets a lyric object even when it has no lyrics, and its dynamics is fixed at 64.
    Event e{setup.clock, CCsqBuilder::CreateNoteEvent(), std::make_unique<CLyricObject>(), {}};
    e.record.note.length = setup.length;
    e.record.note.noteNumber = setup.noteNumber;
    e.record.note.dynamics = 64;
    e.record.note.vibratoDelay = setup.vibratoDelay;
    for (const std::string& text : setup.lyrics) {
        CLyricElement* element = e.lyric->AddNewElement();
        element->SetLyricString(text);
        // Each element's phoneme is its text plus " x", and the delta rates split the note evenly,
        // so three lyrics get a third each.
        element->SetPhonemeString(text + " x", 0);
        element->SetDeltaRate(1.0f / static_cast<float>(setup.lyrics.size()));
    }
    // Status 1, 2 and 3 give attack, transit and release icons; any other status gives a vibrato
    // whose depth is 40 plus the length mod 7, for example 43 at length 240.
    auto icon = [](int status, const char* name, uint32_t length) {
        std::unique_ptr<CIconExpression> object;
        switch (status) {
        case 1: object = std::make_unique<CIconNoteAttack>(1, 1, 2); break;
        case 2: object = std::make_unique<CIconNoteTransit>(2, 2, 2); break;
        case 3: object = std::make_unique<CIconNoteRelease>(3, 3, 2); break;
        default: {
            auto vibrato = std::make_unique<CIconVibrato>(4, 4, 2);
            vibrato->SetStartDepth(40 + static_cast<int>(length % 7));
            object = std::move(vibrato);
            break;
        }
        }
        // Only the note-parameter kinds, statuses 1 to 3, get a duration, 10 plus the status.
        if (status <= 3) {
            static_cast<CIconNoteParameters*>(object.get())->SetDuration(10 + status);
        }
        object->SetOriginalSingerName("singer of " + std::string(name));
        object->SetIDString(name);
        object->SetCaption(std::string(name) + " caption");
        object->SetLength(length);
        object->SetOriginalVariation(1);
        return object;
    };
    if (setup.headStatus) {
        // Slot 0 is the head, slot 1 the tail and slot 2 the vibrato, matching the handles Build
        // fills.
        e.icons[0] = icon(setup.headStatus, "head", 120);
    }
    if (setup.tailStatus) {
        e.icons[1] = icon(setup.tailStatus, "tail", 90);
    }
    if (setup.vibrato) {
        // The vibrato covers half the note, 240 for a note of 480.
        e.icons[2] = icon(4, "vibrato", setup.length / 2);
    }
    m_events.push_back(std::move(e));
    return *this;
}

TrackBuilder& TrackBuilder::Dynamics(uint32_t clock, int articulation, uint32_t length, uint16_t position)
{
    Event e{clock, CCsqBuilder::CreateIconEvent(), nullptr, {}};
    e.record.icon.word = position;
    auto icon = std::make_unique<CIconDynamics>(5, articulation, 1);
    // For articulation 2 the icon runs from 32 to 88; the position becomes the icon record's word.
    icon->SetStartDynamics(30 + articulation);
    icon->SetEndDynamics(90 - articulation);
    e.icons[0] = std::move(icon);
    e.icons[0]->SetLength(length);
    e.icons[0]->SetCaption(articulation == 1 ? "mf" : "cresc");
    m_events.push_back(std::move(e));
    return *this;
}

TrackBuilder& TrackBuilder::Singer(uint32_t clock, int language, int program)
{
    Event e{clock, CCsqBuilder::CreateSingerEvent(), nullptr, {}};
    // The icon value packs the language above the program byte, so language 1 and program 5 give
    // 0x105.
    auto singer = std::make_unique<CIconSinger>(7, 1, language << 8 | program);
    singer->SetLanguageCode(language);
    singer->SetProgramCode(program);
    e.icons[0] = std::move(singer);
    e.icons[0]->SetIDString(language ? "Singer E" : "Singer J");
    m_events.push_back(std::move(e));
    return *this;
}

TrackBuilder& TrackBuilder::Midi(uint32_t clock)
{
    Event e{clock, {}, nullptr, {}};
    // A MIDI record is built by hand: its header gives the payload size as the record size less
    // the header.
    e.record.header = {kEventMidi, 0xB0, EventRecordSize(kEventMidi) - static_cast<uint32_t>(sizeof(tagEventHeader))};
    e.record.midi.data1 = 7;
    e.record.midi.data2 = 100;
    m_events.push_back(std::move(e));
    return *this;
}

TrackBuilder& TrackBuilder::Points(int id, std::vector<tagBreakPoint> points)
{
    // A second call for the same id replaces the points given earlier.
    m_points[id] = std::move(points);
    return *this;
}

std::unique_ptr<CSequenceObject> TrackBuilder::Build()
{
    auto seq = std::make_unique<CSequenceObject>();
    if (!seq->Create()) {
        // A sequence that cannot be created gives nullptr.
        return nullptr;
    }
    // The stable sort keeps events of one clock in the order they were added, so a singer added
    // before a note at 0 stays before it.
    std::stable_sort(m_events.begin(), m_events.end(), [](const Event& a, const Event& b) { return a.clock < b.clock; });
    CCsqBuilder builder;
    builder.OpenBuffer(seq.get());
    uint32_t previous = 0;
    std::vector<const Event*> midi;
    for (Event& e : m_events) {
        if (e.record.header.kind == kEventMidi) {
            midi.push_back(&e);
            // MIDI events are set aside; previous only advances for written events, so deltas stay
            // correct across them.
            continue;
        }
        auto attach = [&](std::unique_ptr<CIconObject>& icon) {
            // release hands the object to the sequence; an empty slot gets handle 0.
            return icon ? seq->AttachIconObject(icon.release()) : 0u;
        };
        switch (e.record.header.kind) {
        case kEventNote:
            e.record.note.lyricHandle = seq->AttachLyricObject(e.lyric.release());
            e.record.note.noteHeadHandle = attach(e.icons[0]);
            e.record.note.noteTailHandle = attach(e.icons[1]);
            e.record.note.vibratoHandle = attach(e.icons[2]);
            break;
        case kEventIcon: e.record.icon.iconHandle = attach(e.icons[0]); break;
        // Events reaching the default are singers, the only other kind the builder makes.
        default: e.record.singer.iconHandle = attach(e.icons[0]); break;
        }
        // The stream stores clock deltas, computed from the previous written event.
        builder.SetEvent(e.clock - previous, &e.record);
        previous = e.clock;
    }
    builder.CloseBuffer();
    CCsqEvent view;
    view.Attach(seq.get());
    for (const Event* e : midi) {
        view.MoveTo(e->clock);
        if (view.GetLocation() == CStreamBuffer::kOnEntry) {
            // When MoveTo lands on an existing entry, the cursor is moved to the rear before the
            // MIDI event is inserted.
            view.MoveToRear();
        }
        view.Insert(&e->record, 1);
    }
    for (auto& [id, points] : m_points) {
        CBreakPointList* list = seq->GetBreakPointList(id);
        if (!list) {
            // An absent list is created through the voice-control call, which takes the id less
            // one.
            list = seq->CreateVoiceControlBreakPointList(id - 1);
        }
        list->assign(points.begin(), points.end());
    }
    // Clearing the modified flag makes a built track start unmodified, as the dump's first line
    // shows.
    seq->SetModify(0);
    return seq;
}

TrackUnderTest::TrackUnderTest(std::unique_ptr<CSequenceObject> seq, IScoreUndoTarget* owner, int depth)
    : sequence(std::move(seq))
{
    auto undo = std::make_unique<CUndoManager>();
    undo->Init(owner, depth);
    // The undo manager is moved into the track; the sequence stays owned by the fixture.
    track.Attach(sequence.get(), std::move(undo));
}

std::unique_ptr<CSequenceObject> RichSong()
{
    TrackBuilder b;
    // Two singers, notes with differing icons and vibrato delays, a MIDI event sharing clock 720
    // with a note, three dynamics and three lists with flags give snapshot and dump tests broad
    // coverage.
    b.Singer(0, 0, 3)
        .Note({0, 480, 60, {"ka", "ra", "su"}, 1, 3, true, 120})
        .Note({480, 240, 62, {"la"}, 2, 0, false, 0})
        .Dynamics(480, 1, 0, 70)
        .Note({720, 480, 64, {"lo", "ve"}, 0, 3, true, 200})
        .Midi(720)
        .Dynamics(960, 2, 960, 60)
        .Singer(1440, 1, 5)
        .Note({1440, 960, 65, {"sun", "shine", "day"}, 1, 2, false, 0})
        .Note({2000, 480, 67, {"o"}, 0, 0, true, 0})
        .Dynamics(2400, 3, 480, 50)
        .Points(19, {{0, 64, 0}, {960, 100, 1}, {1920, 30, 0}})
        .Points(21, {{0, 0, 0}, {480, -300, 0}, {3000, 200, 1}})
        .Points(5, {{240, 10, 0}, {720, 90, 0}});
    return b.Build();
}

namespace {
void DumpIcon(std::ostream& out, const char* what, const CIconObject* icon)
{
    // An absent icon writes nothing, so empty note slots leave no trace in the dump.
    if (!icon) {
        return;
    }
    out << ' ' << what << '{' << typeid(*icon).name() << ',' << icon->GetStatus() << ',' << icon->GetArticulation() << ',' << icon->GetVariation()
        << ',' << icon->GetOriginalVariation() << ',' << icon->GetIDString() << ',' << icon->GetCaption() << ','
        << icon->GetLength();
    // What each kind adds.
    if (const auto* e = dynamic_cast<const CIconExpression*>(icon)) {
        out << ',' << e->GetOriginalSingerName();
    }
    if (const auto* n = dynamic_cast<const CIconNoteParameters*>(icon)) {
        out << ",duration " << n->GetDuration();
    }
    if (const auto* v = dynamic_cast<const CIconVibrato*>(icon)) {
        out << ",depth " << v->GetStartDepth();
    }
    if (const auto* d = dynamic_cast<const CIconDynamics*>(icon)) {
        out << ",dynamics " << d->GetStartDynamics() << '-' << d->GetEndDynamics();
    }
    if (const auto* s = dynamic_cast<const CIconSinger*>(icon)) {
        out << ",language " << s->GetLanguageCode() << ",program " << s->GetProgramCode();
    }
    out << '}';
}
}  // namespace

// The dump has three sections: stream events with their positions and records, items with flags
// masked by itemFlags, then each non-empty list.
std::string DumpTrack(CEditTrack& track, uint32_t itemFlags)
{
    CSequenceObject* seq = track.GetSequenceObject();
    std::ostringstream out;
    out << "length " << seq->GetLength() << " modified " << seq->GetModify() << '\n';
    CCsqEvent view;
    view.Attach(seq);
    view.SeekToBegin();
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        const tagChartSeqEvent* r = seq->QueryEventID(view.GetEventID());
        out << '@' << view.GetPosition() << " kind " << status;
        switch (status) {
        case kEventNote: {
            const tagCsqEventAnote& n = r->note;
            out << " len " << n.length << " nn " << n.noteNumber << " dyn " << n.dynamics << " attr " << n.attribute
                << " vdelay " << n.vibratoDelay;
            // A lyric handle that resolves to no object is written as no-lyric.
            if (const CLyricObject* lyric = seq->LookupLyricObject(n.lyricHandle)) {
                for (int i = 0; i < lyric->GetElementCount(); ++i) {
                    const CLyricElement* e = lyric->GetElementAt(i);
                    out << " [" << e->GetLyricString() << '/' << e->GetPhonemeString() << '/' << e->GetDeltaRate() << '/'
                        << e->GetPhonemeEditMark() << ']';
                }
            } else {
                out << " no-lyric";
            }
            DumpIcon(out, "head", seq->LookupIconObject(n.noteHeadHandle));
            DumpIcon(out, "tail", seq->LookupIconObject(n.noteTailHandle));
            DumpIcon(out, "vibrato", seq->LookupIconObject(n.vibratoHandle));
            break;
        }
        case kEventIcon:
            out << " word " << r->icon.word;
            DumpIcon(out, "icon", seq->LookupIconObject(r->icon.iconHandle));
            break;
        case kEventSinger:
            out << " value " << r->singer.value;
            DumpIcon(out, "singer", seq->LookupIconObject(r->singer.iconHandle));
            break;
        // Anything not a note, icon or singer is dumped as a MIDI record.
        default: out << " midi " << r->header.subKind << ' ' << int{r->midi.data1} << ' ' << int{r->midi.data2}; break;
        }
        out << '\n';
    }
    for (POSITION pos = track.GetFirstItemPosition(kItemAll); pos;) {
        CEditItem* item = track.GetNextItem(pos, kItemAll);
        out << "item " << item->GetType() << " @" << item->GetClock() << " flags " << item->GetFlags(itemFlags);
        if (item->GetType() == kItemNote) {
            auto* note = static_cast<CEditNoteItem*>(item);
            out << " head " << note->GetNoteHeadIconFlags(itemFlags) << " tail " << note->GetNoteTailIconFlags(itemFlags) << " vib "
                << note->GetVibratoIconFlags(itemFlags);
            if (CEditVibratoIcon* v = note->GetVibratoIcon()) {
                out << '/' << v->GetDelay();
            }
            if (CEditLyric* lyric = note->GetLyric()) {
                for (int i = 0; i < lyric->GetElementCount(); ++i) {
                    out << " (" << lyric->GetElementOffset(i) << ' ' << lyric->GetLyricFlags(i, itemFlags) << ' '
                        << lyric->GetPhonemeFlags(i, itemFlags) << ')';
                }
            }
        }
        out << '\n';
    }
    for (int id = 1; id <= CEditTrack::kLists; ++id) {
        // The second argument 0 reads lists without creating them, so the dump never adds a list.
        if (const CBreakPointList* list = track.GetBreakPointList(id, 0); list && !list->empty()) {
            out << "list " << id << ':';
            for (const tagBreakPoint& p : *list) {
                out << " (" << p.clock << ',' << p.value << ',' << p.flags << ')';
            }
            out << '\n';
        }
    }
    return out.str();
}

std::string CheckItemsMatchStream(CEditTrack& track)
{
    CSequenceObject* seq = track.GetSequenceObject();
    CCsqEvent view;
    view.Attach(seq);
    view.SeekToBegin();
    POSITION pos = track.GetFirstItemPosition(kItemAll);
    // The stream is walked once, and each non-MIDI event must be matched in order by the next
    // item.
    for (uint32_t status = view.GetNext(); status != kStatusAfterLast; status = view.GetNext()) {
        if (status == kEventMidi) {
            // MIDI events have no items, so they are skipped without advancing pos.
            continue;
        }
        if (!pos) {
            return "event at " + std::to_string(view.GetPosition()) + " without item";
        }
        CEditItem* item = track.GetNextItem(pos, kItemAll);
        if (!track.IsEventOfItem(view, item, 1)) {
            return "item at " + std::to_string(item->GetClock()) + " is not the event at " +
                   std::to_string(view.GetPosition());
        }
        // Each event kind maps to the item type that must stand for it.
        const uint32_t type = status == kEventNote ? kItemNote : status == kEventIcon ? kItemIcon : kItemSinger;
        if (item->GetType() != type) {
            return "item type differs at " + std::to_string(item->GetClock());
        }
    }
    // Items left over after the last event also count as a mismatch.
    return pos ? "item without event" : "";
}
