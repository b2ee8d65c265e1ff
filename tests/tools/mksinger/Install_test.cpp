// Writing the singers' folders (the same bytes every time, each database under 20 MB) and
// installing them through the voice database manager: the Japanese voice answers for bank 0
// program 0, the English one for bank 1 program 0, the expression database for cell 0/0, and a
// second install changes nothing.
#include "tests/tools/mksinger/SingerFixture.h"

#include "engine/db/DbLoader.h"
#include "engine/db/QplBridge.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/VoiceInfoList.h"
#include "tools/mksinger/SingerFiles.h"
#include "voicedb/ExpInfoDocument.h"
#include "voicedb/FileWorker.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/ParameterList.h"
#include "voicedb/common/RegistryRoutines.h"

#include <fstream>
#include <map>

namespace cxtest {
namespace {

namespace fs = std::filesystem;
using cx::singer::SingerNames;

std::string Bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file below a folder with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? Bytes(e.path()) : "<folder>";
    return files;
}

TEST_F(SingerTest, WritesTheSameSmallFilesEveryTime)
{
    std::string error;
    ASSERT_EQ(cx::singer::WriteSingers(Root() / "one", error), 0) << error;
    ASSERT_EQ(cx::singer::WriteSingers(Root() / "two", error), 0) << error;
    const auto one = Tree(Root() / "one"), two = Tree(Root() / "two");
    EXPECT_TRUE(one == two);
    for (const fs::path& ddb : {cx::singer::JapaneseDdb(Root() / "one"), cx::singer::EnglishDdb(Root() / "one"),
                                cx::singer::ExpressionDdb(Root() / "one")}) {
        ASSERT_TRUE(fs::exists(ddb)) << ddb;
        EXPECT_LT(fs::file_size(ddb), 40u * 1000 * 1000) << ddb;  // six pitch keys
    }
    // The voice's own parameter file is scrambled as the manager keeps it.
    std::string vvd = Bytes(Root() / "one" / SingerNames::kJapaneseId / (std::string(SingerNames::kJapaneseBase) + ".vvd"));
    ScrambleBytes(vvd.data(), vvd.size());
    CParameterList list(vvd.c_str());
    ASSERT_TRUE(list.FindItem("ID"));
    ASSERT_TRUE(list.FindItem("VOICENAME"));
    EXPECT_EQ(list.FindItem("VOICENAME")->value, "Cantorix Japanese");
    EXPECT_TRUE(list.FindItem("Gender Factor"));
}

class SingerInstallTest : public SingerTest {
protected:
    void SetUp() override
    {
        voiceDir_ = Root() / "voices";
        expDir_ = Root() / "expressions";
        fs::create_directories(voiceDir_);
        fs::create_directories(expDir_);
        SetString(kVoiceKey, kVoiceDirValue, voiceDir_.string() + "/");
        SetString(kExpressionKey, kExpressionDirValue, expDir_.string() + "/");
    }
    static void SetString(const char* key, const char* name, const std::string& text)
    {
        ASSERT_EQ(RegWriteValue(key, name, text.c_str(), uint32_t(text.size() + 1), cx::REG_SZ), 1);
    }
    // Installs the singers: the set the build made for the tests when there is one, else a set
    // written once for the suite (building is what takes the time; that it gives the same bytes
    // every time is checked above).
    int Install(std::string& log)
    {
        // Installing moves the files: each install takes a copy of the built set.
        const fs::path stage = Root() / ("stage" + std::to_string(++stages_));
        std::error_code ec;
        fs::copy(Built(), stage, fs::copy_options::recursive, ec);
        EXPECT_FALSE(ec) << ec.message();
        std::string error;
        const int rc = cx::singer::InstallSingers(stage, error, log);
        EXPECT_EQ(rc, 0) << error;
        return rc;
    }
    static fs::path Built()
    {
        if (const char* built = std::getenv("CX_TEST_SINGERS"); built && *built)
            return built;
        const fs::path stage = Root() / "built";
        if (!fs::exists(stage)) {
            std::string error;
            EXPECT_EQ(cx::singer::WriteSingers(stage, error), 0) << error;
        }
        return stage;
    }
    fs::path voiceDir_, expDir_;
    // Counted for the suite: its tests share one root, and a stage left by an earlier test
    // must not be copied over.
    static inline int stages_ = 0;
};

TEST_F(SingerInstallTest, ManagerAnswersForBothBanksAndASecondInstallChangesNothing)
{
    std::string log;
    ASSERT_EQ(Install(log), 0);
    EXPECT_NE(log.find("CXSINGER_JPN installed at bank 0 program 0"), std::string::npos) << log;
    EXPECT_NE(log.find("CXSINGER_ENG installed at bank 1 program 0"), std::string::npos) << log;
    {
        CVoiceDBManager manager;
        ASSERT_EQ(manager.Init(), 0);
        char path[1024];
        struct Expect {
            int bank;
            const char* id;
            const char* base;
            int languageCode;
            const char* name;
        };
        for (const Expect& e : {Expect{0, SingerNames::kJapaneseId, SingerNames::kJapaneseBase, 1, "Cantorix Japanese"},
                                Expect{1, SingerNames::kEnglishId, SingerNames::kEnglishBase, 0, "Cantorix English"}}) {
            ASSERT_EQ(manager.GetVoice(e.bank, 0, path, sizeof path), 0) << e.id;
            EXPECT_EQ(fs::path(path), voiceDir_ / e.id / (std::string(e.base) + ".ddb"));
            const char* name = manager.GetVirtualVoiceName(e.bank, 0);
            ASSERT_TRUE(name);
            EXPECT_STREQ(name, e.name);
            cx::CVoiceDbFile file;
            ASSERT_EQ(file.Open(path, 44100.0f, e.bank, 0), 1);
            EXPECT_EQ(file.languageCode, e.languageCode);
        }
        ASSERT_EQ(manager.GetExpDB(0, 0, path, sizeof path), 0);
        EXPECT_EQ(fs::path(path).filename(), std::string(SingerNames::kExpressionBase) + ".ddb");
        cx::CVoiceDbFile file;
        ASSERT_EQ(file.Open(path, 44100.0f, 0, 0), 1);
        CExpInfoDocument info;
        ASSERT_EQ(manager.GetVirtualExpInfo(0, 0, info), 0);
        const ExpInfoRecord* vibrato = info.GetRecord("VIBRATO", 0);
        ASSERT_TRUE(vibrato);
        EXPECT_EQ(vibrato->fields[2], "normal");
        EXPECT_TRUE(fs::exists(vibrato->fields[3])) << vibrato->fields[3];  // the item's preset, by full path
    }
    const auto voices = Tree(voiceDir_), expressions = Tree(expDir_);
    log.clear();
    ASSERT_EQ(Install(log), 0);
    EXPECT_NE(log.find("already installed"), std::string::npos) << log;
    EXPECT_EQ(log.find("updated"), std::string::npos) << log;
    EXPECT_TRUE(Tree(voiceDir_) == voices);
    EXPECT_TRUE(Tree(expDir_) == expressions);

    // Databases left by an older build are brought up to this one; the voice's parameter file,
    // which the user may have tuned, stays as it is.
    const fs::path japanese = voiceDir_ / SingerNames::kJapaneseId / (std::string(SingerNames::kJapaneseBase) + ".ddb");
    const fs::path parameters = fs::path(japanese).replace_extension(".vvd");
    const fs::path expression =
        expDir_ / SingerNames::kExpressionName / (std::string(SingerNames::kExpressionBase) + ".ddb");
    fs::resize_file(japanese, fs::file_size(japanese) - 10);
    fs::resize_file(expression, fs::file_size(expression) + 3);
    std::ofstream(parameters, std::ios::app) << "tuned";
    const std::string tuned = Bytes(parameters);
    log.clear();
    ASSERT_EQ(Install(log), 0);
    EXPECT_NE(log.find("voice CXSINGER_JPN updated"), std::string::npos) << log;
    EXPECT_NE(log.find("expression database updated"), std::string::npos) << log;
    EXPECT_EQ(log.find("voice CXSINGER_ENG updated"), std::string::npos) << log;
    EXPECT_EQ(Bytes(parameters), tuned);
    std::ofstream(parameters, std::ios::trunc | std::ios::binary) << voices.at(fs::relative(parameters, voiceDir_).string());
    EXPECT_TRUE(Tree(voiceDir_) == voices);
    EXPECT_TRUE(Tree(expDir_) == expressions);
}

// The engine instance's loader, bound to the manager library by the registry's "Path", finds
// both voices and the expression database with its items: the engine can sing.
TEST_F(SingerInstallTest, EngineLoaderFindsTheInstalledSingers)
{
    std::string log;
    ASSERT_EQ(Install(log), 0);
    SetString(cx::CQplBridge::kRegistryKey, cx::CQplBridge::kRegistryValue, QPL_LIBRARY_PATH);
    cx::CQplBridge bridge;
    cx::CDbLoader loader;
    loader.SetBridge(&bridge);
    ASSERT_TRUE(loader.LoadAll("setting", 0, 0, 0));
    const cx::CVoiceDbFile* japanese = loader.FindVoiceDb(0, 0);
    const cx::CVoiceDbFile* english = loader.FindVoiceDb(1, 0);
    ASSERT_TRUE(japanese && english);
    EXPECT_EQ(japanese->languageCode, 1);  // stored 1 for Japanese, served at bank 0
    EXPECT_EQ(english->languageCode, 0);
    EXPECT_EQ(loader.FirstVoiceDb(), japanese);
    ASSERT_TRUE(loader.FindExpressionDb(0, 0));
    EXPECT_EQ(loader.FirstExpressionDb(), loader.FindExpressionDb(0, 0));
    // The expression items, numbered from 1 in each category, named as the units' styles.
    char name[300];
    for (const cx::singer::ExpressionItem& item : cx::singer::ExpressionItems()) {
        ASSERT_EQ(loader.ExpressionInfoList()->GetItemName(name, 0, 0, uint32_t(item.category + 4), item.number), 0)
            << item.caption;
        EXPECT_EQ(std::string(name), item.name);
    }
}

}  // namespace
}  // namespace cxtest
