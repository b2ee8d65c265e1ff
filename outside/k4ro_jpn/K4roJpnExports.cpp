// The exports of the Japanese letter-to-sound library (libk4ro_jpn.so): two instances, each a
// kana converter behind the record interface the callers drive (put a syllable, get results
// until none is ready, put nothing at the end). Each phoneme but the last of a record ends in a
// blank, so that a caller that joins them without separator gets blank-separated symbols.
#include <array>
#include <cstring>

#include "outside/k4ro_jpn/KanaConverter.h"
#include "pronounce/letter_to_sound/K4ro.h"
#include "seqlib/model/TextField.h"

namespace {

constexpr int kInstances = 2;
constexpr size_t kQueueLimit = 1024;

struct Instance {
    CKanaConverter converter;
    bool inUse = false;
};

std::array<Instance, kInstances> g_instances;

Instance* Find(int32_t handle)
{
    if (handle < 0 || handle >= kInstances || !g_instances[handle].inUse) {
        return nullptr;
    }
    return &g_instances[handle];
}

}  // namespace

extern "C" {

K4RO_API int32_t k4roCreate(int32_t)
{
    for (int32_t handle = 0; handle < kInstances; ++handle) {
        if (!g_instances[handle].inUse) {
            g_instances[handle].inUse = true;
            g_instances[handle].converter.Reset();
            return handle;
        }
    }
    return K4RO_NO_INSTANCE;
}

K4RO_API int32_t k4roDelete(int32_t handle)
{
    Instance* instance = Find(handle);
    if (!instance) {
        return K4RO_BAD_HANDLE;
    }
    instance->converter.Reset();
    instance->inUse = false;
    return K4RO_OK;
}

K4RO_API int32_t k4roPut(int32_t handle, const k4ro_in* record)
{
    Instance* instance = Find(handle);
    if (!instance) {
        return K4RO_BAD_HANDLE;
    }
    if (!record) {
        instance->converter.Finish();
        return K4RO_OK;
    }
    if (instance->converter.Waiting() >= kQueueLimit) {
        return K4RO_NO_INSTANCE;
    }
    instance->converter.Put(std::string_view(record->text, strnlen(record->text, sizeof record->text)));
    return K4RO_OK;
}

K4RO_API int32_t k4roGet(int32_t handle, k4ro_out* out)
{
    Instance* instance = Find(handle);
    if (!instance) {
        return K4RO_BAD_HANDLE;
    }
    CKanaConverter::Result result;
    if (!out || !instance->converter.Get(result)) {
        return K4RO_NOTHING_READY;
    }
    std::memset(out, 0, sizeof *out);
    const size_t count = std::min<size_t>(result.symbols.size(), 16);
    out->count = static_cast<int32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        CopyTextField(out->phoneme[i], sizeof out->phoneme[i], result.symbols[i] + (i + 1 < count ? " " : ""));
    }
    CopyTextField(out->syllable[0], sizeof out->syllable[0], result.text);
    return K4RO_OK;
}

K4RO_API const char* k4roGetVersionString(void)
{
    return "Version 0.1.0 kana";
}

}  // extern "C"
