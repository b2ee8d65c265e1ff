// Lyric-to-phoneme conversion of a track through the two letter-to-sound libraries, chosen by
// the singer in force at each syllable; the phonetic symbol tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/TruxApp.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/PhoneticDic.h"
#include "seqlib/model/SampaTransformer.h"
#include "seqlib/model/SequenceObject.h"
#include "support/LetterToSoundLibraries.h"

namespace {

// An empty syllable list builds a note that carries no lyric.
struct Note {
    uint32_t clock;
    std::vector<std::string> syllables;
};

// Message box texts are recorded and answered with IDOK instead of being shown. The
// letter-to-sound library is loaded before each test and freed afterwards.
class LyricConversion : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        // The previous handler is kept for TearDown to restore, because this lambda captures the
        // fixture and must not outlive it.
        m_previous = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            boxes.push_back(text);
            return cx::IDOK;
        });
        ASSERT_EQ(track.Create(), 1);
        // In the editor the user dictionary library, loaded for the whole run, keeps the
        // English library loaded too: the libraries stay mapped for this process likewise.
        ASSERT_TRUE(cxtest::KeepLetterToSoundLoaded());
        ASSERT_EQ(TruxApp().LoadK4ROLibrary(), 1);
    }
    void TearDown() override
    {
        TruxApp().FreeK4ROLibrary();
        cx::SetMessageBoxHandler(m_previous);
        TestMachineRoot::TearDown();
    }

    // Singer changes (clock, language) and notes of 480 ticks, their syllables sharing them.
    void Build(const std::vector<std::pair<uint32_t, int>>& singers, const std::vector<Note>& notes)
    {
        struct Event {
            uint32_t clock;
            tagChartSeqEvent record;
        };
        std::vector<Event> events;
        for (auto [clock, language] : singers) {
            // Each singer is attached to the track, and the handle returned is what its event
            // carries.
            auto* singer = new CIconSinger(7, 1, language << 8);
            singer->SetLanguageCode(language);
            tagChartSeqEvent s = CCsqBuilder::CreateSingerEvent();
            s.singer.iconHandle = track.AttachIconObject(singer);
            events.push_back({clock, s});
        }
        for (const Note& note : notes) {
            auto* lyric = new CLyricObject;
            for (const std::string& text : note.syllables) {
                CLyricElement* e = lyric->AddNewElement();
                e->SetLyricString(text);
                // Syllables share the note equally, so their rates add up to 1. Each starts with
                // the symbol "x", so any syllable left unconverted stays visible in Symbols().
                e->SetDeltaRate(1.0f / static_cast<float>(note.syllables.size()));
                e->SetPhonemeString("x", 0);
            }
            tagChartSeqEvent n = CCsqBuilder::CreateNoteEvent();
            n.note.length = 480;
            n.note.noteNumber = 60;
            // Handle 0 marks a note without a lyric. Its unattached object is deleted here.
            n.note.lyricHandle = note.syllables.empty() ? 0 : track.AttachLyricObject(lyric);
            if (note.syllables.empty()) {
                delete lyric;
            }
            events.push_back({note.clock, n});
        }
        // Singers are pushed first and the sort is stable, so a singer at the same clock as a note
        // comes before it. That is how the change at 1440 applies to the note at 1440.
        std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.clock < b.clock; });
        CCsqBuilder b;
        ASSERT_EQ(b.OpenBuffer(&track), 1);
        uint32_t at = 0;
        for (const Event& e : events) {
            // Each event is written as a delta from the previous one, which is why the events are
            // sorted by clock first.
            b.SetEvent(e.clock - at, &e.record);
            at = e.clock;
        }
        b.CloseBuffer();
    }

    // Every syllable's symbols, note by note.
    std::vector<std::string> Symbols()
    {
        std::vector<std::string> out;
        CCsqEventAnote notes;
        notes.Attach(&track);
        while (notes.GetNext() == kEventNote) {
            // Notes whose handle finds no lyric object add no entries.
            if (CLyricObject* lyric = track.LookupLyricObject(notes.GetLyricHandle())) {
                for (int i = 0; i < lyric->GetElementCount(); ++i) {
                    out.push_back(lyric->GetElementAt(i)->GetPhonemeString());
                }
            }
        }
        return out;
    }

    CSequenceObject track;
    std::vector<std::string> boxes;

