// Opens of one database file in a process share what never changes after it was read (index
// lists, dictionary, timbre models, the mapped file); each open keeps its own stream, so fetches
// of one never disturb another, and each answers exactly as a lone open would.
#include "engine/db/VoiceDbFile.h"

#include "engine/db/SmsRegion.h"
#include "engine/ddb/DdbFixture.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cx {
namespace {

using test::DdbTest;

// The number of phonemes in the default synthetic database; Answers fetches one stationary key per
// phoneme.
constexpr int kPhonemes = 6;

// Other phoneme counts build a file with a different dictionary size, which the replace case
// relies on.
ddbw::DdbDesc Desc(int phonemes = kPhonemes) { return ddbw::MakeSyntheticDesc(phonemes, 2 * phonemes, 4); }

// What an open answers: the stationary picks of every phoneme at two values, and the frame count
// and a frame of the first region of each pick's entry (read through the open's stream).
std::vector<std::string> Answers(CVoiceDbFile& db)
{
    std::vector<std::string> out;
    for (uint32_t key = 0; key < kPhonemes; ++key)
        for (float value : {150.0f, 250.0f}) {
            DbEntryPick pick;
            // A failed fetch is recorded as "none" rather than ending the run, so two opens still
            // compare answer by answer.
            if (db.FetchStationary("normal", key, value, pick) != 0 || !pick.a) {
                out.push_back("none");
                continue;
            }
            std::string answer = std::string(pick.a->Name()) + "/" + (pick.b ? pick.b->Name() : "-") + "/" +
                                 std::to_string(pick.weight);
            // The region and its frame are read through this open's own stream, so a position left
            // behind by another open would show up as a different answer.
            std::unique_ptr<CSmsRegion> region = pick.a->ReadTrackRegion(0, 0, 1);
            if (region) {
                const CSmsFrame* frame = region->GetFrame(*db.Stream(), 1, 1);
                answer += "/" + std::to_string(region->ReadFrameCount(*db.Stream())) + "/" +
                          (frame ? std::to_string(frame->pitch) : "no frame");
            } else {
                answer += "/no region";
            }
            out.push_back(answer);
        }
    TimbrePick timbre;
    // The timbre check adds one last line, for 6 keys times 2 values plus 1 = 13 answers in all.
    out.push_back(db.FetchTimbre(0, 0, 0.0f, timbre) == 0 && timbre.a ? "timbre" : "no timbre");
    return out;
}

class VoiceDbShareTest : public DdbTest {
protected:
    // Writes a fresh database as voice.ddb and returns its path.
    std::filesystem::path Voice(const ddbw::DdbDesc& desc = Desc()) { return Write("voice.ddb", ddbw::BuildDdb(desc)); }
};

TEST_F(VoiceDbShareTest, LaterOpensShareWhatNeverChangesAndKeepTheirOwnStream)
{
    const auto path = Voice();
    CVoiceDbFile first, second;
    ASSERT_EQ(first.Open(path, 44100.0f, 0, 0), 1);
    const std::vector<std::string> alone = Answers(first);
    ASSERT_EQ(second.Open(path, 44100.0f, 0, 0), 1);
    // Only the later open shares; the first one read the file itself.
    EXPECT_FALSE(first.SharesContent());
    EXPECT_TRUE(second.SharesContent());
    EXPECT_EQ(second.Dictionary(), first.Dictionary());
    EXPECT_EQ(second.TimbreDb(), first.TimbreDb());
    EXPECT_EQ(&second.IndexList(kListStationary), &first.IndexList(kListStationary));
    // Each open has its own stream, though both streams read the same image.
    EXPECT_NE(second.Stream(), first.Stream());
    EXPECT_EQ(second.Stream()->Image(), first.Stream()->Image());
    EXPECT_EQ(second.name, first.name);
    EXPECT_EQ(second.languageCode, first.languageCode);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(second.HasTimbreData(p), first.HasTimbreData(p)) << p;

    // Fetches of the two, interleaved entry by entry, answer as the lone open did.
    DbEntryPick held;
    // The second open hands out an entry, then the first fetches into the same pick, so entries
    // from both are outstanding before the answer runs.
    ASSERT_EQ(second.FetchStationary("normal", 1, 150.0f, held), 0);
    EXPECT_EQ(held.a->dbStream, second.Stream());
    ASSERT_EQ(first.FetchStationary("normal", 3, 250.0f, held), 0);
    EXPECT_EQ(Answers(second), alone);
    EXPECT_EQ(Answers(first), alone);
}

TEST_F(VoiceDbShareTest, OpensStayWholeWhicheverClosesFirst)
{
    const auto path = Voice();
    auto first = std::make_unique<CVoiceDbFile>();
    CVoiceDbFile second;
    ASSERT_EQ(first->Open(path, 44100.0f, 0, 0), 1);
    const std::vector<std::string> alone = Answers(*first);
    ASSERT_EQ(second.Open(path, 44100.0f, 0, 0), 1);
    DbEntryPick held;
    ASSERT_EQ(second.FetchStationary("normal", 2, 150.0f, held), 0);
    // The first open is destroyed while the second still holds a fetched entry, so the shared
    // content must outlive the open that read it.
    first.reset();
    EXPECT_EQ(Answers(second), alone);
    EXPECT_NE(held.a->ReadTrackRegion(0, 0, 1), nullptr);
    ASSERT_NE(second.Dictionary(), nullptr);
    EXPECT_EQ(second.Dictionary()->Count(), kPhonemes);
    // A third open still takes what the second holds.
    CVoiceDbFile third;
    // The third open shares with the second, which took its content from the now-closed first.
    ASSERT_EQ(third.Open(path, 44100.0f, 0, 0), 1);
    EXPECT_TRUE(third.SharesContent());
    EXPECT_EQ(Answers(third), alone);
}

TEST_F(VoiceDbShareTest, FilesAreReadAfreshWhenNothingCanBeShared)
{
    enum class Between { Nothing, CloseFirst, ReplaceFile };
    const struct Case {
        const char* what;
        int firstPreload, secondPreload;
        Between between;
        bool shares;
    } cases[] = {
        {"plain second open", 0, 0, Between::Nothing, true},
        {"a preloading first open keeps its own", 1, 0, Between::Nothing, false},
        {"a preloading second open reads its own", 0, 1, Between::Nothing, false},
        {"the first closed before", 0, 0, Between::CloseFirst, false},
        {"the file replaced in between", 0, 0, Between::ReplaceFile, false},
    };
    for (const Case& c : cases) {
        const auto path = Voice();
        auto first = std::make_unique<CVoiceDbFile>();
        ASSERT_EQ(first->Open(path, 44100.0f, 0, c.firstPreload), 1) << c.what;
        int phonemes = kPhonemes;
        // Closing the first leaves nothing open to share with. Replacing the file renames a
        // database with two more phonemes over the path, so the second open must see the new
        // dictionary size.
        if (c.between == Between::CloseFirst) {
            first.reset();
        } else if (c.between == Between::ReplaceFile) {
            // As an installer replaces a file: a new one renamed over it.
            phonemes = kPhonemes + 2;
            const auto fresh = Write("fresh.ddb", ddbw::BuildDdb(Desc(phonemes)));
            std::filesystem::rename(fresh, path);
        }
        CVoiceDbFile second;
        ASSERT_EQ(second.Open(path, 44100.0f, 0, c.secondPreload), 1) << c.what;
        // A preload on either side also prevents sharing, and the second open then reads its own
        // copy.
        EXPECT_EQ(second.SharesContent(), c.shares) << c.what;
        EXPECT_EQ(second.Dictionary()->Count(), phonemes) << c.what;
        if (first) {
            // When content is shared, both opens return the same dictionary object; otherwise
            // their dictionaries are distinct.
            EXPECT_EQ(second.Dictionary() == first->Dictionary(), c.shares) << c.what;
        }
    }
}

TEST_F(VoiceDbShareTest, SharedOpenStillChecksTheRateAndMayReadThroughABuffer)
{
    const auto path = Voice();
    CVoiceDbFile first, wrongRate, buffered;
    ASSERT_EQ(first.Open(path, 44100.0f, 0, 0), 1);
    const std::vector<std::string> alone = Answers(first);
    // A wrong rate is refused even when the content could be taken from the first open, and the
    // refusal leaves the first open's answers unchanged.
    EXPECT_EQ(wrongRate.Open(path, 48000.0f, 0, 0), 0);
    EXPECT_FALSE(wrongRate.IsOpen());
    EXPECT_EQ(wrongRate.Dictionary(), nullptr);
    EXPECT_EQ(Answers(first), alone);

    // The buffered backing gives the stream a FILE, yet the open still shares content and answers
    // the same.
    ASSERT_EQ(buffered.Open(path, 44100.0f, 0, 0, CChunkStream::Backing::kBuffered), 1);
    EXPECT_TRUE(buffered.SharesContent());
    EXPECT_NE(buffered.Stream()->File(), nullptr);
    EXPECT_EQ(Answers(buffered), alone);
}

TEST_F(VoiceDbShareTest, OpensOnSeveralThreadsAnswerAsOneAlone)
{
    const auto path = Voice();
    CVoiceDbFile reference;
    // The reference open stays alive while the threads open theirs, so their opens can take its
    // shared content.
    ASSERT_EQ(reference.Open(path, 44100.0f, 0, 0), 1);
    const std::vector<std::string> alone = Answers(reference);
    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CVoiceDbFile db;
            // An open that fails leaves that thread's answers empty, and the comparison below
            // reports it.
            if (db.Open(path, 44100.0f, 0, 0) != 1)
                return;
            for (int round = 0; round < 5; ++round)
                answers[size_t(t)] = Answers(db);
        });
    for (std::thread& t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(answers[size_t(t)], alone) << t;
}

}  // namespace
}  // namespace cx
