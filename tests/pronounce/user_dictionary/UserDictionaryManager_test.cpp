// The user dictionary manager over real files in a temporary machine root: the registry's
// choice, lookups, registration and deletion, other processes' changes, and files that another
// program holds (with a short busy limit).
#include "pronounce/user_dictionary/UserDictionaryManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HwxTestSupport.h"
#include "platform/SharedFile.h"
#include "pronounce/user_dictionary/DictionaryText.h"
#include "pronounce/user_dictionary/HWX.h"

namespace {

// Read-only and hidden together: the marks the tests expect on a dictionary file that the manager
// has left between changes.
constexpr uint32_t kRestMarks = cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN;

class UserDictionaryManagerTest : public cxtest::HwxFixture {
protected:
    // Builds a manager over the fixture's folder with the given busy limit and checks that Init
    // returns 0; EXPECT records a failure but still hands the manager back.
    std::unique_ptr<CUserDictionaryManager> Make(uint32_t busyLimitMs = 300)
    {
        auto manager = std::make_unique<CUserDictionaryManager>(Environment(busyLimitMs));
        EXPECT_EQ(manager->Init(), 0);
        return manager;
    }

    // Returns the text LookUp left in out, and passes LookUp's return through length when asked;
    // it relies on LookUp leaving a terminated string, which it does even for a miss.
    static std::string Look(CUserDictionaryManager& manager, const char* word, int32_t* length = nullptr)
    {
        char out[256];
        const int32_t n = manager.LookUp(word, out, sizeof out);
        if (length != nullptr) *length = n;
        return out;
    }

    // Holds the file as another program would: marks cleared, opened exclusively.
    cx::SharedFile Hold(const std::string& name)
    {
        // Clearing the marks first lets a read-only file be opened; with FILE_SHARE_NONE the
        // manager then gets HWX_FILE_BUSY until the returned object is gone.
        cx::SetFileAttributes(Folder() / name, 0);
        cx::SharedFile file;
        EXPECT_EQ(file.Open(Folder() / name, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting), 0);
        return file;
    }
};

TEST_F(UserDictionaryManagerTest, WithoutACurrentDictionaryNothingIsFoundOrRegistered)
{
    // Never initialised: LookUp gives -1 and registration HWX_DECLINED, unlike the initialised
    // manager below without a dictionary, which gives 0 and HWX_NO_DICTIONARY.
    CUserDictionaryManager uninitialised(Environment());
    char out[16];
    EXPECT_EQ(uninitialised.LookUp("hello", out, sizeof out), -1);
    EXPECT_EQ(uninitialised.RegisterWord("hello", "h @", true), HWX_DECLINED);

    auto manager = Make();
    EXPECT_EQ(manager->CurrentName(), "");
    EXPECT_EQ(manager->LookUp("hello", out, sizeof out), 0);
    EXPECT_EQ(manager->RegisterWord("hello", "h @", true), HWX_NO_DICTIONARY);
    EXPECT_EQ(manager->DeleteWord("hello"), HWX_NO_DICTIONARY);
}

TEST_F(UserDictionaryManagerTest, ANamedDictionaryThatIsMissingIsCreatedEmptyAndAtRest)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    EXPECT_EQ(manager->CurrentName(), "mine.udc");
    EXPECT_TRUE(std::filesystem::is_regular_file(Folder() / "mine.udc"));
    EXPECT_EQ(ReadFile("mine.udc"), "");
    // A masked compare, since other marks may be set as well.
    EXPECT_EQ(Attributes("mine.udc") & kRestMarks, kRestMarks);
    EXPECT_EQ(manager->DictionaryNames(), std::vector<std::string>{"mine.udc"});
}

TEST_F(UserDictionaryManagerTest, RegistersAndFindsWordsIgnoringCase)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    EXPECT_EQ(manager->RegisterWord("zebra", "z i: bh r @", true), 0);
    EXPECT_EQ(manager->RegisterWord("abc", "eI bh i: s i:", true), 0);
    // The file holds word, tab, pronunciation and CRLF per line, sorted by word whatever the order
    // of registration.
    EXPECT_EQ(ReadFile("mine.udc"), "abc\teI bh i: s i:\r\nzebra\tz i: bh r @\r\n");
    EXPECT_EQ(Attributes("mine.udc") & kRestMarks, kRestMarks);

    int32_t length = 0;
    EXPECT_EQ(Look(*manager, "ABC", &length), "eI bh i: s i:");
    // 13 is the length of "eI bh i: s i:" without its terminator.
    EXPECT_EQ(length, 13);
    EXPECT_EQ(Look(*manager, "zebras", &length), "");
    EXPECT_EQ(length, 0);
    // A buffer too small: the length, and nothing copied.
    char small[8] = "xxxxxxx";
    // The text needs 14 bytes with its terminator but the buffer has 8: the return is still 13 and
    // out is left as an empty string.
    EXPECT_EQ(manager->LookUp("abc", small, sizeof small), 13);
    EXPECT_EQ(small[0], '\0');

    // Deletion ignores case as lookup does.
    EXPECT_EQ(manager->DeleteWord("ABC"), 0);
    EXPECT_EQ(Look(*manager, "abc", &length), "");
    EXPECT_EQ(ReadFile("mine.udc"), "zebra\tz i: bh r @\r\n");
}

