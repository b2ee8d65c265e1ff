/*
 * Plans one note's vibrato through three steps that Plan runs in order. Load reads the previous
 * note's saved vibrato words and this note's event setting, and looks up the vibrato sample for
 * the note's single nucleus phoneme. PlanPrevious divides the previous note into its before, body
 * and after parts and names the previous body's style. PlanOwn measures the gap to the previous
 * note and divides this note the same way. Every split goes through DivideNote, which turns 0..127
 * words into shares of the note's length with WordShare.
 */
#include "engine/plan/VibratoSegment.h"

#include "engine/db/VoiceDbFile.h"
#include "engine/plan/ExpressionFetch.h"
#include "engine/plan/NotePlan.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/PhoneticUnit.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <algorithm>
#include <bit>

namespace cx {

namespace {

// Sub-kinds of the body and after members; the before and gap members keep sub-kind 0.
constexpr int32_t kBody = 1;
constexpr int32_t kAfterPart = 2;

void InitMember(CDBEntryRef& member, int32_t subKind)
{
    member.SetSubKind(subKind);
    member.SetStyleName("normal");
}

// The body of a vibrato that starts `before` into a note of `length`, kept within the note.
double BodyLength(double length, double before, int32_t bodyWord)
{
    // A body word of 0 runs the body from the end of the delay to the note's end. Example: length
    // 2.0, before 0.5, word 0 gives 1.5, and word 127 gives 2.0, which is then clamped to 1.5.
    const double body = bodyWord == 0 ? length - before : WordShare(length, bodyWord);
    // The upper bound is kept at 0 or above, so std::clamp always gets lo <= hi.
    return std::clamp(body, 0.0, std::max(0.0, length - before));
}

// The parts before, during and after the vibrato of a note; delay and body words that ask for
// more than the note are cut at its end.
void DivideNote(double length, int32_t item, int32_t delayWord, int32_t bodyWord, CDBEntryRef& before,
                CDBEntryRef& body, CDBEntryRef& after)
{
    // Item 0 means no vibrato, so the whole note is the before part.
    if (item == 0) {
        before.length = length;
        body.length = after.length = 0.0;
        return;
    }
    before.length = std::min(WordShare(length, delayWord), length);
    body.length = BodyLength(length, before.length, bodyWord);
    // Only a non-zero body word leaves an after part, because word 0 already runs the body to the
    // end. Example: length 1.0, delay 64, body 32 give before 0.5, body about 0.252 and after
    // about 0.248.
    after.length = bodyWord >= 1 ? std::max(0.0, length - before.length - body.length) : 0.0;
}


}  // namespace

double WordShare(double length, int32_t word)
{
    // Word 64 maps to exactly half rather than 64/127, which is about 0.504. Word 127 gives the
    // whole length and word 0 gives none.
    return word == 64 ? length / 2.0 : length * word / 127.0;
}

CVibratoSegment::CVibratoSegment(CNoteSyllable* syllable, const CPhoneticUnitList* units)
    : m_syllable(syllable), m_units(units)
{
    InitMember(previousBefore, 0);
    InitMember(previousBody, kBody);
    InitMember(previousAfter, kAfterPart);
    InitMember(gap, 0);
    InitMember(before, 0);
    InitMember(body, kBody);
    InitMember(after, kAfterPart);
}

int CVibratoSegment::Plan()
{
    // The && chain stops at the first step that fails, so the later steps never run on what a
    // failed Load left.
    return Load() && PlanPrevious() && PlanOwn() ? 1 : 0;
}

int CVibratoSegment::Load()
{
    if (m_syllable == nullptr || m_units == nullptr || m_syllable->event == nullptr)
        return 0;
    CNotePlan* p = m_syllable->previous;
    if (p != nullptr) {
        // The previous note's flag is copied before it may be cleared below, so this segment keeps
        // the value it had.
        previousContinues = p->vibratoContinues;
        previousItem = p->vibratoItem;
        previousBodyWord = p->vibratoLength;
        previousDelayWord = p->vibratoStart;
        // After a silence the previous note's vibrato cannot run on, so the flag is cleared in
        // that note's plan itself.
        if (m_syllable->state == CNoteSyllable::kAfterSilence)
            p->vibratoContinues = 0;
    }
    const CNoteVibratoSetting& v = m_syllable->event->vibrato;
    // The ids and item are stored before the checks, so they stay set even when Load returns
    // early.
    body.bankSelect = v.expressionMsb;
    body.programChange = v.expressionLsb;
    body.itemNumber = v.item;
    bodyWord = v.length;
    delayWord = v.start;
    // A negative item fails. Item 0 is a note without vibrato and succeeds with the member item
    // left at 0.
    if (v.item < 0)
        return 0;
    if (v.item == 0)
        return 1;
    body.key1 = m_syllable->pitch;
    if (body.bankSelect < 0 || body.programChange < 0)
        return 0;
    uint8_t phoneme = kNoPhoneme;
    if (m_units->GetKind1Phoneme(phoneme) != 0 || phoneme == kNoPhoneme)
        return 1;  // no single nucleus: the note is planned as one without vibrato
    // A negative length fails. A length of 0 means there is no entry, and FetchLength has then set
    // the body's item to 0, which the next line takes over.
    if (FetchLength(&body, phoneme) < 0.0)
        return 0;
    item = body.itemNumber;
    // The vibrato carries on only when there is an item, the body word is 0 so the body reaches
    // the note's end, and the next note is connected.
    continues = item >= 1 && bodyWord == 0 && m_syllable->linkToNext == CNoteSyllable::kConnected ? 1 : 0;
    return 1;
}

int CVibratoSegment::PlanPrevious()
{
    const CNotePlan* p = m_syllable->previous;
    if (previousItem < 0 || previousBodyWord < 0 || previousDelayWord < 0)
        return 0;
    // With no previous note the previous words keep their initial 0, so only item 0 passes.
    if (p == nullptr) {
        if (previousItem != 0)
            return 0;
        previousBefore.length = previousBody.length = previousAfter.length = 0.0;
        return 1;
    }
    DivideNote(p->end - p->start, previousItem, previousDelayWord, previousBodyWord, previousBefore, previousBody,
               previousAfter);
    if (previousBody.length != 0.0) {
        previousBody.bankSelect = p->vibratoBank;
        previousBody.programChange = p->vibratoProgram;
        previousBody.itemNumber = p->vibratoItem;
        previousBody.key1 = p->pitch;
        if (body.bankSelect < 0 || body.programChange < 0)
            return 0;
        std::string name;
        // A non-zero answer from the style lookup fails the plan. An empty name falls back to
        // normal.
        if (ExpressionStyleName(m_syllable->expressionInfo, previousBody, name) != 0)
            return 0;
        previousBody.SetStyleName(name.empty() ? "normal" : name.c_str(), kStyleNameBytes);
    }
    return 1;
}

int CVibratoSegment::PlanOwn()
{
    const CNotePlan* p = m_syllable->previous;
    // Gap runs from the previous note's end, or from 0 when there is none, to this note's start.
    // It is negative when the notes overlap.
    gap.length = m_syllable->start - (p != nullptr ? p->end : 0.0);
    if (item < 0 || bodyWord < 0 || delayWord < 0)
        return 0;
    DivideNote(m_syllable->length, item, delayWord, bodyWord, before, body, after);
    return 1;
}

double CVibratoSegment::FetchLength(CDBEntryRef* member, uint8_t phoneme)
{
    // The lambda reads the sustained entry for this style, phoneme and pitch. A failed fetch, a
    // negative sample index, an entry of another type or a missing sample all answer 0.
    const double length =
        FetchExpressionLength(m_syllable, member, phoneme, [member](CVoiceDbFile& db, const char* style, uint8_t p) {
            DbEntryPick pick;
            // Key byte 1: the sustained part of the vibrato.
            if (db.FetchVibrato(style, p, member->key1, 1, pick) != 0 || pick.sampleIndex < 0)
                return 0.0;
            const auto* entry = dynamic_cast<const CVibratoEntry*>(pick.a);
            const CVibratoSample* sample = entry != nullptr ? entry->SampleAt(pick.sampleIndex) : nullptr;
            // The sample's first 64-bit field holds its length in seconds.
            return sample != nullptr ? std::bit_cast<double>(sample->field1) : 0.0;
        });
    // With a length of exactly 0 the member is reset to item 0 and ids -1, so DivideNote later
    // treats the note as one without vibrato.
    if (length == 0.0) {
        member->itemNumber = 0;
        member->SetStyleName("normal");
        member->bankSelect = member->programChange = -1;
    }
    return length;
}

}  // namespace cx
