/*
 * Helpers for directory storage, built on POSIX directory calls and std::filesystem. Name encoding
 * keeps lowercase letters and writes every other byte as a signed decimal between percent signs.
 * Decoding accepts only the exact spelling that encoding produces, so each file name maps to at
 * most one chunk name. ScanDirectory splits a path into a folder and an fnmatch pattern, marks
 * directories with a trailing slash, then filters and sorts the names; RemoveDirectoryTree walks a
 * tree through it. FloatToIntTrunc reads the exponent and mantissa fields of the float directly.
 */
#include "engine/db/ChunkStorage.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace cx {

// Example: "ab C" becomes "ab%32%%67%", and a byte 0xE9 becomes "%-23%".
std::string EncodeChunkFileName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') {
            out += c;
        } else {
            out += '%';
            // Casting through signed char makes bytes 128..255 come out as -128..-1 whether plain
            // char is signed or not.
            out += std::to_string(static_cast<int>(static_cast<signed char>(c)));
            out += '%';
        }
    }
    return out;
}

bool DecodeChunkFileName(const std::string& file, std::string& name)
{
    name.clear();
    for (size_t i = 0; i < file.size();) {
        const char c = file[i];
        if (c >= 'a' && c <= 'z') {
            name += c;
            ++i;
            continue;
        }
        if (c != '%') return false;
        // The number runs up to the next '%'; a missing closing '%' rejects the whole name.
        const size_t close = file.find('%', i + 1);
        if (close == std::string::npos) return false;
        const std::string number = file.substr(i + 1, close - i - 1);
        const bool negative = !number.empty() && number[0] == '-';
        const std::string digits = negative ? number.substr(1) : number;
        // One plain spelling per byte: no sign on zero, no leading zeros, at most three digits.
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos ||
            (digits.size() > 1 && digits[0] == '0') || (negative && digits == "0")) {
            return false;
        }
        // std::stoi cannot fail here, because digits holds one to three decimal digits.
        const int value = (negative ? -1 : 1) * std::stoi(digits);
        // Letters are rejected in numeric form because encoding always writes them raw: "%97%"
        // fails while "a" passes.
        if (value < -128 || value > 127 || (value >= 'a' && value <= 'z')) return false;
        name += static_cast<char>(static_cast<signed char>(value));
        i = close + 1;
    }
    return true;
}

int ScanDirectory(const std::string& directory, std::vector<std::string>& list,
                  const std::function<int(const std::string&)>& filter,
                  int (*compare)(const std::string&, const std::string&))
{
    list.clear();
    std::string folder, pattern = "*";
    if (directory.empty() || directory == ".") {
        folder = ".";
    } else if (directory.back() == '/') {
        folder = directory;
    } else if (directory.size() >= 2 && directory.ends_with("/.")) {
        folder = directory.substr(0, directory.size() - 1);
    } else {
        const size_t slash = directory.rfind('/');
        folder = slash == std::string::npos ? "." : directory.substr(0, slash + 1);
        pattern = slash == std::string::npos ? directory : directory.substr(slash + 1);
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        // With flags 0 a leading dot is not special, so "*" also matches "." and "..".
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0)
            continue;
        struct stat st {};
        const std::string full = (folder.back() == '/' ? folder : folder + "/") + name;
        // lstat does not follow links, so a symbolic link to a directory gets no "/". If lstat
        // fails, the name is kept without a slash.
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            name += "/";
        // The filter sees the name with its "/" already appended; a return of 0 drops the entry.
        if (filter && filter(name) == 0)
            continue;
        list.push_back(std::move(name));
    }
    ::closedir(dir);
    // std::sort is not stable, so names that compare equal (for example "a01" and "a1") may come
    // out in either order.
    if (compare)
        std::sort(list.begin(), list.end(),
                  [compare](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
    return static_cast<int>(list.size());
}

int ScanDirectorySorted(const std::string& directory, std::vector<std::string>& list,
                        int (*compare)(const std::string&, const std::string&))
{
    return ScanDirectory(directory, list, nullptr, compare);
}

int NaturalCompare(const char* a, const char* b, bool caseSensitive)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (;;) {
        // Example: "a9" against "a10" gives runs "9" and "10"; the shorter run is the smaller
        // number, so the result is -1. "a007" and "a7" compare equal and the scan goes on after
        // the runs.
        if (digit(*a) && digit(*b)) {
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;
            const char* endA = a;
            const char* endB = b;
            while (digit(*endA))
                ++endA;
            while (digit(*endB))
                ++endB;
            if (endA - a != endB - b)
                return endA - a < endB - b ? -1 : 1;
            for (; a != endA; ++a, ++b)
                if (*a != *b)
                    return *a < *b ? -1 : 1;
            continue;
        }
        // Non-digit bytes compare as signed char, so bytes from 128 up sort before ASCII.
        int x = static_cast<signed char>(*a);
        int y = static_cast<signed char>(*b);
        if (!caseSensitive) {
            x = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*a)));
            y = static_cast<signed char>(std::tolower(static_cast<unsigned char>(*b)));
        }
        if (x != y)
            return x < y ? -1 : 1;
        // Reached only when both strings hold the same byte here, so both end together.
        if (*a == '\0')
            return 0;
        ++a;
        ++b;
    }
}

int NaturalCompareExact(const std::string& a, const std::string& b)
{
    return NaturalCompare(a.c_str(), b.c_str(), true);
}

int IsDirectory(const std::string& path)
{
    std::string p = path;
    // Only one trailing slash is dropped, and never from "/" itself. The error_code form keeps a
    // missing or unreadable path from throwing; it gives 0.
    if (p.size() > 1 && p.size() < 1023 && p.back() == '/')
        p.pop_back();
    std::error_code ec;
    return fs::is_directory(p, ec) ? 1 : 0;
}

int RemoveDirectoryTree(const std::string& path)
{
    std::vector<std::string> entries;
    // The path must end in "/" for the scan to list the folder with "*" and for path + entry to
    // form child paths. Entries of subdirectories end in "/", so each recursive call gets the same
    // form.
    ScanDirectorySorted(path, entries, &NaturalCompareExact);
    std::error_code ec;
    for (const std::string& entry : entries) {
        // Skipping "./" and "../" keeps the walk inside the tree.
        if (entry == "./" || entry == "../")
            continue;
        const std::string full = path + entry;
        if (entry.back() == '/')
            RemoveDirectoryTree(full);
        else
            fs::remove(full, ec);
    }
    // The folder is removed only when it is empty, so anything below that could not be deleted
    // makes the result 0.
    return fs::remove(path, ec) && !ec ? 1 : 0;
}

// Example: 5.5f has exponent field 129, so shift is 21. The fraction with its hidden bit is
// 0xB00000, and shifting it right by 21 gives 5. The sign bit is never read. Infinity and NaN have
// exponent 255, so shift is negative and the result is 0.
int32_t FloatToIntTrunc(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    const int shift = 150 - exponent;
    if (shift < 0 || shift > 31)
        return 0;
    const uint32_t fraction = (bits & 0x7FFFFF) | (exponent != 0 ? 0x800000u : 0u);
    return static_cast<int32_t>(fraction >> shift);
}

}  // namespace cx