TEST_F(UserDictionaryManagerTest, InitAfterCloseServesRequestsAgain)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    EXPECT_EQ(manager->RegisterWord("abc", "eI bh i: s i:", true), 0);
    EXPECT_EQ(manager->Close(), 0);
    EXPECT_FALSE(manager->IsInitialised());
    // After Close the manager answers as an uninitialised one does.
    EXPECT_EQ(manager->RegisterWord("zebra", "z i: bh r @", true), HWX_DECLINED);

    ASSERT_EQ(manager->Init(), 0);
    EXPECT_EQ(Look(*manager, "abc"), "eI bh i: s i:");
    EXPECT_EQ(manager->RegisterWord("zebra", "z i: bh r @", true), 0);
    EXPECT_EQ(Look(*manager, "zebra"), "z i: bh r @");
}

TEST_F(UserDictionaryManagerTest, RegistrationRefusesIllegalTextAndAsksBeforeOverwriting)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    struct Case {
        const char* word;
        const char* pronunciation;
    };
    // An empty word, an empty pronunciation, a tab in the word and a control byte in the
    // pronunciation: each is refused, with one message box apiece.
    for (const Case& c : {Case{"", "@"}, Case{"word", ""}, Case{"wo\trd", "@"}, Case{"word", "@\x1f"}}) {
        EXPECT_EQ(manager->RegisterWord(c.word, c.pronunciation, true), HWX_ILLEGAL_TEXT) << c.word;
    }
    EXPECT_EQ(m_boxes.size(), 4u);
    EXPECT_EQ(m_boxes.back(), "The user word contains illegal character(s)!!");

    ASSERT_EQ(manager->RegisterWord("abc", "@", true), 0);
    m_boxes.clear();
    // The queued answer goes to the fixture's message box handler; IDNO keeps the old entry.
    m_answers = {cx::IDNO};
    EXPECT_EQ(manager->RegisterWord("ABC", "e", true), HWX_DECLINED);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Already exist!! Do you want to overwrite?"});
    EXPECT_EQ(Look(*manager, "abc"), "@");
    m_answers = {cx::IDYES};
    EXPECT_EQ(manager->RegisterWord("ABC", "e", true), 0);
    // Matching ignores case, but the stored entry takes the spelling of the latest registration.
    EXPECT_EQ(ReadFile("mine.udc"), "ABC\te\r\n");  // the word takes the new spelling
}

TEST_F(UserDictionaryManagerTest, FollowsWhatOtherProcessesChange)
{
    WriteFile("other.udc", "word\tw @r d\r\n");
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    ASSERT_EQ(manager->RegisterWord("mine", "m aI n", true), 0);

    // Another process chose another dictionary: answered from it, our table stays.
    SetCurrentDictionary("other.udc");
    // Lookups follow the dictionary the registry names now, while CurrentName and Table still
    // describe the one Init opened.
    EXPECT_EQ(Look(*manager, "word"), "w @r d");
    EXPECT_EQ(Look(*manager, "mine"), "");
    EXPECT_EQ(manager->CurrentName(), "mine.udc");
    EXPECT_EQ(manager->Table().Size(), 1u);

    // A hand edit is read again at the next lookup; a tab inside a pronunciation drops the line.
    SetCurrentDictionary("mine.udc");
    // Gives the rewritten file a later modification time than the one the manager last read.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WriteFile("mine.udc", "mine\tm aI n\r\nedit\te d\r\nbad\tb {\td\r\n");
    EXPECT_EQ(Look(*manager, "EDIT"), "e d");
    // The line for bad has a second tab, so it is dropped and bad is not found.
    EXPECT_EQ(Look(*manager, "bad"), "");
}

TEST_F(UserDictionaryManagerTest, DeletingAWordKeepsWordsAnotherProcessAdded)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    ASSERT_EQ(manager->RegisterWord("one", "w V n", true), 0);
    ASSERT_EQ(manager->RegisterWord("two", "t u:", true), 0);
    // A second manager stands for another process that registers a word meanwhile.
    {
        // A second manager on the same folder, destroyed at the end of the block and so before the
        // deletion.
        auto other = Make();
        ASSERT_EQ(other->RegisterWord("three", "T r i:", true), 0);
    }
    EXPECT_EQ(manager->DeleteWord("one"), 0);
    // The deletion works on the file as it is now: three, written by the other manager, survives
    // and one is gone.
    EXPECT_EQ(ReadFile("mine.udc"), "three\tT r i:\r\ntwo\tt u:\r\n");
}

