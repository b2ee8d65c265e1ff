#include "tools/mksinger/SingerFiles.h"

#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"
#include "tools/ddbwriter/DdbWriter.h"
#include "tools/mksinger/ExpressionPictures.h"
#include "tools/mksinger/SingerBuilder.h"
#include "voicedb/FileWorker.h"
#include "voicedb/QPL.h"
#include "voicedb/VoiceDBManager.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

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

bool WriteDdb(const fs::path& path, const ddbw::DdbDesc& desc) { return ddbw::WriteFile(path, ddbw::BuildDdb(desc)); }

// Why a write just failed, as the user can act on it.
std::string WriteFailure(const fs::path& folder)
{
    const int err = errno;
    if (err == ENOSPC || err == EDQUOT || err == EFBIG) return "the disk is full (" + folder.string() + ")";
    return err != 0 ? std::string(std::strerror(err)) : std::string("write error");
}

// The manager's answer to an install, in words.
std::string InstallFailure(const std::string& what, int rc)
{
    if (rc == -93) {
        return what + " failed: another program is editing the singers (the singer editor or another install); it "
                      "holds the edit lock while it works and renews it, and a lock left behind lapses 4 minutes "
                      "after its last renewal; try again then (-93)";
    }
    return what + " failed (" + std::to_string(rc) + ")";
}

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

// The program of the bank whose voice database is the file named `fileName`; -1 when none.
int FindVoice(int bank, const std::string& fileName)
{
    char buffer[1024];
    for (int program = 0; program < 128; ++program)
        if (QPL_GetVoice(bank, program, buffer, sizeof buffer) == 0 && fs::path(buffer).filename() == fileName)
            return program;
    return -1;
}

fs::path InstalledVoice(int bank, int program)
{
    char buffer[1024];
    return QPL_GetVoice(bank, program, buffer, sizeof buffer) == 0 ? fs::path(buffer) : fs::path();
}

fs::path InstalledExpression(int cell)
{
    char buffer[1024];
    return QPL_GetExpDB(cell / 128, cell % 128, buffer, sizeof buffer) == 0 ? fs::path(buffer) : fs::path();
}

// The whole file; empty when it cannot be read.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The expression cell of bank 0 (its program) whose database is the file named `fileName`, or
// with `fileName` empty the first empty cell of bank 0; -1 when none. (The singers' expression
// database is only ever put into bank 0.)
int FindExpressionCell(const std::string& fileName)
{
    char buffer[1024];
    for (int cell = 0; cell < 128; ++cell) {
        const int rc = QPL_GetExpDB(cell / 128, cell % 128, buffer, sizeof buffer);
        if (fileName.empty() ? rc == 7 : rc == 0 && fs::path(buffer).filename() == fileName)
            return cell;
    }
    return -1;
}

// An installed database left by an earlier build of this tool is brought up to the one just
// built, so that an upgrade sings with the mended voice; the voice's own parameter file, which
// the user may have tuned, is kept. 0 when the files already agree or the update is done.
int RefreshInstalled(const fs::path& built, const fs::path& installed, const std::string& what, std::string& log,
                     std::string& error)
{
    if (installed.empty() || FileBytes(built) == FileBytes(installed))
        return 0;
    if (ReplaceFileWithCopy(installed, built) != 0) {
        error = "cannot update the installed " + what + " " + installed.string() + ": " +
                std::strerror(LastReplaceError());
        return 1;
    }
    log += what + " updated in " + installed.string() + "\n";
    return 0;
}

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
        errno = 0;
        if (!WriteDdb(dir / (std::string(v.base) + ".ddb"), BuildVoiceDesc(v.inventory, v.name)) ||
            !WriteText(dir / (std::string(v.base) + ".vvd"), VoiceParameterText(v.name), true)) {
            error = "cannot write the voice " + std::string(v.id) + " in " + dir.string() + ": " + WriteFailure(dir);
            return 1;
        }
    }
    const fs::path dir = folder / SingerNames::kExpressionName;
    fs::create_directories(dir, ec);
    errno = 0;
    bool ok = WriteDdb(dir / (std::string(SingerNames::kExpressionBase) + ".ddb"), BuildExpressionDesc()) &&
              WriteText(dir / (std::string(SingerNames::kExpressionBase) + ".ved"), ExpressionInfoText(), true);
    for (const ExpressionItem& item : ExpressionItems())
        ok = ok && WriteText(dir / PresetName(item), ItemPresetText(item), false);
    for (const EmbeddedFile& picture : ExpressionPictures())
        ok = ok && WriteText(dir / picture.name, std::string(reinterpret_cast<const char*>(picture.data), picture.size), false);
    if (!ok) {
        error = "cannot write the expression database in " + dir.string() + ": " + WriteFailure(dir);
        return 1;
    }
    return 0;
}

