/*
 * Resets, fills and copies the event records. Each Init returns a record to its defaults through
 * the shared CSynthEvent::Init. SetPhoneme checks one phoneme item and stores it. CopyTo copies a
 * note field by field and refills the target's phonemes through SetPhoneme, and CopyFrom hands the
 * work to the source's CopyTo.
 */
#include "engine/plan/SynthEvent.h"

#include <cstring>

namespace cx {

void CSynthEvent::Init(uint32_t eventKind, double eventOnset)
{
    kind = eventKind;
    onset = eventOnset;
    // The message time and delay are zeroed, not derived from the onset, so a caller that knows
    // them must set them after Init.
    messageTime = 0.0;
    delay = 0.0;
}

void CControlEvent::Init(double eventOnset)
{
    CSynthEvent::Init(kControl, eventOnset);
    category = -1;
    controlId = -1;
    value = 0;
    valueMsb = 0;
    valueLsb = 0;
    reserved = {};
}

void CNoteEvent::Init(double eventOnset)
{
    CSynthEvent::Init(kNote, eventOnset);
    noteNumber = 0;
    bankSelect = 0;
    programChange = 0;
    end = 0.0;
    duration = 0.0;
    velocity = 72;
    location = 0;
    // Every item goes back to an advance of 64 with an all-zero symbol, so the first empty symbol
    // marks the end of the list for CopyTo.
    phonemes.fill(CNotePhonemeItem{});
    vibrato = {};
    attack = {};
    release = {};
    transition = {};
    secondTransition = {};
    flag = {};
    nextNote = nullptr;
}

int CNoteEvent::SetPhoneme(int index, const char* newSymbol, uint32_t value)
{
    if (index < 0 || index >= kPhonemeItems)
        return 1;
    CNotePhonemeItem& item = phonemes[index];
    // The symbol is emptied before any check, so a refused or null symbol still leaves an empty
    // item, while its advance keeps its old value.
    item.symbol.fill('\0');
    if (newSymbol == nullptr)
        return 0;
    // strnlen reads at most 16 bytes, so the source is never scanned further, and a result of 16
    // stands for 16 or more characters; "a" gives 1 and copies 2 bytes with its zero.
    const size_t length = ::strnlen(newSymbol, CNotePhonemeItem::kSymbolBytes);
    if (length == 0 || length >= CNotePhonemeItem::kSymbolBytes)
        return 1;
    std::memcpy(item.symbol.data(), newSymbol, length + 1);
    item.advance = value;
    return 0;
}

int CNoteEvent::CopyTo(CNoteEvent* target) const
{
    if (target == nullptr)
        return 1;
    // Copying onto itself would empty each symbol before reading it back and make SetPhoneme
    // refuse it, so a self-copy returns at once.
    if (target == this)
        return 0;
    target->kind = kind;
    target->onset = onset;
    target->messageTime = messageTime;
    target->delay = delay;
    target->noteNumber = noteNumber;
    target->bankSelect = bankSelect;
    target->programChange = programChange;
    target->end = end;
    target->velocity = velocity;
    target->duration = duration;
    target->location = location;
    target->vibrato = vibrato;
    target->attack = attack;
    target->release = release;
    target->transition = transition;
    target->secondTransition = secondTransition;
    target->flag = flag;
    // The target's items after the first empty source item are not touched and keep what they
    // held.
    for (int i = 0; i < kPhonemeItems; ++i) {
        const CNotePhonemeItem& item = phonemes[i];
        if (item.symbol[0] == '\0')
            break;
        if (target->SetPhoneme(i, item.symbol.data(), item.advance) != 0)
            return 1;
    }
    return 0;
}

int CNoteEvent::CopyFrom(const CNoteEvent* source)
{
    if (source == nullptr)
        return 1;
    return source->CopyTo(this);
}

}  // namespace cx
