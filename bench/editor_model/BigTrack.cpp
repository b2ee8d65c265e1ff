/*
 * Builds the model benchmarks' single track and hands ownership to the caller. A singer event goes
 * at clock 0, followed by kNotes notes, all written through CCsqBuilder between OpenBuffer and
 * CloseBuffer. Each note gets a one-element lyric; every second note gets an attack icon and every
 * fourth a vibrato. After the buffer is closed, 22 break-point lists are filled directly with
 * kPoints points each.
 */
#include "BigTrack.h"

#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"

std::unique_ptr<CSequenceObject> BigTrack()
{
    auto seq = std::make_unique<CSequenceObject>();
    seq->Create();
    CCsqBuilder builder;
    builder.OpenBuffer(seq.get());
    tagChartSeqEvent singer = CCsqBuilder::CreateSingerEvent();
    singer.singer.iconHandle = seq->AttachIconObject(new CIconSinger(7, 1, 3));
    builder.SetEvent(0, &singer);
    for (int i = 0; i < kNotes; ++i) {
        tagChartSeqEvent note = CCsqBuilder::CreateNoteEvent();
        note.note.length = 240;
        note.note.noteNumber = static_cast<uint16_t>(48 + i % 24);
        note.note.dynamics = 64;
        auto lyric = std::make_unique<CLyricObject>();
        CLyricElement* e = lyric->AddNewElement();
        e->SetLyricString("ka");
        e->SetPhonemeString("k a", 0);
        e->SetDeltaRate(1.0f);
        note.note.lyricHandle = seq->AttachLyricObject(lyric.release());
        // Every second note, i = 0, 2, 4, gets a head icon.
        if (i % 2 == 0) {
            auto head = std::make_unique<CIconNoteAttack>(1, 1, 1);
            head->SetIDString("attack");
            head->SetCaption("Attack");
            note.note.noteHeadHandle = seq->AttachIconObject(head.release());
        }
        if (i % 4 == 0) {
            auto vibrato = std::make_unique<CIconVibrato>(4, 4, 1);
            vibrato->SetLength(120);
            note.note.vibratoHandle = seq->AttachIconObject(vibrato.release());
            // Both the vibrato and its delay are 120 long, half the note's length.
            note.note.vibratoDelay = 120;
        }
        // The first note has delta 0, so it shares clock 0 with the singer. Every later note has
        // delta 240, equal to the note length, so note i starts at 240 * i.
        builder.SetEvent(i == 0 ? 0 : 240, &note);
    }
    builder.CloseBuffer();
    for (int id = 1; id <= 22; ++id) {
        // Ids 1..18 create voice-control lists with indices 0..17, and ids 19..22 fetch lists by
        // id, giving 22 lists in all.
        CBreakPointList* list = id <= 18 ? seq->CreateVoiceControlBreakPointList(id - 1) : seq->GetBreakPointList(id);
        for (int p = 0; p < kPoints; ++p) {
            // Point p sits at clock p * 1200 with value p % 128. For example, p = 1999 gives clock
            // 2398800 and value 79.
            list->push_back({static_cast<uint32_t>(p * 1200), static_cast<int16_t>(p % 128), 0});
        }
    }
    return seq;
}
