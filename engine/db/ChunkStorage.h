// File-system routines of chunk storage: escaping chunk names into file names, directory
// listing with natural-order sorting, directory test and recursive removal, and the float
// truncation the frame and envelope readers use. Paths use "/". Any thread; no shared state.
// Failures are answered as values (empty lists, 0), never thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cx {

// Each byte 'a'..'z' stands as itself, every other byte as "%<signed decimal>%".
std::string EncodeChunkFileName(const std::string& name);
// The chunk name a file name of directory storage stands for, the reverse of
// EncodeChunkFileName; false for a file name that no chunk name gives (a byte other than 'a'..'z'
// outside "%...%", a number that is not the plain decimal of a byte's signed value, or a letter
// 'a'..'z' written as a number).
bool DecodeChunkFileName(const std::string& file, std::string& name);

// Lists a directory pattern: "" or "." is the current folder, a path ending in "/" (or "/.")
// lists that folder, any other path lists the entries of its parent folder that match its last
// component (wildcards * and ?). "." and ".." are included; directories get "/" appended.
// Returns the number of entries; the list is empty when nothing matched.
int ScanDirectory(const std::string& directory, std::vector<std::string>& list,
                  const std::function<int(const std::string&)>& filter,
                  int (*compare)(const std::string&, const std::string&));
int ScanDirectorySorted(const std::string& directory, std::vector<std::string>& list,
                        int (*compare)(const std::string&, const std::string&));

// -1, 0 or 1; digit runs compare as numbers (leading zeros ignored).
int NaturalCompare(const char* a, const char* b, bool caseSensitive);
int NaturalCompareExact(const std::string& a, const std::string& b);

// 1 when the path names an existing directory (a trailing "/" is ignored).
int IsDirectory(const std::string& path);

// Removes the directory named by a path ending in "/" with everything below it; 1 when the
// directory itself was removed.
int RemoveDirectoryTree(const std::string& path);

// The whole part of |value| computed from the float's bits; 0 below 1 and from 2^24 on.
int32_t FloatToIntTrunc(float value);

}  // namespace cx
