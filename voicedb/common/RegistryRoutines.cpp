/*
 * Wrappers over cx::RegKey that open or create one subkey under root and make a single read,
 * write, delete or enumeration call on it. Null subkey and value names become empty strings. Most
 * return the platform result code, but RegWriteValue returns 1 or 0. Reads leave the caller's
 * buffer zeroed after a failed query.
 */
#include "voicedb/common/RegistryRoutines.h"

#include "platform/ResultCodes.h"

#include <cstring>

namespace {

// Lets every caller pass null for a subkey or value name.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

// Does nothing on a null buffer or a zero size.
void Zero(void* buffer, uint32_t size)
{
    if (buffer != nullptr && size > 0) {
        std::memset(buffer, 0, size);
    }
}

int32_t Query(const cx::RegKey& key, const char* valueName, void* buffer, uint32_t size, uint32_t type)
{
    uint32_t queried = type;  // seeds the query; the stored type is not handed back
    // got starts at the buffer size; whatever QueryValue writes back into it is not returned to
    // the caller.
    uint32_t got = size;
    int32_t rc = key.QueryValue(OrEmpty(valueName), &queried, buffer, &got);
    if (rc != cx::ERROR_SUCCESS) {
        // The whole buffer is cleared on any failure, so the caller never reads stale bytes as a
        // value.
        Zero(buffer, size);
    }
    return rc;
}

}  // namespace

int32_t RegReadValueCreate(const char* subKey, const char* valueName, void* buffer, uint32_t size, uint32_t type,
                           cx::RegRoot root)
{
    cx::RegKey key;
    // A Create failure returns without zeroing the buffer, unlike a failed Open in RegReadValue.
    if (int32_t rc = key.Create(root, OrEmpty(subKey), true, cx::KEY_READ); rc != cx::ERROR_SUCCESS) {
        return rc;
    }
    return Query(key, valueName, buffer, size, type);
}

int32_t RegReadValue(const char* subKey, const char* valueName, void* buffer, uint32_t size, uint32_t type,
                     cx::RegRoot root)
{
    cx::RegKey key;
    if (int32_t rc = key.Open(root, OrEmpty(subKey), cx::KEY_READ); rc != cx::ERROR_SUCCESS) {
        // A key that cannot be opened reads as an all-zero buffer.
        Zero(buffer, size);
        return rc;
    }
    return Query(key, valueName, buffer, size, type);
}

int32_t RegWriteValue(const char* subKey, const char* valueName, const void* data, uint32_t size, uint32_t type,
                      cx::RegRoot root)
{
    cx::RegKey key;
    // Returns 0, not the result code, when the key cannot be created.
    if (key.Create(root, OrEmpty(subKey), false, cx::KEY_WRITE) != cx::ERROR_SUCCESS) {
        return 0;
    }
    // A set that fails is a failure: the edit lock and change stamp rely on this answer.
    return key.SetValue(OrEmpty(valueName), type, data, size) == cx::ERROR_SUCCESS ? 1 : 0;
}

int32_t RegDeleteKeyPath(const char* subKey, cx::RegRoot root)
{
    // Returns the result of cx::RegDeleteKey unchanged.
    return cx::RegDeleteKey(root, OrEmpty(subKey));
}

int32_t RegDeleteValueName(const char* subKey, const char* valueName, cx::RegRoot root)
{
    cx::RegKey key;
    if (int32_t rc = key.Open(root, OrEmpty(subKey), cx::KEY_WRITE); rc != cx::ERROR_SUCCESS) {
        return rc;
    }
    return key.DeleteValue(OrEmpty(valueName));
}

int32_t RegEnumSubKey(const char* subKey, uint32_t index, char* nameBuffer, uint32_t* nameSize, cx::RegRoot root)
{
    cx::RegKey key;
    if (int32_t rc = key.Open(root, OrEmpty(subKey), cx::KEY_READ); rc != cx::ERROR_SUCCESS) {
        return rc;
    }
    // The key is opened anew on every call, so stepping through n subkeys opens it n times.
    return key.EnumKey(index, nameBuffer, nameSize);
}

int32_t RegEnumValueName(const char* subKey, uint32_t index, char* nameBuffer, uint32_t* nameSize, uint32_t* type,
                         void* data, uint32_t* dataSize, cx::RegRoot root)
{
    cx::RegKey key;
    if (int32_t rc = key.Open(root, OrEmpty(subKey), cx::KEY_READ); rc != cx::ERROR_SUCCESS) {
        return rc;
    }
    // Same per-call open as RegEnumSubKey; the name, type and data pointers go to EnumValue as
    // given.
    return key.EnumValue(index, nameBuffer, nameSize, type, data, dataSize);
}
