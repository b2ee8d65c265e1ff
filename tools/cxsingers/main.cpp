// cxsingers: the singers installed on this machine, as the system sees them.
//   cxsingers          lists the manager's voices and virtual voices, then loads every voice
//                      and expression database the way the engine does and says what it found
//   cxsingers --edit   opens the singer editor on the first virtual voice (needs a display)
// Exit code 0 when the manager answered and every database loaded, 1 otherwise, 2 on bad use.
#include "engine/db/DbLoader.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/QplBridge.h"
#include "engine/db/VoiceDbFile.h"
#include "platform/DynamicLibrary.h"
#include "voicedb/QPL.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/molka/MOLKA.h"

#include <QApplication>
#include <QWidget>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

// Bank and program each run from 0 to 127 in the scans below, so every scan visits 128 × 128 =
// 16384 cells.
constexpr int kCells = 128;

// Lowers only the first character, so strerror's "Permission denied" prints as "permission denied"
// after a colon; letters further on stay as they are.
std::string Lowercase(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
    return text;
}

// A nonzero return from the registry read gives an empty string, which callers treat as "not set".
// One byte fewer than the buffer is offered, so the zero-filled last byte keeps the result
// terminated even when the value fills 4095 bytes.
std::string ReadPath(const char* key, const char* value)
{
    std::array<char, 4096> buffer{};
    if (RegReadValue(key, value, buffer.data(), uint32_t(buffer.size() - 1), cx::REG_SZ) != 0)
        return {};
    return buffer.data();
}

