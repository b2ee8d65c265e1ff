// The conversion of syllables into records, with a small dictionary of the tests' own and a
// stand-in user dictionary.
#include "pronounce/letter_to_sound/LetterToSoundContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "K4roTestSupport.h"

namespace {

using cxtest::Convert;
using cxtest::K4roRecord;
using Records = std::vector<K4roRecord>;

// The words carry stress marks (_0, _1) that the records drop. HAUNTED(2) is an alternative that
// the lookup never returns. The "##" comment, "NO SPACE" with no separator and the empty line are
// lines the reader skips.
const char* const kDictionary =
    "## a small dictionary\n"
    "ADID  @_0 d I_1 d\n"
    "HAUNTED  h O:_1 n @_0 d\n"
    "HAUNTED(2)  h O:_1 n t @_0 d\n"
    "HELLO  h @_0 l @U_1\n"
    "LOVE  l0 V_1 v\n"
    "NEXTS  n e_1 k s t s\n"
    "OHIO  @U_0 h aI_1 @U_0\n"
    "PAPER  ph eI_1 p @r_0\n"
    "YES  j e_1 s\n"
    "NO SPACE\n"
    "\n";

// The dictionary is declared before the context, so the dictionary is constructed first and the
// context always receives a finished one. Members are initialized in declaration order, not in the
// order of the initializer list.
class LetterToSoundContextTest : public ::testing::Test {
protected:
    LetterToSoundContextTest()
        : m_dictionary(CPronouncingDictionary::Owning(kDictionary)),
          m_context(std::make_unique<CLetterToSoundContext>(m_dictionary))
    {
    }

    // User dictionary: the words of m_userWords; a word mapped to "TOO LONG" answers a length
    // that does not fit, with an empty text, as the user dictionary does.
    void UseUserDictionary(bool on)
    {
        // Each word asked is logged in m_asked, uppercased as the tests expect. An unknown word
        // answers 0. Any other word is copied into at most outLen-1 bytes, and the callback
        // answers its full length.
        m_context->SetUserDictionary(on, [this](const char* word, char* out, int32_t outLen) -> int32_t {
            m_asked.push_back(word);
            const auto it = m_userWords.find(word);
            if (it == m_userWords.end()) return 0;
            // outLen + 44 can never fit, and out stays untouched. The context has to treat this as
            // no answer and fall back to the built-in dictionary.
            if (it->second == "TOO LONG") return outLen + 44;
            std::strncpy(out, it->second.c_str(), static_cast<size_t>(outLen) - 1);
            return static_cast<int32_t>(it->second.size());
        });
    }

    // One input from a fresh start, as the lyric converter gives each conversion an instance.
    Records Run(const std::vector<std::string>& syllables)
    {
        // Reset clears both the queue and the end-of-input mark. Without it, a syllable from the
        // previous Run, or a stale end mark, would change how this input is cut.
        m_context->Reset();
        return Convert([this](const k4ro_in* in) { return m_context->Put(in); },
                       [this](k4ro_out* out) { return m_context->Get(out); }, syllables);
    }

