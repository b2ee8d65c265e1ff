// Backup and undo of all voices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VoiceFixture.h"

namespace fs = std::filesystem;

namespace {

class BackupTest : public cxtest::VoiceFixture {
protected:
    void SetUp() override
    {
        VoiceFixture::SetUp();
        Manager().Init();
        // Each case starts from voice V1 with number 1 in (0,0) and a copy in (0,1).
        ASSERT_EQ(AddVoice("V1", 0, "one"), 1);
        tagVoiceRequest copy;
        ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, copy), 0);  // (0, 1) holds 2
    }
    // The backup folder, which lies under the voice folder.
    std::string Work() { return Manager().GetVoiceDir() + "work"; }
    std::string Vvd(int n) { return Manager().GetVoiceDir() + "vvoice" + std::to_string(n) + ".vvd"; }

    // Changes after the backup: a new virtual voice, a deleted one, a renamed one.
    void ChangeEverything()
    {
        ASSERT_EQ(Manager().CreateVirtualVoice("V1", 0, 9), 0);  // number 3
        // Removes the copy, so that both the .vvd file and the registration for number 2 must come
        // back from the backup.
        ASSERT_EQ(Manager().DeleteVirtualVoice(0, 1, false), 0);
        CParameterList list;
        ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, list), 0);
        list.SetValue("VOICENAME", "changed");
        ASSERT_EQ(Manager().WriteVirtualVoice(0, 0, list), 0);
    }

    // Checks every kind of state the backup covers: cells in memory and in voice.map, .vvd files,
    // names and registry values. The voice's own folder is never part of the backup.
    void ExpectAsBackedUp()
    {
        EXPECT_EQ(Number(0, 0), 1);
        EXPECT_EQ(Number(0, 1), 2);
        EXPECT_EQ(Number(0, 9), 0);
        EXPECT_EQ(CellAt(FileBytes(VoiceMapPath()), 0, 1), 2);
        EXPECT_TRUE(fs::exists(Vvd(2)));
        EXPECT_FALSE(fs::exists(Vvd(3)));
        EXPECT_STREQ(Manager().GetVirtualVoiceName(0, 0), "one");
        EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), (std::vector<std::string>{"vvoice1", "vvoice2"}));
        EXPECT_TRUE(fs::exists(Manager().GetVoiceDir() + "V1/V1.ddb"));  // voice folders untouched
    }
};

// Both calls answer -4 on a manager that has not been initialised.
TEST_F(BackupTest, BeforeInit)
{
    m_manager.reset();
    EXPECT_EQ(Manager().BackupAllVoice(), -4);
    EXPECT_EQ(Manager().UndoAllVoice(1), -4);
}

TEST_F(BackupTest, BackupHoldsTheFilesAndTheRegistrations)
{
    ASSERT_EQ(Manager().BackupAllVoice(), 0);
    EXPECT_TRUE(fs::exists(Work() + "/voice.map"));
    EXPECT_TRUE(fs::exists(Work() + "/vvoice1.vvd"));
    EXPECT_TRUE(fs::exists(Work() + "/vvoice2.vvd"));
    EXPECT_FALSE(fs::exists(Work() + "/V1"));
    // Registrations are saved as one text line per voice, exactly as this literal shows.
    EXPECT_EQ(FileBytes(Work() + "/regtmp"), "V1,vvoice1,,vvoice2,\n");
}