// Why a file cannot be read, in words ("permission denied"); empty when it can.
std::string WhyUnreadable(const std::string& path)
{
    struct stat st {};
    // A missing file yields an empty answer, the same as a readable one, so callers that must tell
    // the two apart check existence themselves.
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? std::string() : Lowercase(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
    // Opening and closing at once is the whole permission test; nothing is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Lowercase(std::strerror(errno));
    ::close(fd);
    return {};
}

// What keeps the manager from listing any voice, said as the user can act on it.
void ExplainNoVoices()
{
    const std::string key = "Software\\CANTORIX\\DATABASE\\VOICE";
    std::string folder = ReadPath(key.c_str(), "VoiceDir");
    if (folder.empty()) {
        std::printf("No voices are installed: no voice folder is set (VoiceDir of %s).\n", key.c_str());
        return;
    }
    // Paths are built by plain concatenation, so a trailing slash is ensured first.
    if (folder.back() != '/') folder += '/';
    const std::string map = folder + "voice.map";
    std::error_code ec;
    // This first check only reports errors other than not-found, such as a permission error on a
    // parent folder; a missing folder falls through to the next branch.
    if (!std::filesystem::is_directory(folder, ec) && ec && ec != std::errc::no_such_file_or_directory) {
        std::printf("cxsingers: cannot read %s: %s\n", folder.c_str(), Lowercase(ec.message()).c_str());
    } else if (!std::filesystem::is_directory(folder, ec)) {
        std::printf("No voices are installed: the voice folder %s does not exist.\n", folder.c_str());
    } else if (const std::string why = WhyUnreadable(map); !why.empty()) {
        // Only a map that exists but cannot be opened is reported here, since WhyUnreadable is
        // empty for a missing file; a missing map reaches the next branch.
        std::printf("cxsingers: cannot read %s: %s\n", map.c_str(), why.c_str());
    } else if (!std::filesystem::exists(map, ec)) {
        std::printf("No voices are installed: %s has no voice map yet.\n", folder.c_str());
    } else {
        std::printf("No voices are installed: no voice registered under %s has a readable folder in %s.\n",
                    key.c_str(), folder.c_str());
    }
}

// The manager's own view: installed voices, then every virtual voice with its database.
bool ListManagerView(const cx::CQplBridge& bridge, cx::DynamicLibrary& qpl)
{
    // The entry point is looked up by name at call time; a missing symbol, a nonzero return or a
    // null table all lead to the same explanation and a false result.
    auto getAllVoice = qpl.Bind<int (*)(QPLVoiceTable**)>("QPL_GetAllVoice");
    QPLVoiceTable* voices = nullptr;
    if (getAllVoice == nullptr || getAllVoice(&voices) != 0 || voices == nullptr) {
        ExplainNoVoices();
        return false;
    }
    std::printf("Installed voices:\n");
    // Rows are printed up to index rowCount - 2, so the last row of the table is not listed; null
    // names and IDs print as blanks.
    for (int i = 0; i + 1 < voices->rowCount; ++i) {
        const QPLVoiceRow& row = voices->rows[i];
        std::printf("  bank %d  %-24s %s\n", row.voiceNumber, row.voiceName ? row.voiceName : "",
                    row.voiceID ? row.voiceID : "");
    }
    std::printf("Virtual voices (bank, program):\n");
    std::array<char, cx::CDbLoader::kPathSize> path{};
    for (int bank = 0; bank < kCells; ++bank) {
        for (int program = 0; program < kCells; ++program) {
            // A cell counts as a virtual voice only when the lookup returns 0 and yields a
            // non-empty path.
            if (bridge.GetVoice(bank, program, path.data(), int(path.size())) != 0 || path[0] == '\0')
                continue;
            // A cell without a name prints a blank name column rather than being skipped.
            const std::string name = bridge.GetVirtualVoiceName(bank, program).value_or("");
            std::printf("  %3d %3d  %-24s %s\n", bank, program, name.c_str(), path.data());
        }
    }
    return true;
}

// Opens every registered database on its own and names those that do not load, with the reason.
void NameDatabasesThatFail(const cx::CQplBridge& bridge)
{
    std::array<char, cx::CDbLoader::kPathSize> path{};
    // Pass 0 asks for voice databases with GetVoice, pass 1 for expression databases with
    // GetExpDB, over the same grid of cells.
    for (int kind = 0; kind < 2; ++kind) {
        for (int bank = 0; bank < kCells; ++bank) {
            for (int program = 0; program < kCells; ++program) {
                const int rc = kind == 0 ? bridge.GetVoice(bank, program, path.data(), int(path.size()))
                                         : bridge.GetExpDB(bank, program, path.data(), int(path.size()));
                if (rc != 0) continue;
                cx::CVoiceDbFile file;
                // Voice databases are opened with their bank and expression databases with bank 0;
                // only cells where Open returns zero go on to be reported below.
                if (file.Open(path.data(), 44100.0f, kind == 0 ? bank : 0, 0) != 0) continue;
                std::string why = WhyUnreadable(path.data());
                // The reason falls back on existence: a file that exists and opens yet does not
                // load is called damaged, one that does not exist is called missing.
                if (why.empty()) why = std::filesystem::exists(path.data()) ? "it is damaged or not a database" : "it is missing";
                std::printf("cxsingers: the %s database %s (bank %d, program %d) does not load: %s\n",
                            kind == 0 ? "voice" : "expression", path.data(), bank, program, why.c_str());
            }
        }
    }
}

// The engine's view: every database opened as an engine instance opens it.
bool LoadAsTheEngineDoes(cx::CQplBridge& bridge)
{
    cx::CDbLoader loader;
    loader.SetBridge(&bridge);
    // A failed LoadAll reports only that it failed, so each database is then opened on its own to
    // name the ones at fault.
    if (!loader.LoadAll()) {
        std::printf("The engine could not load the registered databases.\n");
        NameDatabasesThatFail(bridge);
        return false;
    }
    std::printf("The engine loads %d voice database(s).\n", int(loader.VoiceDbCount()));
    // Both the first voice and its dictionary may be absent; the phoneme count is printed only
    // when both exist.
    if (const cx::CVoiceDbFile* voice = loader.FirstVoiceDb(); voice && voice->Dictionary())
        std::printf("  first voice: %d phonemes in its dictionary\n", voice->Dictionary()->Count());
    std::printf("  expression databases: %s\n", loader.FirstExpressionDb() ? "yes" : "none");
    return true;
}

int OpenSingerEditor(int argc, char** argv)
{
    // The QApplication is built before any widget, as Qt requires, and stays alive until the
    // editor dialog returns.
    QApplication app(argc, argv);
    cx::DynamicLibrary molka;
    // The editor library's location comes from the registry; an unset value leaves the path empty,
    // and Load's error text is what gets printed on failure.
    if (!molka.Load(ReadPath("SOFTWARE\\CANTORIX\\COMMON\\VOICEEDITOR", "PATH"))) {
        std::fprintf(stderr, "cxsingers: the singer editor is not installed: %s\n", molka.Error().c_str());
        return 1;
    }
    auto init = molka.Bind<MOLKA_InitFunc>("MOLKA_Init");
    auto open = molka.Bind<MOLKA_OpenDialogFunc>("MOLKA_OpenDialog");
    // MOLKA_Init must return 0 before the dialog is opened; either symbol missing also ends the
    // run with 1.
    if (init == nullptr || open == nullptr || init() != 0) {
        std::fprintf(stderr, "cxsingers: the singer editor library is incomplete\n");
        return 1;
    }
    QWidget owner;
    owner.setWindowTitle("CANTORIX");
    int bank = 0, program = 0, flags = 0;
    std::array<uint8_t, MOLKA_CELL_COUNT> changed{};
    // The dialog gets the hidden owner widget and writes into bank, program, flags and the change
    // array; only the result and flags are printed.
    const unsigned char result = open(&owner, &bank, &program, &flags, changed.data());
    std::printf("Singer editor closed (result %d, flags %d).\n", int(result), flags);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool edit = false;
    // Any argument other than --edit is a usage error with exit code 2; repeating --edit is
    // accepted.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--edit") == 0) {
            edit = true;
        } else {
            std::fprintf(stderr, "usage: cxsingers [--edit]\n");
            return 2;
        }
    }
    // The editor path never loads the database manager.
    if (edit)
        return OpenSingerEditor(argc, argv);

    // The manager stays loaded until the process ends, as it does under the engine: its threads
    // and the toolkit's process-lifetime state live in it.
    static cx::DynamicLibrary& qpl = *new cx::DynamicLibrary;
    // The manager library is loaded before the bridge below is constructed; a missing library ends
    // the run with 1 before anything is listed.
    if (!qpl.Load(ReadPath("SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER", "Path"))) {
        std::fprintf(stderr, "cxsingers: no voice database manager is installed: %s\n", qpl.Error().c_str());
        return 1;
    }
    bool listed = false, loaded = false, whole = true;
    {
        // The bridge lives in this block so it is destroyed before main returns, while the manager
        // library, held by the static reference, is never unloaded.
        cx::CQplBridge bridge;
        if (bridge.State() != cx::CQplBridge::kBound) {
            std::fprintf(stderr, "cxsingers: the voice database manager %s lacks an entry point (state %d)\n",
                         bridge.LibraryPath().c_str(), int(bridge.State()));
            return 1;
        }
        // A nonzero init code is not fatal: listing goes on with what the manager read, but whole
        // is cleared so the exit code becomes 1.
        if (bridge.InitResult() != 0) {
            whole = false;
            std::printf("The voice database manager could not read all of its files (code %d); the singers it "
                        "could read follow.\n",
                        bridge.InitResult());
            // For the voice and expression folders in turn, a map file that exists but cannot be
            // opened is named; an unset folder value is skipped.
            for (const auto& [key, value, name] : {std::tuple{"Software\\CANTORIX\\DATABASE\\VOICE", "VoiceDir", "voice.map"},
                                                   std::tuple{"Software\\CANTORIX\\DATABASE\\EXPRESSION",
                                                              "ExpressionDir", "expression.map"}}) {
                std::string folder = ReadPath(key, value);
                if (folder.empty()) continue;
                if (folder.back() != '/') folder += '/';
                if (const std::string why = WhyUnreadable(folder + name); !why.empty())
                    std::printf("cxsingers: cannot read %s%s: %s\n", folder.c_str(), name, why.c_str());
            }
        }
        // Both views run whatever the first one returns, so a failed listing still shows what the
        // engine can load.
        listed = ListManagerView(bridge, qpl);
        loaded = LoadAsTheEngineDoes(bridge);
    }
    // Exit 0 needs all three: the manager listed its voices, the engine load succeeded and the
    // manager started without an init error.
    return listed && loaded && whole ? 0 : 1;
}
