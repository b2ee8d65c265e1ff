#include "tools/mksinger/SingerFiles.h"

#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/SingerBuilder.h"
#include "voicedb/FileWorker.h"
#include "voicedb/QPL.h"
#include "voicedb/VoiceDBManager.h"

#include <cstring>
#include <fstream>

namespace cx::singer {

namespace fs = std::filesystem;

namespace {

bool WriteText(const fs::path& path, std::string text, bool scramble)
{
    if (scramble)
        ScrambleBytes(text.data(), text.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}

bool WriteDdb(const fs::path& path, const ddbw::DdbSpec& spec) { return ddbw::WriteFile(path, ddbw::BuildDdb(spec)); }

// Registers a database the way its installer does: the key with "Installed" and, for a voice,
// its voice number (the bank select it answers to) as "Language".
bool RegisterInstalled(const std::string& key, int language)
{
    RegKey k;
    if (k.Create(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS)
        return false;
    const uint32_t one = 1;
    if (k.SetValue("Installed", REG_DWORD, &one, 4) != ERROR_SUCCESS)
        return false;
    if (language >= 0) {
        const uint32_t value = uint32_t(language);
        if (k.SetValue(kVoiceLanguageValue, REG_DWORD, &value, 4) != ERROR_SUCCESS)
            return false;
    }
    return true;
}

std::string Path(const char* buffer) { return std::string(buffer); }

}  // namespace

fs::path JapaneseDdb(const fs::path& folder)
{
    return folder / SingerNames::kJapaneseId / (std::string(SingerNames::kJapaneseBase) + ".ddb");
}

fs::path EnglishDdb(const fs::path& folder)
{
    return folder / SingerNames::kEnglishId / (std::string(SingerNames::kEnglishBase) + ".ddb");
}

fs::path ExpressionDdb(const fs::path& folder)
{
    return folder / SingerNames::kExpressionName / (std::string(SingerNames::kExpressionBase) + ".ddb");
}

int WriteSingers(const fs::path& folder, std::string& error)
{
    std::error_code ec;
    struct Voice {
        const char* id;
        const char* base;
        const Inventory& inventory;
        const char* name;
    };
    const Voice voices[] = {
        {SingerNames::kJapaneseId, SingerNames::kJapaneseBase, JapaneseInventory(), "Cantorix Japanese"},
        {SingerNames::kEnglishId, SingerNames::kEnglishBase, EnglishInventory(), "Cantorix English"},
    };
    for (const Voice& v : voices) {
        const fs::path dir = folder / v.id;
        fs::create_directories(dir, ec);
        if (!WriteDdb(dir / (std::string(v.base) + ".ddb"), BuildVoiceSpec(v.inventory, v.name)) ||
            !WriteText(dir / (std::string(v.base) + ".vvd"), VoiceParameterText(v.name), true)) {
            error = "cannot write the voice " + std::string(v.id) + " in " + dir.string();
            return 1;
        }
    }
    const fs::path dir = folder / SingerNames::kExpressionName;
    fs::create_directories(dir, ec);
    bool ok = WriteDdb(dir / (std::string(SingerNames::kExpressionBase) + ".ddb"), BuildExpressionSpec()) &&
              WriteText(dir / (std::string(SingerNames::kExpressionBase) + ".ved"), ExpressionInfoText(), true);
    for (const ExpressionItem& item : ExpressionItems())
        ok = ok && WriteText(dir / PresetName(item), ItemPresetText(item), false);
    if (!ok) {
        error = "cannot write the expression database in " + dir.string();
        return 1;
    }
    return 0;
}

int InstallSingers(const fs::path& folder, std::string& error, std::string& log)
{
    int rc = QPL_Init();
    if (rc != 0) {
        error = "the voice database manager did not start (" + std::to_string(rc) + ")";
        return rc;
    }
    // The library stays initialised for the process; QPL_Delete runs when the tool ends.
    struct Voice {
        const char* id;
        const char* base;
        int bank;
    };
    const Voice voices[] = {{SingerNames::kJapaneseId, SingerNames::kJapaneseBase, 0},
                            {SingerNames::kEnglishId, SingerNames::kEnglishBase, 1}};
    char buffer[1024];
    for (const Voice& v : voices) {
        // Installed already: the cell answers with this voice's database.
        if (QPL_GetVoice(v.bank, 0, buffer, sizeof buffer) == 0 &&
            fs::path(Path(buffer)).filename() == std::string(v.base) + ".ddb") {
            log += std::string("voice ") + v.id + " already installed: " + buffer + "\n";
            continue;
        }
        if (!RegisterInstalled(std::string(kVoiceKey) + "\\" + v.id, v.bank)) {
            error = std::string("cannot register the voice ") + v.id;
            return 1;
        }
        rc = QPL_AddVoice((folder / v.id).string().c_str(), v.base, v.id);
        if (rc != 0) {
            error = std::string("adding the voice ") + v.id + " failed (" + std::to_string(rc) + ")";
            return rc;
        }
        if (QPL_GetVoice(v.bank, 0, buffer, sizeof buffer) != 0) {
            error = std::string("the voice ") + v.id + " did not land in program 0 of bank " + std::to_string(v.bank);
            return 1;
        }
        log += std::string("voice ") + v.id + " installed at bank " + std::to_string(v.bank) + " program 0: " + buffer +
               "\n";
    }
    if (QPL_GetExpDB(0, 0, buffer, sizeof buffer) == 0 &&
        fs::path(Path(buffer)).filename() == std::string(SingerNames::kExpressionBase) + ".ddb") {
        log += std::string("expression database already installed: ") + buffer + "\n";
        return 0;
    }
    if (!RegisterInstalled(std::string(kExpressionKey) + "\\" + SingerNames::kExpressionName, -1)) {
        error = "cannot register the expression database";
        return 1;
    }
    rc = QPL_AddExp(0, 0, (folder / SingerNames::kExpressionName).string().c_str(), SingerNames::kExpressionName);
    if (rc != 0) {
        error = "adding the expression database failed (" + std::to_string(rc) + ")";
        return rc;
    }
    if (QPL_GetExpDB(0, 0, buffer, sizeof buffer) != 0) {
        error = "the expression database did not land in cell 0/0";
        return 1;
    }
    log += std::string("expression database installed at bank 0 program 0: ") + buffer + "\n";
    return 0;
}

}  // namespace cx::singer
