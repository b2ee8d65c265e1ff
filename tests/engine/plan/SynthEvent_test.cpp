/*
 * Tests note and control events. Init restores each field the test changed to its default and sets
 * the kind, 1 for a note and 2 for a control. SetPhoneme checks index and symbol length before
 * storing. CopyTo and CopyFrom copy a note's timing and settings, and its phonemes up to the first
 * empty one.
 */
#include "engine/plan/SynthEvent.h"

#include <gtest/gtest.h>

#include <string>

using cx::CControlEvent;
using cx::CNoteEvent;

TEST(SynthEvent, InitGivesTheDefaults)
{
    CNoteEvent note;
    note.velocity = 1;
    note.attack.depth = 3;
    note.phonemes[4].advance = 9;
    // Init overwrites the earlier values: velocity 1 becomes 72, advance 9 becomes 64, depth 3
    // becomes 64.
    note.Init(250.0);
    EXPECT_EQ(note.kind, 1u);
    EXPECT_EQ(note.onset, 250.0);
    EXPECT_EQ(note.velocity, 72u);
    EXPECT_EQ(note.phonemes[4].advance, 64u);
    EXPECT_EQ(note.attack.depth, 64);
    EXPECT_EQ(note.attack.expressionMsb, -1);
    EXPECT_EQ(note.vibrato.length, 0);
    EXPECT_EQ(note.transition.duration, 64);
    EXPECT_EQ(note.nextNote, nullptr);

    CControlEvent control;
    control.Init(10.0);
    EXPECT_EQ(control.kind, 2u);
    EXPECT_EQ(control.category, -1);
    EXPECT_EQ(control.controlId, -1);
}

TEST(SynthEvent, SetPhonemeChecksIndexAndLength)
{
    CNoteEvent note;
    // Indices 0 to 127 are valid. Symbols may have up to 15 characters, so 16 is refused. An empty
    // symbol is refused, but a null one is accepted and stores nothing.
    const struct { int index; const char* symbol; int result; const char* stored; } cases[] = {
        {0, "ts", 0, "ts"},
        {127, "a", 0, "a"},
        {128, "a", 1, ""},
        {-1, "a", 1, ""},
        {1, "", 1, ""},
        {2, "abcdefghijklmno", 0, "abcdefghijklmno"},   // 15 characters
        {3, "abcdefghijklmnop", 1, ""},                 // 16 characters
        {4, nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(note.SetPhoneme(c.index, c.symbol, 20), c.result) << c.index;
        if (c.index >= 0 && c.index < 128) {
            EXPECT_EQ(std::string(note.phonemes[c.index].symbol.data()), c.stored) << c.index;
        }
    }
    EXPECT_EQ(note.phonemes[0].advance, 20u);
    note.SetPhoneme(0, "abcdefghijklmnop", 5);
    EXPECT_STREQ(note.phonemes[0].symbol.data(), "");  // a refused symbol leaves the item empty
}

TEST(SynthEvent, CopyToCopiesUpToTheFirstEmptyPhoneme)
{
    CNoteEvent source;
    source.Init(100.0);
    source.messageTime = 40.0;
    source.delay = 60.0;
    source.noteNumber = 64;
    source.duration = 300.0;
    source.end = 400.0;
    source.attack = {1, 2, 3, 4, 5};
    source.flag.value = 1;
    source.SetPhoneme(0, "k", 10);
    source.SetPhoneme(1, "a", 20);
    source.SetPhoneme(3, "N", 30);  // after a gap: not copied
    CNoteEvent other;
    source.nextNote = &other;

    CNoteEvent target;
    target.SetPhoneme(5, "x", 1);
    // Phoneme 3 is not copied because phoneme 2 is empty. The target's phoneme 5 lies beyond the
    // copied ones, and nextNote is not carried over.
    EXPECT_EQ(source.CopyTo(&target), 0);
    EXPECT_EQ(target.onset, 100.0);
    EXPECT_EQ(target.messageTime, 40.0);
    EXPECT_EQ(target.delay, 60.0);
    EXPECT_EQ(target.noteNumber, 64);
    EXPECT_EQ(target.end, 400.0);
    EXPECT_EQ(target.attack.duration, 3);
    EXPECT_EQ(target.flag.value, 1u);
    EXPECT_STREQ(target.phonemes[1].symbol.data(), "a");
    EXPECT_EQ(target.phonemes[1].advance, 20u);
    EXPECT_STREQ(target.phonemes[3].symbol.data(), "");
    EXPECT_STREQ(target.phonemes[5].symbol.data(), "x");  // beyond the copied ones: kept
    EXPECT_EQ(target.nextNote, nullptr);

    CNoteEvent back;
    EXPECT_EQ(back.CopyFrom(&source), 0);
    EXPECT_EQ(back.noteNumber, 64);
    // Copying a note onto itself leaves its phonemes in place.
    EXPECT_EQ(source.CopyTo(&source), 0);
    EXPECT_STREQ(source.phonemes[0].symbol.data(), "k");
}