    CPronouncingDictionary m_dictionary;
    std::unique_ptr<CLetterToSoundContext> m_context;
    std::map<std::string, std::string> m_userWords;
    std::vector<std::string> m_asked;
};

// name labels the case in SCOPED_TRACE. userDictionary decides whether the user dictionary
// callback is installed as on for that case.
struct ConversionCase {
    const char* name;
    std::vector<std::string> syllables;
    bool userDictionary;
    Records expected;
};

TEST_F(LetterToSoundContextTest, ConvertsWordsIntoOneRecordPerSyllable)
{
    // With the user dictionary flag on, a word with two vowels on three syllables ("paper") falls
    // back to "u:" for each syllable. With the flag off, the phonemes are spread and the third
    // syllable gets one empty phoneme. Syllable text is cut to 7 characters: "helloooooo" becomes
    // "hellooo", which is not in the dictionary.
    const ConversionCase cases[] = {
        {"two syllables share the pronunciation", {"hel-", "lo"}, false,
         {{"hel-", {"h", "@"}}, {"lo", {"l", "@U"}}}},
        {"continuations sing the word's last vowel", {"love", "-", "-"}, false,
         {{"love", {"l0", "V", "v"}}, {"-", {"V"}}, {"-", {"V"}}}},
        {"two vowels on three syllables, checked", {"pa-", "pe-", "r"}, true,
         {{"pa-", {"u:"}}, {"pe-", {"u:"}}, {"r", {"u:"}}}},
        {"two vowels on three syllables, unchecked", {"pa-", "pe-", "r"}, false,
         {{"pa-", {"ph", "eI"}}, {"pe-", {"p", "@r"}}, {"r", {""}}}},
        {"final consonants stay with their syllable", {"nexts"}, false, {{"nexts", {"n", "e", "k", "s", "t", "s"}}}},
        {"unknown word", {"ab-", "ra-", "cad"}, false, {{"ab-", {"u:"}}, {"ra-", {"u:"}}, {"cad", {"u:"}}}},
        {"lower case is found, the alternative never", {"haun-", "ted"}, false,
         {{"haun-", {"h", "O:"}}, {"ted", {"n", "@", "d"}}}},
        {"a slash syllable keeps the stress marks", {"ohio-", "/"}, false,
         {{"ohio-", {"@U"}}, {"/", {"@U", "h", "aI_1", "@U_0"}}}},
        {"a continuation opening a word sings the last vowel", {"yes", "-", "hel-", "lo"}, false,
         {{"yes", {"j", "e", "s"}}, {"-", {"e"}}, {"hel-", {"h", "@"}}, {"lo", {"l", "@U"}}}},
        {"empty syllables are ignored", {"", "yes"}, false, {{"yes", {"j", "e", "s"}}}},
        {"a long syllable text is cut to its field", {"haunted"}, false,
         {{"haunted", {"h", "O:", "n", "@", "d"}}}},
        {"a text longer than the field", {"helloooooo"}, false, {{"hellooo", {"u:"}}}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The context is reset before the flag is set, and Run resets again. The flag chosen here
        // is not touched by Reset, since every case relies on it during its Run.
        m_context->Reset();
        UseUserDictionary(c.userDictionary);
        const Records got = Run(c.syllables);
        EXPECT_EQ(got, c.expected) << cxtest::PrintRecords(got);
    }
}

// "Sil" is the current vowel before any vowel is placed. A lone continuation leaves it unchanged.
// After "hel-" "lo" it is the last vowel of HELLO, "@U".
TEST_F(LetterToSoundContextTest, CurrentVowelFollowsTheLastVowelPlaced)
{
    EXPECT_EQ(m_context->CurrentVowel(), "Sil");
    Run({"-"});
    EXPECT_EQ(m_context->CurrentVowel(), "Sil");
    Run({"hel-", "lo"});
    EXPECT_EQ(m_context->CurrentVowel(), "@U");
    m_context->Reset();
    EXPECT_EQ(m_context->CurrentVowel(), "Sil");
}

// Get answers 0 when it filled a record and 1 when nothing is ready. A "-" continuation cannot be
// sung until the input ends, so it waits for Put(nullptr).
TEST_F(LetterToSoundContextTest, ContinuationsWaitForTheEndOfTheInput)
{
    const k4ro_in love = cxtest::Syllable("love");
    const k4ro_in dash = cxtest::Syllable("-");
    k4ro_out out{};
    ASSERT_EQ(m_context->Put(&love), 0);
    ASSERT_EQ(m_context->Get(&out), 0);
    EXPECT_EQ(cxtest::ToRecord(out), (K4roRecord{"love", {"l0", "V", "v"}}));
    ASSERT_EQ(m_context->Put(&dash), 0);
    EXPECT_EQ(m_context->Get(&out), 1);
    ASSERT_EQ(m_context->Put(nullptr), 0);
    ASSERT_EQ(m_context->Get(&out), 0);
    EXPECT_EQ(cxtest::ToRecord(out), (K4roRecord{"-", {"V"}}));
    EXPECT_EQ(m_context->Get(&out), 1);
}

// Once the end is marked, an open syllable such as "hel-" no longer waits for the rest of its
// word. It is closed at once and sings the current vowel "e" left by "yes".
TEST_F(LetterToSoundContextTest, TheEndOfTheInputStaysMarkedUntilAReset)
{
    const k4ro_in yes = cxtest::Syllable("yes");
    const k4ro_in hel = cxtest::Syllable("hel-");
    k4ro_out out{};
    ASSERT_EQ(m_context->Put(&yes), 0);
    ASSERT_EQ(m_context->Put(nullptr), 0);
    ASSERT_EQ(m_context->Get(&out), 0);
    EXPECT_EQ(cxtest::ToRecord(out), (K4roRecord{"yes", {"j", "e", "s"}}));
    // After the end an open syllable does not wait for the rest of its word.
    ASSERT_EQ(m_context->Put(&hel), 0);
    ASSERT_EQ(m_context->Get(&out), 0);
    EXPECT_EQ(cxtest::ToRecord(out), (K4roRecord{"hel-", {"e"}}));
    EXPECT_EQ(m_context->Get(&out), 1);
    // A reset starts a new input: the open syllable waits again.
    m_context->Reset();
    ASSERT_EQ(m_context->Put(&hel), 0);
    EXPECT_EQ(m_context->Get(&out), 1);
}

// "hel-" and "-" form an open word with no ending. Both sing "e", the last vowel placed by "yes".
TEST_F(LetterToSoundContextTest, SyllablesQueuedWithTheEndAllComeOut)
{
    // Queued together, the open word's syllables come out at the first fetch after the end.
    for (const char* s : {"yes", "hel-", "-"}) {
        const k4ro_in in = cxtest::Syllable(s);
        ASSERT_EQ(m_context->Put(&in), 0);
    }
    ASSERT_EQ(m_context->Put(nullptr), 0);
    Records got;
    k4ro_out out{};
    while (m_context->Get(&out) == 0) got.push_back(cxtest::ToRecord(out));
    const Records expected = {{"yes", {"j", "e", "s"}}, {"hel-", {"e"}}, {"-", {"e"}}};
    EXPECT_EQ(got, expected) << cxtest::PrintRecords(got);
}

// 69 open syllables are followed by "end". The first record sings "Sil" because no vowel was
// placed before it. The final "end" is looked up as a word of its own and is unknown, hence "u:".
TEST_F(LetterToSoundContextTest, EveryOneOfSeventySyllablesGivesItsRecordInOrder)
{
    std::vector<std::string> syllables;
    for (int i = 0; i < 69; ++i) syllables.push_back("s" + std::to_string(i) + "-");
    syllables.push_back("end");
    const Records got = Run(syllables);
    ASSERT_EQ(got.size(), 70u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].syllable, syllables[i].substr(0, 7)) << i;
        EXPECT_EQ(got[i].phonemes.size(), 1u) << i;
    }
    // The first 64 close as an open word at the end would; the rest form the next word.
    EXPECT_EQ(got[0].phonemes[0], "Sil");
    EXPECT_EQ(got[69].phonemes[0], "u:");
}

