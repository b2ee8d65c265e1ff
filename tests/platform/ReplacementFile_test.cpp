// A replacement written through the caller's own file objects: the target changes only at the
// commit, an abandoned replacement leaves nothing, and a new replacement of a target removes what
// a killed writer of that target left while a writer still at work keeps its file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ReplaceFile.h"
#include "platform/TestMachineRoot.h"
#include "support/KilledWriter.h"

namespace {

namespace fs = std::filesystem;

class ReplacementFileTest : public cxtest::TestMachineRoot {
protected:
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    int Temps()
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(Root())) n += cx::IsReplaceTemp(entry.path().filename().string());
        return n;
    }
};

TEST_F(ReplacementFileTest, TheTargetChangesOnlyAtTheCommit)
{
    const fs::path target = Root() / "song.mid";
    std::ofstream(target) << "old";
    {
        cx::ReplacementFile abandoned(target);
        ASSERT_TRUE(abandoned.IsOpen());
        std::ofstream(abandoned.Path()) << "half";
    }
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Temps(), 0);

    cx::ReplacementFile file(target, 0600);
    ASSERT_TRUE(file.IsOpen());
    ASSERT_EQ(::write(file.Fd(), "new", 3), 3);
    EXPECT_EQ(Read(target), "old");
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(Read(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Temps(), 0);

    cx::ReplacementFile nowhere(Root() / "no-such-folder" / "song.mid");
    EXPECT_FALSE(nowhere.IsOpen());
    EXPECT_EQ(nowhere.Error(), ENOENT);
    EXPECT_EQ(cx::WriteErrorText(nowhere.Error()), "the folder does not exist");
}

TEST_F(ReplacementFileTest, AKilledWritersFileGoesAtTheNextReplacementAWorkingOneStays)
{
    const fs::path target = Root() / "mixdown.wav";
    const fs::path killed = cxtest::KilledWriterTemp(target);
    const fs::path otherTarget = cxtest::KilledWriterTemp(Root() / "other.wav");
    cx::ReplacementFile working(target);
    ASSERT_TRUE(working.IsOpen());
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(otherTarget));  // only the target's own are looked at

    cx::ReplacementFile second(target);
    ASSERT_TRUE(second.IsOpen());
    EXPECT_TRUE(fs::exists(working.Path()));  // locked by a live writer
    EXPECT_NE(second.Path(), working.Path());
    EXPECT_EQ(second.Commit(false), 0);
    EXPECT_EQ(working.Commit(), 0);
}

}  // namespace
