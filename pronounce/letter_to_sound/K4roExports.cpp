// The exports of the English letter-to-sound library (libk4ro_eng.so): the built-in
// dictionary, read once when the library is loaded and shared by both contexts, the two
// contexts, the instance table and the binding of the user dictionary library.
#include <array>
#include <memory>

#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/BuiltInDictionary.h"
#include "pronounce/letter_to_sound/K4ro.h"
#include "pronounce/letter_to_sound/LetterToSoundContext.h"
#include "pronounce/user_dictionary/HWX.h"

namespace {

constexpr int kInstances = 2;

// One of the two slots behind handles 0 and 1. The context is built once and reused: inUse alone
// marks the slot as taken, so delete only frees it and the next create resets the context.
struct Instance {
    std::unique_ptr<CLetterToSoundContext> context;
    bool inUse = false;
    // Bound by the first k4roCreate on this context and kept until the library is unloaded.
    std::unique_ptr<cx::DynamicLibrary> userLibrary;
    HWX_Word2PronunciationFunc word2Pronunciation = nullptr;
};

// Members are built in declaration order, so dictionary exists before the constructor body gives
// it to each context.
struct Library {
    CPronouncingDictionary dictionary{std::string_view(kBuiltInDictionaryText, kBuiltInDictionarySize)};
    std::array<Instance, kInstances> instances;

    Library()
    {
        for (Instance& instance : instances) {
            instance.context = std::make_unique<CLetterToSoundContext>(dictionary);
        }
    }
};

// Built when the library is loaded.
Library g_library;

// Returns the lowest free handle without marking it. Callers set inUse only after their setup
// succeeds, so a failed k4roCreate leaves the slot free.
int32_t TakeInstance()
{
    for (int32_t handle = 0; handle < kInstances; ++handle) {
        if (!g_library.instances[handle].inUse) return handle;
    }
    return K4RO_NO_INSTANCE;
}

// Loads the user dictionary library at most once per slot and calls HWX_Init only on that first
// load; later creates on the slot reuse the bound lookup. On a failed load or bind nothing is
// kept, so the next create tries again.
bool BindUserDictionary(Instance& instance)
{
    if (instance.userLibrary) return true;
    auto library = std::make_unique<cx::DynamicLibrary>("HWX.DLL");
    if (!library->IsLoaded()) return false;
    auto init = library->Bind<HWX_InitFunc>("HWX_Init");
    auto lookup = library->Bind<HWX_Word2PronunciationFunc>("HWX_Word2Pronunciation");
    if (init == nullptr || lookup == nullptr) return false;
    init();
    instance.word2Pronunciation = lookup;
    instance.userLibrary = std::move(library);
    return true;
}

// The one handle check for the exports: a handle out of range or not in use gives null, which
// callers turn into K4RO_BAD_HANDLE.
CLetterToSoundContext* ContextInUse(int32_t handle)
{
    if (handle < 0 || handle >= kInstances || !g_library.instances[handle].inUse) return nullptr;
    return g_library.instances[handle].context.get();
}

}  // namespace

extern "C" {

K4RO_API int32_t k4roCreate(int32_t /*value*/)
{
    const int32_t handle = TakeInstance();
    if (handle < 0) return handle;
    Instance& instance = g_library.instances[handle];
    // A failed bind is reported as K4RO_NO_INSTANCE, the same as both slots taken, and the slot
    // stays free.
    if (!BindUserDictionary(instance)) return K4RO_NO_INSTANCE;
    // Reset before marking the slot in use, so queues or a pending word left by the slot's
    // previous owner do not carry over.
    instance.context->Reset();
    instance.context->SetUserDictionary(true, instance.word2Pronunciation);
    instance.inUse = true;
    return handle;
}

K4RO_API int32_t k4roCreateWithoutUDC(int32_t /*value*/)
{
    const int32_t handle = TakeInstance();
    if (handle < 0) return handle;
    Instance& instance = g_library.instances[handle];
    instance.context->Reset();
    // The lookup is cleared explicitly because k4roCreate may have set it on this slot earlier.
    instance.context->SetUserDictionary(false, nullptr);
    instance.inUse = true;
    return handle;
}

K4RO_API int32_t k4roDelete(int32_t handle)
{
    if (ContextInUse(handle) == nullptr) return K4RO_BAD_HANDLE;
    // The context is not reset here; its leftover state is cleared by the next create.
    g_library.instances[handle].inUse = false;
    return K4RO_OK;
}

K4RO_API int32_t k4roInit(int32_t handle)
{
    CLetterToSoundContext* context = ContextInUse(handle);
    if (context == nullptr) return K4RO_BAD_HANDLE;
    context->Reset();
    return K4RO_OK;
}

K4RO_API int32_t k4roPut(int32_t handle, const k4ro_in* record)
{
    CLetterToSoundContext* context = ContextInUse(handle);
    // A null record is passed on to Put, which takes it as the end of the input.
    return context == nullptr ? K4RO_BAD_HANDLE : context->Put(record);
}

K4RO_API int32_t k4roGet(int32_t handle, k4ro_out* out)
{
    CLetterToSoundContext* context = ContextInUse(handle);
    // A null out is also reported as a bad handle.
    if (context == nullptr || out == nullptr) return K4RO_BAD_HANDLE;
    return context->Get(out);
}

K4RO_API const char* k4roGetVersionString(void)
{
    return "Version 0.0.9 Built 2003/10/07";
}

}  // extern "C"
