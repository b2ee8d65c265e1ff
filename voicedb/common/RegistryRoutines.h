// Registry routines shared by the voice database libraries: each call opens one key of the
// machine registry store, does one thing and closes it again, so no key stays open between
// calls. Results are the registry's codes (0 done, 2 not found, 234 buffer too small, 259 no
// more items, ...) except RegWriteValue, which answers 1 when the value was written and 0 when the key could
// not be opened or the set failed. The routines share no state; any thread may call them. Value names and data are raw
// bytes: the read routines hand back a value of any type as it is stored.
#pragma once

#include <cstdint>

#include "platform/Registry.h"

// Creates subKey (volatile: it does not outlive a restart of the machine) or opens it, then
// reads valueName into buffer (at most size bytes). On a failed create the buffer is left
// alone; on a failed read its first size bytes are set to 0. type only seeds the query.
int32_t RegReadValueCreate(const char* subKey, const char* valueName, void* buffer, uint32_t size, uint32_t type,
                           cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// Opens subKey (never creates it) and reads valueName into buffer; on any failure the first
// size bytes of buffer are set to 0.
int32_t RegReadValue(const char* subKey, const char* valueName, void* buffer, uint32_t size, uint32_t type,
                     cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// Creates or opens subKey (lasting) and sets valueName to size bytes of data of the given type.
// Returns 1 when the key could be opened, whatever the set returned, else 0.
int32_t RegWriteValue(const char* subKey, const char* valueName, const void* data, uint32_t size, uint32_t type,
                      cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// Deletes the key subKey (refused with 5 while it has subkeys).
int32_t RegDeleteKeyPath(const char* subKey, cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// Opens subKey for writing and deletes valueName.
int32_t RegDeleteValueName(const char* subKey, const char* valueName, cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// The name of subKey's index-th subkey. nameSize: the buffer size in, the name length out.
int32_t RegEnumSubKey(const char* subKey, uint32_t index, char* nameBuffer, uint32_t* nameSize,
                      cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);

// The index-th value of subKey: its name, type and data (sizes in and out).
int32_t RegEnumValueName(const char* subKey, uint32_t index, char* nameBuffer, uint32_t* nameSize, uint32_t* type,
                         void* data, uint32_t* dataSize, cx::RegRoot root = cx::HKEY_LOCAL_MACHINE);
