/*
 * Tests the registry routines against the test machine root that the fixture sets up: writing,
 * reading, reading with create, deleting values and keys, and enumerating. RegWriteValue returns 1
 * on success and 0 on failure. The other routines return 0 or a cx error code. Key paths and value
 * names match without regard to case. The boot-id source set by a test controls how long keys
 * created by the read-with-create routine last.
 */
#include "voicedb/common/RegistryRoutines.h"

#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

constexpr char kDbManager[] = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";

// TearDown clears any boot-id source a test has set before the base class tears down the machine
// root, so no later test sees it.
class RegistryRoutines : public cxtest::TestMachineRoot {
protected:
    void TearDown() override
    {
        cx::SetBootIdSourceForTest({});
        cxtest::TestMachineRoot::TearDown();
    }
    static bool AllZero(const uint8_t* data, size_t size)
    {
        return std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
    }
    // Opens the key without creating it, so checking does not change the result.
    static bool KeyExists(const char* path)
    {
        cx::RegKey key;
        return key.Open(cx::HKEY_LOCAL_MACHINE, path) == cx::ERROR_SUCCESS;
    }
};

}  // namespace

TEST_F(RegistryRoutines, FailedReadsZeroTheBuffer)
{
    uint32_t stamp = 1700000000;
    ASSERT_EQ(RegWriteValue(kDbManager, "update edit", &stamp, 4, cx::REG_DWORD), 1);

    struct Case {
        const char* what;
        const char* key;
        const char* value;
        uint32_t size;
        int32_t result;
    };
    // A missing key and a missing value both give FILE_NOT_FOUND. Asking for 3 bytes of a 4-byte
    // DWORD gives MORE_DATA.
    const Case cases[] = {
        {"missing key", "SOFTWARE\\CANTORIX\\NOPE", "update edit", 8, cx::ERROR_FILE_NOT_FOUND},
        {"missing value", kDbManager, "under edit", 8, cx::ERROR_FILE_NOT_FOUND},
        {"buffer too small", kDbManager, "update edit", 3, cx::ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        // Filling with 0xAA shows both that the failed read zeroes the buffer and that it stops at
        // size bytes; every size here stays below 12.
        std::array<uint8_t, 12> buffer;
        buffer.fill(0xAA);
        EXPECT_EQ(RegReadValue(c.key, c.value, buffer.data(), c.size, cx::REG_DWORD), c.result) << c.what;
        EXPECT_TRUE(AllZero(buffer.data(), c.size)) << c.what;
        EXPECT_EQ(buffer[c.size], 0xAA) << c.what;  // only size bytes
    }
    EXPECT_FALSE(KeyExists("SOFTWARE\\CANTORIX\\NOPE"));  // the plain read never creates

    uint32_t read = 0;
    // A path and a value name in a different case still find the value written above.
    EXPECT_EQ(RegReadValue("software\\cantorix\\common\\dbmanager", "UPDATE EDIT", &read, 4, cx::REG_DWORD), 0);
    EXPECT_EQ(read, stamp);
}

TEST_F(RegistryRoutines, ReadCreateMakesAVolatileKeyAndReportsTheMissingValue)
{
    // The key created by the read-with-create routine is tied to the boot id: once the source
    // reports a different id, the key no longer exists.
    cx::SetBootIdSourceForTest([] { return std::string("first boot"); });
    std::array<uint8_t, 4> buffer;
    buffer.fill(0xAA);
    EXPECT_EQ(RegReadValueCreate(kDbManager, "under edit", buffer.data(), 4, cx::REG_DWORD),
              cx::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(AllZero(buffer.data(), 4));
    EXPECT_TRUE(KeyExists(kDbManager));

    cx::SetBootIdSourceForTest([] { return std::string("second boot"); });
    EXPECT_FALSE(KeyExists(kDbManager));

    // A failed create leaves the buffer alone.
    buffer.fill(0xAA);
    // A doubled backslash makes an empty path segment, and the call gives INVALID_PARAMETER;
    // unlike the failed plain reads, it does not zero the buffer.
    EXPECT_EQ(RegReadValueCreate("SOFTWARE\\\\BAD", "v", buffer.data(), 4, cx::REG_DWORD),
              cx::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], 0xAA);
}

TEST_F(RegistryRoutines, ReadsHandBackAnyTypeAsRawBytes)
{
    // sizeof path counts the terminating zero, so the string comes back terminated even though
    // REG_DWORD is asked for; the type does not filter the read.
    const char path[] = "/opt/cantorix/QPL.dll";
    ASSERT_EQ(RegWriteValue(kDbManager, "Path", path, sizeof path, cx::REG_SZ), 1);
    char buffer[64] = {};
    EXPECT_EQ(RegReadValue(kDbManager, "Path", buffer, sizeof buffer, cx::REG_DWORD), 0);
    EXPECT_STREQ(buffer, path);
}

TEST_F(RegistryRoutines, WriteReportsAFailedSet)
{
    // The key opens but the set fails (no data for four bytes): the write failed.
    EXPECT_EQ(RegWriteValue(kDbManager, "under edit", nullptr, 4, cx::REG_DWORD), 0);
    uint32_t v = 0;
    // The failed set stored nothing, so the value is still missing.
    EXPECT_EQ(RegReadValue(kDbManager, "under edit", &v, 4, cx::REG_DWORD), cx::ERROR_FILE_NOT_FOUND);
    // The key cannot be opened: 0.
    EXPECT_EQ(RegWriteValue("SOFTWARE\\\\CANTORIX", "v", &v, 4, cx::REG_DWORD), 0);
}

TEST_F(RegistryRoutines, DeleteValueAndKey)
{
    uint32_t v = 5;
    ASSERT_EQ(RegWriteValue(kDbManager, "under edit", &v, 4, cx::REG_DWORD), 1);
    // The value is deleted by a name in a different case; deleting it again, or deleting from a
    // missing key, gives FILE_NOT_FOUND.
    EXPECT_EQ(RegDeleteValueName(kDbManager, "Under Edit"), 0);
    EXPECT_EQ(RegDeleteValueName(kDbManager, "under edit"), cx::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueName("SOFTWARE\\NOPE", "under edit"), cx::ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteKeyPath("SOFTWARE\\CANTORIX\\COMMON"), cx::ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyPath(kDbManager), 0);
    EXPECT_EQ(RegDeleteKeyPath(kDbManager), cx::ERROR_FILE_NOT_FOUND);
    // With DBMANAGER gone, COMMON has no subkey left and can be deleted.
    EXPECT_EQ(RegDeleteKeyPath("SOFTWARE\\CANTORIX\\COMMON"), 0);
}

TEST_F(RegistryRoutines, EnumerationWalksSubkeysAndValuesToNoMoreItems)
{
    uint32_t v = 1;
    // Voice2 is written before voice1, yet index 0 enumerates voice1.
    ASSERT_EQ(RegWriteValue("Software\\CANTORIX\\DATABASE\\VOICE\\Voice2", "Name", "b", 2, cx::REG_SZ), 1);
    ASSERT_EQ(RegWriteValue("Software\\CANTORIX\\DATABASE\\VOICE\\voice1", "Name", "a", 2, cx::REG_SZ), 1);
    ASSERT_EQ(RegWriteValue("Software\\CANTORIX\\DATABASE\\VOICE\\voice1", "Number", &v, 4, cx::REG_DWORD), 1);

    const char* voice = "Software\\CANTORIX\\DATABASE\\VOICE";
    char name[32];
    uint32_t nameSize = sizeof name;
    // nameSize goes in as the buffer size and comes back as the name length without the
    // terminator, so it is reset before each call.
    ASSERT_EQ(RegEnumSubKey(voice, 0, name, &nameSize), 0);
    EXPECT_STREQ(name, "voice1");
    EXPECT_EQ(nameSize, 6u);
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumSubKey(voice, 1, name, &nameSize), 0);
    EXPECT_STREQ(name, "Voice2");
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumSubKey(voice, 2, name, &nameSize), cx::ERROR_NO_MORE_ITEMS);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumSubKey("Software\\CANTORIX\\NOPE", 0, name, &nameSize), cx::ERROR_FILE_NOT_FOUND);

    // The path is given in another case. Index 1 returns the second value with its type, data and
    // size, and index 2 is past the two values.
    uint32_t type = 0, data = 0, dataSize = sizeof data;
    nameSize = sizeof name;
    ASSERT_EQ(RegEnumValueName("Software\\CANTORIX\\DATABASE\\VOICE\\VOICE1", 1, name, &nameSize, &type, &data,
                               &dataSize),
              0);
    EXPECT_STREQ(name, "Number");
    EXPECT_EQ(type, cx::REG_DWORD);
    EXPECT_EQ(data, 1u);
    EXPECT_EQ(dataSize, 4u);
    nameSize = sizeof name;
    dataSize = sizeof data;
    EXPECT_EQ(RegEnumValueName("Software\\CANTORIX\\DATABASE\\VOICE\\VOICE1", 2, name, &nameSize, &type, &data,
                               &dataSize),
              cx::ERROR_NO_MORE_ITEMS);
}