// The user entry "j e l @U" replaces HELLO's built-in pronunciation and is split over "hel-" and
// "lo" in the same way. The log shows each word asked once, in upper case.
TEST_F(LetterToSoundContextTest, UserDictionaryTakesPrecedence)
{
    m_userWords["HELLO"] = "j e l @U";
    m_userWords["LOVE"] = "TOO LONG";
    UseUserDictionary(true);
    Records got = Run({"hel-", "lo"});
    EXPECT_EQ(got, (Records{{"hel-", {"j", "e"}}, {"lo", {"l", "@U"}}})) << cxtest::PrintRecords(got);
    // A pronunciation that does not fit the buffer is no answer: the built-in one sings.
    got = Run({"love"});
    EXPECT_EQ(got, (Records{{"love", {"l0", "V", "v"}}})) << cxtest::PrintRecords(got);
    EXPECT_EQ(m_asked, (std::vector<std::string>{"HELLO", "LOVE"}));

    // Without the flag the user dictionary is not asked.
    m_asked.clear();
    UseUserDictionary(false);
    got = Run({"hel-", "lo"});
    EXPECT_EQ(got, (Records{{"hel-", {"h", "@"}}, {"lo", {"l", "@U"}}})) << cxtest::PrintRecords(got);
    EXPECT_TRUE(m_asked.empty());
}

// "e_1" followed by 19 " s" makes 20 phonemes, and the record keeps 16 of them. A 10-character
// symbol is cut to 7 ("abcdefg"), and "e_1" loses its stress mark.
TEST_F(LetterToSoundContextTest, LongPronunciationsStayWithinTheRecord)
{
    std::string twenty = "e_1";
    for (int i = 0; i < 19; ++i) twenty += " s";
    m_userWords["ESSES"] = twenty;
    m_userWords["LONGER"] = "abcdefghij e_1";
    UseUserDictionary(true);
    const Records got = Run({"esses", "longer"});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].phonemes.size(), 16u);
    EXPECT_EQ(got[1].phonemes, (std::vector<std::string>{"abcdefg", "e"}));
}

// Each "x-" is an open syllable, so all kRingSize puts stay queued. The next put must answer -1
// and leave the queued entries as they are.
TEST_F(LetterToSoundContextTest, AFullInputQueueRefusesInsteadOfOverwriting)
{
    const k4ro_in dash = cxtest::Syllable("x-");
    for (int i = 0; i < CLetterToSoundContext::kRingSize; ++i) ASSERT_EQ(m_context->Put(&dash), 0) << i;
    EXPECT_EQ(m_context->Put(&dash), -1);
    // Fetching converts what waits (all pending here), making room again.
    k4ro_out out{};
    while (m_context->Get(&out) == 0) {
    }
    EXPECT_EQ(m_context->Put(&dash), 0);
}

// A vowel is recognized by its leading symbol, so stress-marked forms such as "I_1" and "I@_0"
// count. "l0", "bh", "th" and the empty string do not.
TEST(LetterToSoundVowels, VowelsAreKnownByTheirBeginning)
{
    for (const char* vowel : {"@", "V", "e", "I", "i:", "{", "O:", "Q", "U", "u:", "@r", "eI", "aI", "OI", "@U", "aU",
                              "I@", "e@", "U@", "O@", "Q@", "I_1", "I@_0"}) {
        EXPECT_TRUE(CLetterToSoundContext::IsVowel(vowel)) << vowel;
    }
    for (const char* consonant : {"p", "bh", "th", "l0", "hv", "tS", "dZ", "N", "D", "T", "S", "Z", "j", "w", ""}) {
        EXPECT_FALSE(CLetterToSoundContext::IsVowel(consonant)) << consonant;
    }
}

}  // namespace