private:
    cx::MessageBoxHandler m_previous;
};

}  // namespace

TEST_F(LyricConversion, JapaneseAndEnglishBySinger)
{
    // The first three notes fall under the Japanese singer, and the change to English at 1440
    // covers the rest.
    Build({{0, 0}, {1440, 1}},
          {{0, {"さ"}}, {480, {"く"}}, {960, {"ら"}}, {1440, {"hel-"}}, {1920, {"lo"}}, {2400, {"world"}}});
    CxSampaTransformer transformer;
    ASSERT_EQ(transformer.DoTransform(&track, 0), 1);
    EXPECT_EQ(Symbols(), (std::vector<std::string>{"s a", "k M", "4 a", "h @", "l0 @U", "w @r l d"}));
    // A successful conversion marks the track modified and shows no message.
    EXPECT_EQ(track.GetModify(), 1);
    EXPECT_TRUE(boxes.empty());
    // Consonants of the symbols that came back get the default advancement.
    CCsqEventAnote first;
    first.Attach(&track);
    first.GetNext();
    const CLyricElement* sa = track.LookupLyricObject(first.GetLyricHandle())->GetElementAt(0);
    EXPECT_EQ(sa->GetConsonantAdvancement(0), 64);
}

TEST_F(LyricConversion, HandEditedSymbolsStayAndTheNextSyllableGetsItsOwn)
{
    // The middle note has no lyric.
    Build({{0, 0}}, {{0, {"か", "ん"}}, {480, {}}, {960, {"ぱ"}}});
    CCsqEventAnote first;
    first.Attach(&track);
    first.GetNext();
    CLyricElement* edited = track.LookupLyricObject(first.GetLyricHandle())->GetElementAt(0);
    // The edit mark set on the first syllable keeps its hand-written symbols through the
    // conversion.
    edited->SetPhonemeString("g a", 0);
    edited->SetPhonemeEditMark(1);
    CxSampaTransformer transformer;
    ASSERT_EQ(transformer.DoTransform(&track, 0), 1);
    // "ん" before "ぱ" (the note without a lyric between them does not count) is "m".
    EXPECT_EQ(Symbols(), (std::vector<std::string>{"g a", "m", "p a"}));
}