TEST_F(UserDictionaryManagerTest, AFileHeldByAnotherProgramEndsInResultTwoAndLosesNothing)
{
    SetCurrentDictionary("mine.udc");
    // A 200 ms busy limit bounds each wait on the held file.
    auto manager = Make(200);
    ASSERT_EQ(manager->RegisterWord("keep", "k i: p", true), 0);
    {
        cx::SharedFile held = Hold("mine.udc");
        m_boxes.clear();
        // IDYES answers the overwrite question, so the store is actually tried.
        m_answers = {cx::IDYES};
        // Overwriting fails: the old pronunciation stays.
        EXPECT_EQ(manager->RegisterWord("keep", "k e p", true), HWX_FILE_BUSY);
        EXPECT_EQ(manager->Table().DictFind("keep")->pronunciation, "k i: p");
        // A new word that could not be stored is not kept either.
        EXPECT_EQ(manager->RegisterWord("new", "n j u:", true), HWX_FILE_BUSY);
        EXPECT_EQ(manager->Table().DictFind("new"), nullptr);
        // A deletion that could not be stored puts the word back.
        EXPECT_EQ(manager->DeleteWord("keep"), HWX_FILE_BUSY);
        EXPECT_NE(manager->Table().DictFind("keep"), nullptr);
        EXPECT_EQ(m_boxes.back(), "Filed to update user dictionary!!");
    }
    // Once released, the file still holds what it held before the hold: none of the three failed
    // changes reached it.
    EXPECT_EQ(ReadFile("mine.udc"), "keep\tk i: p\r\n");
    // Once free, a file with its marks cleared counts as at rest again.
    EXPECT_EQ(manager->RegisterWord("new", "n j u:", true), 0);
    // Hold cleared the marks; a successful save sets them again.
    EXPECT_EQ(Attributes("mine.udc") & kRestMarks, kRestMarks);
}

TEST_F(UserDictionaryManagerTest, ACancelEndsTheWaitAtOnceEvenBeforeTheWorkerTakesTheRequest)
{
    SetCurrentDictionary("mine.udc");
    // A 60 s busy limit, so only the cancel can end the wait within the 10 s the test allows.
    auto manager = Make(60000);
    cx::SharedFile held = Hold("mine.udc");
    CWordTable table;
    uint32_t stamp = 0;
    CDictionaryWorker& worker = *manager->Worker();
    const auto start = std::chrono::steady_clock::now();
    // Begin and Cancel follow at once, so the cancel may arrive before the worker has taken the
    // Load request; Wait must still return HWX_FILE_BUSY and leave the worker idle.
    worker.Begin(CDictionaryWorker::Operation::Load, &table, nullptr, "mine.udc", &stamp);
    worker.Cancel();
    EXPECT_EQ(worker.Wait(), HWX_FILE_BUSY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(worker.IsBusy());
}

TEST_F(UserDictionaryManagerTest, RequestsFromManyThreadsAreServedOneAfterAnother)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string word = "w" + std::to_string(t) + "x" + std::to_string(i);
                // Four threads of ten distinct words each share one manager.
                EXPECT_EQ(manager->RegisterWord(word, "@", false), 0);
                char out[8];
                // LookUp returns the pronunciation's length, 1 for "@", which fits the 8-byte
                // buffer.
                EXPECT_EQ(manager->LookUp(word.c_str(), out, sizeof out), 1);
            }
        });
    }
    for (auto& t : threads) t.join();
    CWordTable table;
    ReadDictionaryText(ReadFile("mine.udc"), table);
    // Four times ten lines in the file: no thread's registration was lost to another's.
    EXPECT_EQ(table.Size(), 40u);
}

TEST_F(UserDictionaryManagerTest, DeletingTheCurrentDictionaryLeavesNone)
{
    SetCurrentDictionary("mine.udc");
    auto manager = Make();
    ASSERT_EQ(manager->RegisterWord("abc", "@", true), 0);
    EXPECT_EQ(manager->DeleteDictionary("mine.udc"), 0);
    EXPECT_FALSE(std::filesystem::exists(Folder() / "mine.udc"));
    EXPECT_EQ(manager->CurrentName(), "");
    // The registry value is emptied as well as the manager's own name and table.
    EXPECT_EQ(CUserDictionaryManager::ReadRegistryName(), "");
    EXPECT_TRUE(manager->Table().Empty());
    // Names that would lead out of the folder are refused.
    EXPECT_EQ(manager->DeleteDictionary("../registry"), HWX_DECLINED);
    EXPECT_EQ(manager->CreateDictionaryFile("../x.udc"), HWX_DECLINED);
    SetCurrentDictionary("../escape.udc");
    // Writing such a name to the registry is refused too, so the stored value stays empty.
    EXPECT_EQ(CUserDictionaryManager::ReadRegistryName(), "");
}

}  // namespace
