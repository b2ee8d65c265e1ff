/*
 * Tests the file-backed registry under HKEY_LOCAL_MACHINE. It covers names that match in any case
 * but keep their first spelling, Windows-style buffer sizing and enumeration codes, access rights
 * and deletion rules. Volatile keys must vanish when the boot id changes, and values must be
 * visible to other processes at once. Concurrent writers must keep all updates, a killed writer
 * must leave a whole value, and a damaged store must be refused. Forked children act as other
 * processes; the fixture clears the test boot id source after each test.
 */
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/TestMachineRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace cx;

namespace {

// Backslash-separated key path shared by several tests.
constexpr char kDbManager[] = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";

class Registry : public cxtest::TestMachineRoot {
protected:
    // Clearing the boot id override before the base teardown keeps one test's fake boot id from
    // reaching the next.
    void TearDown() override
    {
        SetBootIdSourceForTest({});
        cxtest::TestMachineRoot::TearDown();
    }
};

// Runs body in a child process and returns its exit status (the body's return value).
template <class F>
int InChild(F&& body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 marks a child that did not exit normally, apart from the small codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// Opens a fresh key on each call, so the read goes through Open and not an existing handle. rc
// receives the first failing code, and the value stays 0 when a step fails.
uint32_t ReadDword(const char* path, const char* name, int32_t* rc = nullptr)
{
    RegKey key;
    uint32_t value = 0;
    int32_t result = key.Open(HKEY_LOCAL_MACHINE, path);
    if (result == ERROR_SUCCESS) {
        result = key.QueryDword(name, value);
    }
    if (rc != nullptr) {
        *rc = result;
    }
    return value;
}

}  // namespace

TEST_F(Registry, NamesMatchWhateverTheirCaseAndKeepTheirSpelling)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDbManager), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("Under Edit", 1234), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Path", "/opt/cantorix/QPL.dll"), ERROR_SUCCESS);

    RegKey other;
    // A different case and a trailing backslash still name the key created above.
    ASSERT_EQ(other.Open(HKEY_LOCAL_MACHINE, "software\\Cantorix\\common\\dbmanager\\", KEY_ALL_ACCESS),
              ERROR_SUCCESS);
    uint32_t stamp = 0;
    EXPECT_EQ(other.QueryDword("under edit", stamp), ERROR_SUCCESS);
    EXPECT_EQ(stamp, 1234u);
    // Writing under another case replaces the existing value; its stored name remains "Under
    // Edit".
    ASSERT_EQ(other.SetDword("UNDER EDIT", 99), ERROR_SUCCESS);  // same value, not a second one

    std::string name;
    RegValue value;
    // Index 0 is "Under Edit", not the alphabetically earlier "Path", so values are not listed in
    // name order; with two values, index 2 is past the end.
    ASSERT_EQ(other.EnumValue(0, name, value), ERROR_SUCCESS);
    EXPECT_EQ(name, "Under Edit");
    EXPECT_EQ(value.type, REG_DWORD);
    EXPECT_EQ(other.EnumValue(2, name, value), ERROR_NO_MORE_ITEMS);

    std::string path;
    EXPECT_EQ(other.QueryString("PATH", path), ERROR_SUCCESS);
    EXPECT_EQ(path, "/opt/cantorix/QPL.dll");

    RegKey parent;
    ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\cantorix"), ERROR_SUCCESS);
    EXPECT_EQ(parent.EnumKey(0, name), ERROR_SUCCESS);
    // The subkey keeps the spelling it was created with, though the parent was opened as
    // "cantorix".
    EXPECT_EQ(name, "COMMON");
}

