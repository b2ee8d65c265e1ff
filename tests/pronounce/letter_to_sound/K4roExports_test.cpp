// The English letter-to-sound library as its callers load it ("K4RO_ENG.DLL" by name, the
// seven exports bound by name), with its built-in dictionary. Every test runs in a process of
// its own (as CTest runs them), so the instance table starts empty in each.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "K4roTestSupport.h"
#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/K4ro.h"

namespace {

using cxtest::K4roRecord;
using Records = std::vector<K4roRecord>;

class K4roExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_library = std::make_unique<cx::DynamicLibrary>("K4RO_ENG.DLL");
        ASSERT_TRUE(m_library->IsLoaded()) << m_library->Error();
        m_createWithoutUdc = m_library->Bind<k4roCreateFunc>("k4roCreateWithoutUDC");
        m_delete = m_library->Bind<k4roDeleteFunc>("k4roDelete");
        m_init = m_library->Bind<k4roInitFunc>("k4roInit");
        m_put = m_library->Bind<k4roPutFunc>("k4roPut");
        m_get = m_library->Bind<k4roGetFunc>("k4roGet");
        m_version = m_library->Bind<k4roGetVersionStringFunc>("k4roGetVersionString");
        ASSERT_TRUE(m_library->Symbol("k4roCreate") != nullptr);
        ASSERT_TRUE(m_createWithoutUdc && m_delete && m_init && m_put && m_get && m_version);
    }

    Records Run(int32_t handle, const std::vector<std::string>& syllables)
    {
        return cxtest::Convert([&](const k4ro_in* in) { return m_put(handle, in); },
                               [&](k4ro_out* out) { return m_get(handle, out); }, syllables);
    }

    std::unique_ptr<cx::DynamicLibrary> m_library;
    k4roCreateFunc m_createWithoutUdc = nullptr;
    k4roDeleteFunc m_delete = nullptr;
    k4roInitFunc m_init = nullptr;
    k4roPutFunc m_put = nullptr;
    k4roGetFunc m_get = nullptr;
    k4roGetVersionStringFunc m_version = nullptr;
};

TEST_F(K4roExportsTest, OnlyTheSevenExportsAreVisible)
{
    EXPECT_EQ(m_library->Symbol("k4roGetSyllable"), nullptr);
    EXPECT_EQ(m_library->Symbol("_ZN21CLetterToSoundContext5ResetEv"), nullptr);
    EXPECT_STREQ(m_version(), "Version 0.0.9 Built 2003/10/07");
}

// Handles are the slots 0 and 1, so a third create answers -1. Deleting a handle out of range (2,
// -1) or a slot already free answers -2, and put, get and init on a free slot answer -2 too.
TEST_F(K4roExportsTest, TwoInstancesAtATime)
{
    EXPECT_EQ(m_createWithoutUdc(0), 0);
    EXPECT_EQ(m_createWithoutUdc(0), 1);
    EXPECT_EQ(m_createWithoutUdc(0), -1);
    EXPECT_EQ(m_delete(2), -2);
    EXPECT_EQ(m_delete(-1), -2);
    EXPECT_EQ(m_delete(0), 0);
    EXPECT_EQ(m_delete(0), -2);  // free already
    k4ro_out out{};
    EXPECT_EQ(m_put(0, nullptr), -2);
    EXPECT_EQ(m_get(0, &out), -2);
    EXPECT_EQ(m_init(5), -2);
    // Create hands out the lowest free slot again, here 0, while slot 1 is still in use.
    EXPECT_EQ(m_createWithoutUdc(0), 0);  // the freed one again
    EXPECT_EQ(m_delete(1), 0);
    EXPECT_EQ(m_delete(0), 0);
}

// Each case is one whole input run through one handle. A vowel's following consonants go to the
// next syllable, as "n" does in "ted". A word missing from the dictionary gives one "u:" record
// per syllable.
TEST_F(K4roExportsTest, SingsEnglishFromTheBuiltInDictionary)
{
    const int32_t h = m_createWithoutUdc(0);
    ASSERT_GE(h, 0);
    struct Case {
        std::vector<std::string> syllables;
        Records expected;
    };
    const Case cases[] = {
        {{"hel-", "lo"}, {{"hel-", {"h", "@"}}, {"lo", {"l0", "@U"}}}},
        {{"haun-", "ted"}, {{"haun-", {"h", "O:"}}, {"ted", {"n", "t", "@", "d"}}}},
        {{"Star"}, {{"Star", {"s", "t", "Q@"}}}},
        {{"tree"}, {{"tree", {"th", "r", "i:"}}}},
        {{"a-", "head"}, {{"a-", {"@"}}, {"head", {"hv", "e", "d"}}}},
        {{"big"}, {{"big", {"bh", "I", "g"}}}},
        {{"xqzzv"}, {{"xqzzv", {"u:"}}}},
    };
    for (const Case& c : cases) {
        // Init re-arms the same instance before every case, so no queued syllable or end-of-input
        // mark carries over from the case before.
        ASSERT_EQ(m_init(h), 0);
        const Records got = Run(h, c.syllables);
        // On failure the streamed text shows every record with its phonemes quoted, so an empty
        // phoneme stays visible.
        EXPECT_EQ(got, c.expected) << cxtest::PrintRecords(got);
    }
    EXPECT_EQ(m_delete(h), 0);
}

}  // namespace