TEST_F(BackupTest, UndoRestoresOrDiscards)
{
    struct Case {
        int restore;
        int expected;
        bool restored;
    } cases[] = {{1, 0, true}, {2, 0, true}, {0, 7, false}, {256, 7, false}, {0x101, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restore);
        ASSERT_EQ(Manager().BackupAllVoice(), 0);
        ChangeEverything();
        EXPECT_EQ(Manager().UndoAllVoice(c.restore), c.expected);
        EXPECT_FALSE(fs::exists(Work()));
        if (c.restored) {
            ExpectAsBackedUp();
        } else {
            // Discarding keeps the changes made after the backup: number 3 in (0,9) with its file,
            // and no file for number 2.
            EXPECT_EQ(Number(0, 9), 3);
            EXPECT_TRUE(fs::exists(Vvd(3)));
            EXPECT_FALSE(fs::exists(Vvd(2)));
            // Back to the starting point for the next case.
            ASSERT_EQ(Manager().DeleteVirtualVoice(0, 9, true), 0);
            // Recreates (0,1) from (0,0), then restores the old name, so the state matches the
            // backup again.
            tagVoiceRequest copy = RequestTo(0, 1);
            ASSERT_EQ(Manager().CopyVirtualVoice(0, 0, copy), 0);
            CParameterList list;
            ASSERT_EQ(Manager().ReadVirtualVoice(0, 0, list), 0);
            list.SetValue("VOICENAME", "one");
            ASSERT_EQ(Manager().WriteVirtualVoice(0, 0, list), 0);
            ExpectAsBackedUp();
        }
    }
}

TEST_F(BackupTest, WithoutRegistrationsThereIsNothingToRestore)
{
    ASSERT_EQ(Manager().DeleteVoice("V1"), 0);
    ASSERT_EQ(Manager().BackupAllVoice(), 0);
    EXPECT_FALSE(fs::exists(Work() + "/regtmp"));
    // With no voices, no regtmp is written. Undo then answers 9 and keeps the work folder.
    EXPECT_EQ(Manager().UndoAllVoice(1), 9);
    EXPECT_TRUE(fs::exists(Work()));
}

TEST_F(BackupTest, RegistrationLinesAreRestoredAsWritten)
{
    ASSERT_EQ(Manager().BackupAllVoice(), 0);
    // Undo rewrites the registry from these lines as they stand. V1 gets only vvoice3, and no key
    // is made for GONE.
    WriteOutside(Work() + "/regtmp", "V1,vvoice3,\nGONE,vvoice9,\n");
    ASSERT_EQ(Manager().UndoAllVoice(1), 0);
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), std::vector<std::string>{"vvoice3"});
    EXPECT_FALSE(vdb::KeyExists(VoiceKeyOf("GONE")));
}

TEST_F(BackupTest, ALineWithoutValuesIsRefusedAndChangesNothing)
{
    ASSERT_EQ(Manager().BackupAllVoice(), 0);
    WriteOutside(Work() + "/regtmp", "V1\n");
    // A line with no values makes undo answer -3 before any registry value is changed. The backup
    // is kept.
    EXPECT_EQ(Manager().UndoAllVoice(1), -3);
    EXPECT_EQ(ValueNames(VvoiceKeyOf("V1")), (std::vector<std::string>{"vvoice1", "vvoice2"}));
    EXPECT_TRUE(fs::exists(Work() + "/regtmp"));
}

TEST_F(BackupTest, AFailedRestoreKeepsTheBackupForAnotherTry)
{
    ASSERT_EQ(Manager().BackupAllVoice(), 0);
    ChangeEverything();
    // A file of the backup that cannot be copied back.
    fs::create_symlink(Work() + "/nowhere", Work() + "/broken");
    // The failed copy answers -97 and leaves the whole backup in place, so a second undo can
    // succeed once the bad entry is gone.
    EXPECT_EQ(Manager().UndoAllVoice(1), -97);
    EXPECT_TRUE(fs::exists(Work() + "/regtmp"));
    EXPECT_TRUE(fs::exists(Work() + "/vvoice2.vvd"));

    fs::remove(Work() + "/broken");
    ASSERT_EQ(Manager().UndoAllVoice(1), 0);
    ExpectAsBackedUp();
    EXPECT_FALSE(fs::exists(Manager().GetVoiceDir() + "regtmp"));
    EXPECT_FALSE(fs::exists(Work()));
}

}  // namespace
