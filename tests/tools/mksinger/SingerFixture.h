// Shared fixture of the singer tests: a machine root of its own for the process, and each
// database built once per test process, on first use, into that root.
#pragma once

#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace cxtest {

// Suite-wide static state (the root and the built databases) is shared by every test of one
// process, and each test suite gets a fresh root.
class SingerTest : public ::testing::Test {
public:
    enum Db { kJapanese, kEnglish, kExpression };

    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed.
    // CANTORIX_ROOT then points code that reads it at this folder.
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "cxsinger-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ::setenv("CANTORIX_ROOT", root_.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        // Owner permissions are added to every entry first so that remove_all can delete folders a
        // test left read-only; errors are ignored through `ec`.
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root_, ec);
        // Clearing the cache makes the next suite build its databases again in its own new root.
        built_.clear();
    }

    static const cx::singer::Inventory& InventoryOf(Db db)
    {
        // The expression inventory is built once and kept in a function static; the other two are
        // returned by reference from the builder.
        static const cx::singer::Inventory expression = cx::singer::ExpressionInventory();
        return db == kJapanese ? cx::singer::JapaneseInventory()
               : db == kEnglish ? cx::singer::EnglishInventory()
                                : expression;
    }

    // The database's file, written on first use.
    static std::filesystem::path File(Db db)
    {
        // A database already built in this process is returned at once; otherwise it is built and
        // written now.
        auto it = built_.find(db);
        if (it != built_.end())
            return it->second;
        // Indexed by the Db value, so the order must follow the enum.
        static const char* kNames[] = {"japanese.ddb", "english.ddb", "expression.ddb"};
        const auto path = root_ / kNames[db];
        const cx::ddbw::DdbDesc desc = db == kExpression
                                           ? cx::singer::BuildExpressionDesc()
                                           : cx::singer::BuildVoiceDesc(InventoryOf(db), kNames[db]);
        // A failed write fails the current test, but the path is still cached and returned.
        EXPECT_TRUE(cx::ddbw::WriteFile(path, cx::ddbw::BuildDdb(desc)));
        built_[db] = path;
        return path;
    }
    static const std::filesystem::path& Root() { return root_; }

private:
    static inline std::filesystem::path root_;
    static inline std::map<Db, std::filesystem::path> built_;
};

}  // namespace cxtest