TEST_F(Registry, BufferQueriesAndEnumerationFollowTheResultCodes)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\CANTORIX\\DATABASE\\VOICE"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("VoiceDir", "/voices"), ERROR_SUCCESS);
    RegKey root;
    ASSERT_EQ(root.Create(HKEY_LOCAL_MACHINE, "Software\\CANTORIX\\DATABASE\\EXPRESSION"), ERROR_SUCCESS);

    // Query: size probe, too small, exact.
    uint32_t type = 0, size = 0;
    EXPECT_EQ(key.QueryValue("voicedir", &type, nullptr, &size), ERROR_SUCCESS);
    // The size counts the terminating NUL: "/voices" is 7 characters plus 1 gives 8.
    EXPECT_EQ(size, 8u);
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    // A buffer too small gives ERROR_MORE_DATA, sets size to the 8 bytes needed and leaves the
    // buffer untouched.
    EXPECT_EQ(key.QueryValue("voicedir", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(small[0], 'x');
    char exact[8];
    // size is still 8 from the previous call, which matches this buffer exactly.
    EXPECT_EQ(key.QueryValue("voicedir", &type, exact, &size), ERROR_SUCCESS);
    EXPECT_STREQ(exact, "/voices");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(key.QueryValue("missing", &type, exact, &size), ERROR_FILE_NOT_FOUND);

    // Subkeys come in name order; the name buffer must hold the name and its NUL.
    RegKey db;
    ASSERT_EQ(db.Open(HKEY_LOCAL_MACHINE, "Software\\CANTORIX\\DATABASE"), ERROR_SUCCESS);
    char name[16];
    uint32_t nameSize = sizeof name;
    ASSERT_EQ(db.EnumKey(0, name, &nameSize), ERROR_SUCCESS);
    EXPECT_STREQ(name, "EXPRESSION");
    // On success nameSize is the length without the NUL, 10 for EXPRESSION; on ERROR_MORE_DATA it
    // is the length with it, 6 for VOICE.
    EXPECT_EQ(nameSize, 10u);
    nameSize = 5;
    EXPECT_EQ(db.EnumKey(1, name, &nameSize), ERROR_MORE_DATA);
    EXPECT_EQ(nameSize, 6u);
    nameSize = sizeof name;
    ASSERT_EQ(db.EnumKey(1, name, &nameSize), ERROR_SUCCESS);
    EXPECT_STREQ(name, "VOICE");
    nameSize = sizeof name;
    EXPECT_EQ(db.EnumKey(2, name, &nameSize), ERROR_NO_MORE_ITEMS);

    // Value enumeration with too small a data buffer reports the size needed.
    char data[4];
    uint32_t dataSize = sizeof data;
    nameSize = sizeof name;
    EXPECT_EQ(key.EnumValue(0, name, &nameSize, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 8u);
    // The key holds only VoiceDir, so index 1 is already past the end.
    EXPECT_EQ(key.EnumValue(1, name, &nameSize, &type, data, &dataSize), ERROR_NO_MORE_ITEMS);

    RegKey missing;
    EXPECT_EQ(missing.Open(HKEY_LOCAL_MACHINE, "Software\\CANTORIX\\NOPE"), ERROR_FILE_NOT_FOUND);
    // An empty component from a doubled backslash is a bad argument, not a missing key.
    EXPECT_EQ(missing.Open(HKEY_LOCAL_MACHINE, "Software\\\\CANTORIX"), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, AccessRightsAndBadArgumentsAreRefused)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDbManager), ERROR_SUCCESS);
    RegKey reader;
    ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, kDbManager, KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(reader.SetDword("x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.DeleteValue("x"), ERROR_ACCESS_DENIED);
    RegKey writer;
    ASSERT_EQ(writer.Open(HKEY_LOCAL_MACHINE, kDbManager, KEY_WRITE), ERROR_SUCCESS);
    uint32_t v = 0;
    EXPECT_EQ(writer.QueryDword("x", v), ERROR_ACCESS_DENIED);
    // Null data with a nonzero size is refused.
    EXPECT_EQ(key.SetValue("x", REG_DWORD, nullptr, 4), ERROR_INVALID_PARAMETER);
    // A name one character over kMaxValueNameLength is refused.
    EXPECT_EQ(key.SetValue(std::string(kMaxValueNameLength + 1, 'n'), REG_DWORD, &v, 4), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteValue("x"), ERROR_FILE_NOT_FOUND);
    RegKey closed;
    EXPECT_EQ(closed.SetDword("x", 1), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, KeyWithSubkeysCannotBeDeleted)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "A\\B\\C"), ERROR_SUCCESS);
    // A key that still has a subkey cannot be deleted; the lowercase path matches the keys created
    // in upper case.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "a\\b"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "a\\b\\c"), ERROR_SUCCESS);
    EXPECT_EQ(key.SetDword("v", 1), ERROR_KEY_DELETED);  // the handle outlived its key
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "a\\b\\c"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "A\\B"), ERROR_SUCCESS);
    // The empty path names the root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(Registry, VolatileKeysDoNotOutliveARestart)
{
    // Volatile keys belong to the boot id this source returns, so switching the returned string
    // acts as a restart.
    SetBootIdSourceForTest([] { return std::string("boot-1"); });
    RegKey lasting, fleeting;
    ASSERT_EQ(lasting.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\KEEP"), ERROR_SUCCESS);
    ASSERT_EQ(lasting.SetDword("v", 1), ERROR_SUCCESS);
    bool created = false;
    // true asks for a volatile key, and created reports that the key did not exist before.
    ASSERT_EQ(fleeting.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\TEMP\\INNER", true, KEY_ALL_ACCESS, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    ASSERT_EQ(fleeting.SetDword("v", 2), ERROR_SUCCESS);
    RegKey alsoFleeting;
    ASSERT_EQ(alsoFleeting.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\GONE", true), ERROR_SUCCESS);
    // A lasting create below a volatile key makes the path lasting.
    RegKey child;
    ASSERT_EQ(child.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\TEMP\\INNER\\LASTING"), ERROR_SUCCESS);
    ASSERT_EQ(child.SetDword("v", 3), ERROR_SUCCESS);
    EXPECT_EQ(ReadDword("SOFTWARE\\CANTORIX\\TEMP\\INNER", "v"), 2u);  // same boot: still there

    SetBootIdSourceForTest([] { return std::string("boot-2"); });
    int32_t rc = 0;
    // GONE was volatile with nothing lasting below it, so the new boot id removes it.
    ReadDword("SOFTWARE\\CANTORIX\\GONE", "v", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    // INNER survives the restart because the lasting key created below it made its path lasting.
    EXPECT_EQ(ReadDword("SOFTWARE\\CANTORIX\\TEMP\\INNER", "v"), 2u);
    EXPECT_EQ(ReadDword("SOFTWARE\\CANTORIX\\TEMP\\INNER\\LASTING", "v"), 3u);
    EXPECT_EQ(ReadDword("SOFTWARE\\CANTORIX\\KEEP", "v"), 1u);

    // A volatile key with volatile keys below it goes as a whole.
    ASSERT_EQ(fleeting.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\V1\\V2", true), ERROR_SUCCESS);
    ASSERT_EQ(fleeting.SetDword("v", 4), ERROR_SUCCESS);
    SetBootIdSourceForTest([] { return std::string("boot-3"); });
    RegKey gone;
    // The whole volatile V1 subtree goes, and the still-open handle to V2 now reports
    // ERROR_KEY_DELETED.
    EXPECT_EQ(gone.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\V1"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(fleeting.SetDword("v", 5), ERROR_KEY_DELETED);
    EXPECT_EQ(ReadDword("SOFTWARE\\CANTORIX\\KEEP", "v"), 1u);
}

TEST_F(Registry, AValueWrittenByOneProcessIsReadByAnotherAtOnce)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDbManager), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("update edit", 1), ERROR_SUCCESS);
    ASSERT_EQ(ReadDword(kDbManager, "update edit"), 1u);  // now cached in this process

    for (uint32_t stamp = 2; stamp < 12; ++stamp) {
        // Each child writes the next stamp through its own handle under another case, exiting 1 or
        // 2 to show which step failed.
        int status = InChild([&] {
            RegKey k;
            if (k.Open(HKEY_LOCAL_MACHINE, "software\\cantorix\\common\\dbmanager", KEY_WRITE) != 0) {
                return 1;
            }
            return k.SetDword("UPDATE EDIT", stamp) == 0 ? 0 : 2;
        });
        ASSERT_EQ(status, 0);
        ASSERT_EQ(ReadDword(kDbManager, "update edit"), stamp);  // no delay, same second
    }

    ASSERT_EQ(key.SetString("Path", "/from/parent"), ERROR_SUCCESS);
    // The child reads a string the parent wrote just before forking, through a key it opens
    // itself.
    int status = InChild([] {
        RegKey k;
        std::string path;
        return k.Open(HKEY_LOCAL_MACHINE, kDbManager) == 0 && k.QueryString("path", path) == 0 &&
                       path == "/from/parent"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(Registry, ConcurrentWritersLoseNoUpdate)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDbManager), ERROR_SUCCESS);
    constexpr int kEach = 60;
    // Parent and child write 60 distinct values each into the same key at the same time, and every
    // one of the 120 must be readable afterwards.
    pid_t pid = ::fork();
    if (pid == 0) {
        RegKey k;
        int bad = k.Open(HKEY_LOCAL_MACHINE, kDbManager, KEY_ALL_ACCESS);
        for (int i = 0; i < kEach; ++i) {
            // OR-ing the codes makes any single failure turn the exit status into 1.
            bad |= k.SetDword("child" + std::to_string(i), static_cast<uint32_t>(i));
        }
        ::_exit(bad == 0 ? 0 : 1);
    }
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(key.SetDword("parent" + std::to_string(i), static_cast<uint32_t>(i)), ERROR_SUCCESS);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* who : {"child", "parent"}) {
        for (int i = 0; i < kEach; ++i) {
            int32_t rc = 0;
            EXPECT_EQ(ReadDword(kDbManager, (who + std::to_string(i)).c_str(), &rc), static_cast<uint32_t>(i));
            EXPECT_EQ(rc, ERROR_SUCCESS) << who << i;
        }
    }
}

TEST_F(Registry, AWriterKilledHalfWayLeavesAWholeValue)
{
    // A 1 MiB value makes each write long enough that the kills below are likely to land during
    // one.
    constexpr size_t kSize = 1 << 20;
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\BIG"), ERROR_SUCCESS);
    std::vector<uint8_t> first(kSize, 'A');
    ASSERT_EQ(key.SetValue("blob", REG_BINARY, first.data(), kSize), ERROR_SUCCESS);

    for (int delayMs : {3, 11, 23, 41, 67}) {
        pid_t pid = ::fork();
        if (pid == 0) {
            RegKey k;
            k.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\BIG", KEY_ALL_ACCESS);
            std::vector<uint8_t> a(kSize, 'A'), b(kSize, 'B');
            for (int i = 0;; ++i) {
                // The child alternates between all-B and all-A values until it is killed.
                const auto& data = (i % 2 == 0) ? b : a;
                k.SetValue("blob", REG_BINARY, data.data(), kSize);
            }
        }
        ::usleep(static_cast<useconds_t>(delayMs) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);

        RegValue value;
        RegKey reader;
        ASSERT_EQ(reader.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\CANTORIX\\BIG"), ERROR_SUCCESS);
        ASSERT_EQ(reader.QueryValue("blob", value), ERROR_SUCCESS);
        ASSERT_EQ(value.data.size(), kSize);
        uint8_t fill = value.data[0];
        EXPECT_TRUE(fill == 'A' || fill == 'B');
        // Every byte equals the first, so the stored value is one whole write, neither shortened
        // nor a mix of A and B.
        EXPECT_EQ(std::count(value.data.begin(), value.data.end(), fill), static_cast<long>(kSize));
    }
    // The next write clears what killed writers left behind.
    ASSERT_EQ(key.SetDword("done", 1), ERROR_SUCCESS);
    // After that write no name containing ".tmp." remains in the registry folder.
    for (const auto& entry : std::filesystem::directory_iterator(RegistryFolder())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
    }
}

TEST_F(Registry, ADamagedStoreIsReportedNotOverwritten)
{
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDbManager), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDword("v", 7), ERROR_SUCCESS);
    std::filesystem::path file = std::filesystem::path(RegistryFolder()) / "machine.reg";
    auto size = std::filesystem::file_size(file);
    std::string image;
    {
        std::ifstream in(file, std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The whole file is accepted, and every strict prefix down to the empty string is rejected.
    ASSERT_TRUE(IsValidRegistryStoreImage(image));
    for (size_t cut = 0; cut < image.size(); ++cut) {
        EXPECT_FALSE(IsValidRegistryStoreImage(image.substr(0, cut))) << cut;
    }
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // One byte in the middle is overwritten, so the file keeps its size.
        f.seekp(static_cast<std::streamoff>(size / 2));
        f.put('\x7f');
    }
    RegKey other;
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, kDbManager), ERROR_REGISTRY_CORRUPT);
    // Writes are refused too, and the file is not replaced: its size stays the same.
    EXPECT_EQ(key.SetDword("v", 8), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(std::filesystem::file_size(file), size);
    std::filesystem::resize_file(file, 10);
    // A file cut to 10 bytes is reported as corrupt as well.
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, kDbManager), ERROR_REGISTRY_CORRUPT);
}
