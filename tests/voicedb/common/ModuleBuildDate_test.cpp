/*
 * Tests that GetModuleBuildDate returns the test program's file modification time as local
 * "YYYY/MM/DD HH:MM:SS" text. The same pointer comes back on every call.
 */
#include "voicedb/common/ModuleBuildDate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <sys/stat.h>

TEST(GetModuleBuildDate, IsTheLastWriteTimeOfTheOwnFileInLocalTime)
{
    std::string date = GetModuleBuildDate();
    // Each 'd' marks a position that must be a digit, and every other character must match
    // exactly.
    const std::string shape = "dddd/dd/dd dd:dd:dd";
    ASSERT_EQ(date.size(), shape.size()) << date;
    for (size_t i = 0; i < shape.size(); ++i) {
        EXPECT_EQ(shape[i] == 'd' ? (std::isdigit(static_cast<unsigned char>(date[i])) != 0) : date[i] == shape[i], true)
            << date;
    }

    // Linked into the test program, the module is the program itself.
    struct stat st {};
    // The expected text is built from the modification time of /proc/self/exe, converted with
    // localtime_r and formatted with strftime.
    ASSERT_EQ(::stat("/proc/self/exe", &st), 0);
    struct tm local {};
    localtime_r(&st.st_mtime, &local);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y/%m/%d %H:%M:%S", &local);
    EXPECT_EQ(date, expected);

    const char* first = GetModuleBuildDate();
    EXPECT_EQ(first, GetModuleBuildDate());  // one static text
}