int InstallSingers(const fs::path& folder, std::string& error, std::string& log)
{
    // Without registered folders the manager would put the databases in the current folder.
    for (const auto& [key, value] : {std::pair{kVoiceKey, kVoiceDirValue}, std::pair{kExpressionKey, kExpressionDirValue}}) {
        cx::RegKey registered;
        std::string path;
        if (registered.Open(cx::HKEY_LOCAL_MACHINE, key) != cx::ERROR_SUCCESS ||
            registered.QueryString(value, path) != cx::ERROR_SUCCESS || path.empty()) {
            error = std::string("no folder is registered for the databases (") + value + " of " + key +
                    "): nothing was installed";
            return 1;
        }
    }
    int rc = QPL_Init();
    if (rc != 0) {
        error = "the voice database manager cannot read its maps (code " + std::to_string(rc) +
                "; the file and the reason are named above): nothing was installed";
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
    for (const Voice& v : voices) {
        const std::string fileName = std::string(v.base) + ".ddb";
        // Installed already (by an earlier run): some program of the bank answers with it.
        int program = FindVoice(v.bank, fileName);
        if (program >= 0) {
            log += std::string("voice ") + v.id + " already installed at bank " + std::to_string(v.bank) + " program " +
                   std::to_string(program) + "\n";
            if (RefreshInstalled(folder / v.id / fileName, InstalledVoice(v.bank, program), std::string("voice ") + v.id,
                                 log, error) != 0)
                return 1;
            continue;
        }
        if (!RegisterInstalled(std::string(kVoiceKey) + "\\" + v.id, v.bank)) {
            error = std::string("cannot register the voice ") + v.id;
            return 1;
        }
        // The manager gives the voice the first free program of its bank: 0 on a fresh machine.
        rc = QPL_AddVoice((folder / v.id).string().c_str(), v.base, v.id);
        if (rc == 11) {  // another install was quicker
            log += std::string("voice ") + v.id + " installed meanwhile by another program\n";
            continue;
        }
        if (rc != 0) {
            error = InstallFailure(std::string("adding the voice ") + v.id, rc);
            return rc;
        }
        program = FindVoice(v.bank, fileName);
        if (program < 0) {
            error = std::string("the voice ") + v.id + " is not in bank " + std::to_string(v.bank) + " after its install";
            return 1;
        }
        log += std::string("voice ") + v.id + " installed at bank " + std::to_string(v.bank) + " program " +
               std::to_string(program) + (program == 0 ? "" : " (program 0 was taken)") + "\n";
    }
    const std::string expFile = std::string(SingerNames::kExpressionBase) + ".ddb";
    int cell = FindExpressionCell(expFile);
    if (cell >= 0) {
        log += "expression database already installed at bank " + std::to_string(cell / 128) + " program " +
               std::to_string(cell % 128) + "\n";
        return RefreshInstalled(folder / SingerNames::kExpressionName / expFile, InstalledExpression(cell),
                                "expression database", log, error);
    }
    if (!RegisterInstalled(std::string(kExpressionKey) + "\\" + SingerNames::kExpressionName, -1)) {
        error = "cannot register the expression database";
        return 1;
    }
    // Cell 0/0 on a fresh machine, else the first empty cell.
    cell = FindExpressionCell("");
    if (cell < 0) {
        error = "no empty expression cell";
        return 1;
    }
    rc = QPL_AddExp(cell / 128, cell % 128, (folder / SingerNames::kExpressionName).string().c_str(),
                    SingerNames::kExpressionName);
    if (rc == 11) {
        log += "expression database installed meanwhile by another program\n";
        return 0;
    }
    if (rc != 0) {
        error = InstallFailure("adding the expression database", rc);
        return rc;
    }
    if (FindExpressionCell(expFile) != cell) {
        error = "the expression database is not in its cell after its install";
        return 1;
    }
    log += "expression database installed at bank " + std::to_string(cell / 128) + " program " +
           std::to_string(cell % 128) + "\n";
    return 0;
}

}  // namespace cx::singer
