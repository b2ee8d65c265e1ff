// The voice map's check against the registrations and the files.
#include <string>
#include <vector>

#include "voicedb/Registrations.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

int CVoiceDBManager::RepairVoiceRegistry()
{
    for (const std::string& voiceID : vdb::ListSubKeys(kVoiceKey)) {
        const std::string key = vdb::SubKeyPath(vdb::SubKeyPath(kVoiceKey, voiceID), "vvoice");
        // Registrations go only with what they stand for: a voice whose folder or own parameter
        // file is gone. One that cannot be read now keeps them for a later start.
        std::string ownFile;
        if (VoiceFolderExists(voiceID) != 0 || FindFileByExtension(m_voiceDir + voiceID, ".vvd", &ownFile) == 1) {
            RegDeleteKeyPath(key.c_str());
            continue;
        }
        CParameterList own;
        if (ReadVoiceParameters(voiceID, own) != 0) continue;
        // A voice whose language names no bank keeps its registrations: there is no bank to
        // check them against, and dropping them would lose its virtual voices for good.
        const int bank = GetVoiceNumber(voiceID);
        if (bank < 0 || bank >= kMapBanks) continue;
        std::vector<vdb::NamedValue> values;
        vdb::ListValues(key, values);
        std::vector<std::string> marked;
        for (const vdb::NamedValue& value : values) {
            CParameterList list;
            const int read = ReadVirtualVoiceFile(value.name, list);
            if (read == QPL_FILE_MISSING) {
                marked.push_back(value.name);
                continue;
            }
            if (read != 0) continue;
            const int number = vdb::NumberAfterPrefix(value.name, "vvoice");
            bool held = false;
            for (int p = 0; p < kMapPrograms && !held; ++p) held = m_voiceMap[bank][p].number == number;
            if (held) continue;
            int b = bank;
            int p = -1;
            if (number == 0 || FindEmptyVoiceCell(&b, &p) != 0) {
                marked.push_back(value.name);
                continue;
            }
            SetVoiceCell(b, p, number, true);
        }
        for (const std::string& name : marked) RegDeleteValueName(key.c_str(), name.c_str());
    }
    return 0;
}

int CVoiceDBManager::CheckVoiceMap(bool report)
{
    RepairVoiceRegistry();
    bool anyValid = false;
    for (int b = 0; b < kMapBanks; ++b) {
        for (int p = 0; p < kMapPrograms; ++p) {
            const int number = m_voiceMap[b][p].number;
            if (number == 0) continue;
            std::string voiceID;
            CParameterList own;
            const bool valid = vdb::FileExists(VirtualVoicePath(number)) &&
                               FindVoiceOfVirtualVoice(number, voiceID) == 0 && ReadVoiceParameters(voiceID, own) == 0;
            if (valid) {
                anyValid = true;
            } else {
                SetVoiceCell(b, p, 0, true);
            }
        }
    }
    return report && !anyValid ? QPL_NO_VALID_CELL : QPL_DONE;
}

int CVoiceDBManager::RebuildVoiceMap()
{
    for (const std::string& voiceID : vdb::ListSubKeys(kVoiceKey)) {
        if (VoiceFolderExists(voiceID) != 0) continue;
        // A language that names no bank would let the search run over every bank.
        int bank = GetVoiceNumber(voiceID);
        if (bank < 0 || bank >= kMapBanks) continue;
        int program = -1;
        if (FindEmptyVoiceCell(&bank, &program) != 0) return QPL_OUT_OF_RANGE;
        const bool wasInitialised = m_initialised;
        m_initialised = true;
        CreateVirtualVoice(voiceID, bank, program);
        m_initialised = wasInitialised;
    }
    return QPL_DONE;
}