TEST_F(LyricConversion, TrackWithoutLyricsOrSingersAndMissingLibraries)
{
    // A track with neither lyrics nor singers still converts successfully and is marked modified.
    Build({}, {{0, {}}, {480, {}}});
    CxSampaTransformer transformer;
    EXPECT_EQ(transformer.DoTransform(&track, 0), 1);
    EXPECT_EQ(track.GetModify(), 1);

    // Before any singer change the track's own language holds.
    track.Cleanup();
    ASSERT_EQ(track.Create(), 1);
    track.SetInitialLanguage(1);
    // SetInitialLanguage(1) makes this note English even though the track has no singer event.
    Build({}, {{0, {"zzzzqx"}}});
    ASSERT_EQ(transformer.DoTransform(&track, 0), 1);
    EXPECT_EQ(Symbols(), (std::vector<std::string>{"u:"}));  // an unknown English word

    TruxApp().FreeK4ROLibrary();
    // Without the library the conversion returns 0 without showing a message, unlike the language
    // failure below. The version string for 0 is then empty, and the divider fails to create.
    EXPECT_EQ(transformer.DoTransform(&track, 0), 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(CxSampaTransformer::GetK4ROVersionString(0), "");
    CxSyllableDivider divider;
    EXPECT_EQ(divider.Create(), 0);
}

TEST_F(LyricConversion, SyllablesTheLanguageCannotSayAreListed)
{
    // English on the Japanese singer and kana on the English one are listed; an unknown English
    // word (a name, perhaps) and a hand-edited syllable are the user's choice.
    Build({{0, 0}, {1920, 1}}, {{0, {"sky"}}, {480, {"さ"}}, {960, {"blue"}}, {1920, {"そ"}}, {2400, {"hel-"}},
                                {2880, {"lo"}}, {3360, {"zzzzqx"}}});
    CCsqEventAnote walk;
    walk.Attach(&track);
    // The third note ("blue") is the one hand-edited below.
    for (int i = 0; i < 3; ++i) walk.GetNext();
    CLyricElement* edited = track.LookupLyricObject(walk.GetLyricHandle())->GetElementAt(0);
    edited->SetPhonemeString("b u", 0);
    edited->SetPhonemeEditMark(1);
    CxSampaTransformer transformer;
    ASSERT_EQ(transformer.DoTransform(&track, 0), 1);
    EXPECT_EQ(Symbols(), (std::vector<std::string>{"a", "s a", "b u", "u:", "h @", "l0 @U", "u:"}));
    std::vector<std::string> listed;
    // Only syllables whose script does not fit the singer's language are listed, each with its
    // clock, language code and lyric.
    for (const CxSampaTransformer::TUnconverted& u : transformer.GetUnconverted()) {
        listed.push_back(std::to_string(u.clock) + " " + std::to_string(u.language) + " " + u.lyric);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"0 0 sky", "1920 1 そ"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LyricConversion, ASingerOfAnotherLanguageFailsWithItsCode)
{
    Build({{0, 0}, {480, 5}}, {{0, {"さ"}}, {480, {"く"}}});
    CxSampaTransformer transformer;
    // A singer with language 5 fails the whole conversion. The library's code is kept and shown in
    // one message box.
    EXPECT_EQ(transformer.DoTransform(&track, 0), 0);
    EXPECT_EQ(transformer.GetLastError(), kK4roNoLanguage);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Sampa Transformation Error !\nK4RO.dll return code : " + std::to_string(kK4roNoLanguage));
    // Even the first note, sung by the Japanese singer, keeps "x", so a failure leaves every
    // syllable as it was.
    EXPECT_EQ(Symbols(), (std::vector<std::string>{"x", "x"}));  // nothing changed
    EXPECT_NE(CxSampaTransformer::GetK4ROVersionString(1), "");
}

TEST(PhoneticTables, SymbolsAndClasses)
{
    // Table sizes are 41 and 53, so index 41 in table 0, a negative index and language 2 all give
    // nullptr.
    EXPECT_EQ(CxPhoneticDic::GetDicSize(0), 41);
    EXPECT_EQ(CxPhoneticDic::GetDicSize(1), 53);
    EXPECT_EQ(CxPhoneticDic::GetSAMPAString(41, 0), nullptr);
    EXPECT_STREQ(CxPhoneticDic::GetSAMPAString(40, 0), "tS");
    EXPECT_STREQ(CxPhoneticDic::GetSAMPAString(52, 1), "hv");
    EXPECT_EQ(CxPhoneticDic::GetSAMPAString(0, 2), nullptr);
    EXPECT_EQ(CxPhoneticDic::GetSAMPAString(-1, 1), nullptr);
    // With language 1, "n" counts as a consonant only when followed by a vowel such as "@".
    EXPECT_EQ(CxPhoneticDic::IsConsonant("n", nullptr, 1), 0);
    EXPECT_EQ(CxPhoneticDic::IsConsonant("n", "@", 1), 1);
    // The Japanese symbols the stand-in library produces are all in the table.
    for (const char* symbol : {"s", "k", "4", "N\\", "p\\'", "dz", "J"}) {
        bool found = false;
        // Each symbol is searched for across the whole Japanese table.
        for (int i = 0; i < CxPhoneticDic::GetDicSize(0); ++i) {
            found |= std::string(CxPhoneticDic::GetSAMPAString(i, 0)) == symbol;
        }
        EXPECT_TRUE(found) << symbol;
    }
}
