// The machine-wide registry store (the one root HKEY_LOCAL_MACHINE): keys holding named values
// of a type (REG_SZ, REG_DWORD, REG_BINARY, or any other type kept as raw bytes).
//
// The store is one file under the machine root (<root>/registry/machine.reg). Every change is a
// read-modify-write under an advisory lock (flock on <root>/registry/lock) that writes a new
// file, syncs it and renames it over the old one: another process sees the change on its next
// call, and a writer killed half-way leaves the previous store intact. Readers keep the parsed
// store and re-read it only when the file changed (inode, size, modification time), so polling a
// value costs one stat.
//
// Key paths are backslash-separated ("SOFTWARE\CANTORIX\COMMON\DBMANAGER"); key and value names
// match case-insensitively (ASCII letters) and keep the spelling they were created with. A key
// created volatile (and every key below it) is dropped once the machine has restarted: the store
// records the boot id it was written under. Deleting a key that has subkeys is refused with
// ERROR_ACCESS_DENIED, as the original platform's single-key delete refuses it.
//
// Results are the registry's codes of ResultCodes.h: 0 done, 2 not found, 5 access denied,
// 87 invalid parameter, 234 buffer too small (the size out-parameter then holds the size needed),
// 259 no more items, 1015 store file corrupt, 1018 key deleted while open. Any thread may call
// anything; a RegKey object itself is not shared between threads without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cx {

enum class RegRoot : uint32_t { LocalMachine };
inline constexpr RegRoot HKEY_LOCAL_MACHINE = RegRoot::LocalMachine;

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Access asked for when a key is opened; a key opened for reading refuses changes.
inline constexpr uint32_t KEY_READ = 0x20019;
inline constexpr uint32_t KEY_WRITE = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// Limits of names, as the original platform has them.
inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;

struct RegValue {
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

class RegKey {
public:
    RegKey() = default;
    RegKey(RegKey&&) noexcept = default;
    RegKey& operator=(RegKey&&) noexcept = default;
    ~RegKey() = default;

    // Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
    int32_t Open(RegRoot root, std::string_view path, uint32_t access = KEY_READ);
    // Opens the key, creating it and any missing keys above it. Keys created with volatileKey
    // last until the machine restarts. A lasting create of a path makes every volatile key on
    // it lasting, so that values written through it survive a restart (the original platform
    // refused lasting keys below volatile ones, which made an installer fail after a program
    // had created a volatile key on the way). created (optional) tells whether the key was new.
    int32_t Create(RegRoot root, std::string_view path, bool volatileKey = false,
                   uint32_t access = KEY_ALL_ACCESS, bool* created = nullptr);
    void Close();
    bool IsOpen() const { return m_open; }

    // Windows-style query: data may be null to ask the size; when *size is too small the data
    // is left alone, *size gets the size needed and the result is ERROR_MORE_DATA.
    int32_t QueryValue(std::string_view name, uint32_t* type, void* data, uint32_t* size) const;
    int32_t QueryValue(std::string_view name, RegValue& value) const;
    int32_t QueryString(std::string_view name, std::string& text) const;  // REG_SZ up to its NUL
    int32_t QueryDword(std::string_view name, uint32_t& value) const;

    int32_t SetValue(std::string_view name, uint32_t type, const void* data, uint32_t size);
    int32_t SetString(std::string_view name, std::string_view text);  // REG_SZ with its NUL
    int32_t SetDword(std::string_view name, uint32_t value);
    int32_t DeleteValue(std::string_view name);

    // Subkeys in name order (case-insensitive); values in the order they were first set.
    // Buffer forms: *nameSize is the buffer size in bytes on entry and the name length (without
    // its NUL) on success; ERROR_MORE_DATA when the name and its NUL do not fit.
    int32_t EnumKey(uint32_t index, std::string& name) const;
    int32_t EnumKey(uint32_t index, char* name, uint32_t* nameSize) const;
    int32_t EnumValue(uint32_t index, std::string& name, RegValue& value) const;
    int32_t EnumValue(uint32_t index, char* name, uint32_t* nameSize, uint32_t* type, void* data,
                      uint32_t* dataSize) const;

    const std::string& Path() const { return m_path; }

private:
    int32_t CheckOpen(bool forWriting) const;

    std::string m_path;  // as given, normalised (no trailing backslash)
    uint32_t m_access = 0;
    bool m_open = false;
};

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some, ERROR_FILE_NOT_FOUND
// when it does not exist). The root itself cannot be deleted (ERROR_ACCESS_DENIED).
int32_t RegDeleteKey(RegRoot root, std::string_view path);

// Whether bytes form a store file this layer would accept (the reader of the stored file,
// exposed for the fuzz target and for checks).
bool IsValidRegistryStoreImage(const std::string& bytes);

// The folder that holds the store (<machine root>/registry).
std::string RegistryFolder();
// The store's file in it, for messages.
std::string RegistryStoreFile();

// Tests replace the source of the machine's boot id to simulate a restart; an empty function
// restores /proc/sys/kernel/random/boot_id.
void SetBootIdSourceForTest(std::function<std::string()> source);

}  // namespace cx
