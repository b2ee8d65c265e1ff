/*
 * Finds the phoneme names of the singer installed for a bank and program. It loads the voice
 * database manager named in the registry, asks the bridge for the singer's database path and reads
 * that database's phoneme dictionary. Any failed step gives no result.
 */
#include "tools/cxsing/SingerPhonemes.h"

#include <array>

#include "engine/db/DbLoader.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/QplBridge.h"
#include "engine/db/VoiceDbFile.h"
#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"

namespace cx {

std::optional<std::vector<std::string>> SingerPhonemes(int bank, int program)
{
    // The manager stays loaded until the process ends, as it does under the engine: its threads
    // and the toolkit's process-lifetime state live in it.
    static DynamicLibrary& manager = *new DynamicLibrary;
    RegKey key;
    std::string managerPath;
    // The load is tried only while the manager is not loaded, so a call after a failed load reads
    // the registry again.
    if (!manager.IsLoaded() && key.Open(HKEY_LOCAL_MACHINE, CQplBridge::kRegistryKey, KEY_READ) == 0 &&
        key.QueryString(CQplBridge::kRegistryValue, managerPath) == 0) {
        manager.Load(managerPath);
    }
    CQplBridge bridge;
    std::array<char, CDbLoader::kPathSize> path{};
    if (bridge.State() != CQplBridge::kBound || bridge.GetVoice(bank, program, path.data(), int(path.size())) != 0 ||
        path[0] == '\0') {
        return std::nullopt;
    }
    CVoiceDbFile file;
    if (file.Open(path.data(), 44100.0f, bank, 0) == 0 || file.Dictionary() == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    const CPhonemeDictionary& dictionary = *file.Dictionary();
    for (int i = 0; i < dictionary.Count(); ++i) {
        // Dictionary entries whose name is null are skipped.
        if (const char* name = dictionary.GetName(int8_t(i))) names.emplace_back(name);
    }
    return names;
}

}  // namespace cx
