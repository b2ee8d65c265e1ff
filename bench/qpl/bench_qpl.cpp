// The sweep an engine instance makes when it loads: every one of the 16,384 cells asked for its
// voice database (QPL_GetVoice) and its expression database (QPL_GetExpDB), through the manager
// library loaded by the registry's "Path", on a machine with 10 voices and 100 virtual voices.
// Runs in a temporary machine root of its own.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/DynamicLibrary.h"
#include "voicedb/FileWorker.h"
#include "voicedb/QPL.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

namespace fs = std::filesystem;

namespace {

// The sweep at the end must find exactly kVirtualVoices cells. These are the kVoices installed
// voices plus the copies made in the constructor.
constexpr int kVoices = 10;
constexpr int kVirtualVoices = 100;

void WriteFile(const fs::path& path, std::string bytes, bool scramble)
{
    fs::create_directories(path.parent_path());
    // The .vvd text goes through ScrambleBytes before it is written, and the .ddb is written as it
    // stands.
    if (scramble) ScrambleBytes(bytes.data(), bytes.size());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void SetString(const std::string& key, const char* name, const std::string& text)
{
    // The length counts the terminating NUL, as REG_SZ data includes it.
    RegWriteValue(key.c_str(), name, text.c_str(), uint32_t(text.size() + 1), cx::REG_SZ);
}

void SetDword(const std::string& key, const char* name, uint32_t value)
{
    RegWriteValue(key.c_str(), name, &value, 4, cx::REG_DWORD);
}

class Machine {
public:
    Machine()
    {
        // mkdtemp replaces the XXXXXX in place. CANTORIX_ROOT is set before the first registry
        // write below.
        std::string pattern = (fs::temp_directory_path() / "cxbench-qpl-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        m_root = pattern;
        ::setenv("CANTORIX_ROOT", m_root.c_str(), 1);
        // The voice and expression folders are stored with a trailing slash.
        SetString(kVoiceKey, kVoiceDirValue, (m_root / "voice").string() + "/");
        SetString(kExpressionKey, kExpressionDirValue, (m_root / "expression").string() + "/");
        fs::create_directories(m_root / "voice");
        fs::create_directories(m_root / "expression");
        SetString(kDBManagerKey, "Path", QPL_LIBRARY_PATH);

        // Pinned for the process: what the library and its toolkit keep until the process ends
        // stays reachable for the leak check once the handle below lets it go.
        static void* const pinned = ::dlopen(QPL_LIBRARY_PATH, RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
        // "Path" is read back from the registry rather than using QPL_LIBRARY_PATH directly, so
        // the library is loaded the way the engine finds it. The 256-byte buffer is cut at its
        // first NUL by c_str.
        std::string path(256, '\0');
        RegReadValue(kDBManagerKey, "Path", path.data(), uint32_t(path.size()), cx::REG_SZ);
        m_library = std::make_unique<cx::DynamicLibrary>(path.c_str());
        const auto init = m_library->Bind<decltype(&QPL_Init)>("QPL_Init");
        const auto addVoice = m_library->Bind<decltype(&QPL_AddVoice)>("QPL_AddVoice");
        const auto copy = m_library->Bind<decltype(&QPL_CopyVirtualVoice)>("QPL_CopyVirtualVoice");
        getVoice = m_library->Bind<decltype(&QPL_GetVoice)>("QPL_GetVoice");
        getExpDB = m_library->Bind<decltype(&QPL_GetExpDB)>("QPL_GetExpDB");
        // Any one missing export aborts setup with the library's error text.
        if (!init || !addVoice || !copy || !getVoice || !getExpDB) throw std::runtime_error(m_library->Error());
        // QPL_Init runs before any voice is added.
        init();

        // Languages alternate 0 and 1. Each voice gets its own installer folder holding a .ddb and
        // a scrambled .vvd, and a nonzero return from QPL_AddVoice throws.
        for (int v = 0; v < kVoices; ++v) {
            const std::string id = "voice" + std::to_string(v);
            const std::string key = std::string(kVoiceKey) + "\\" + id;
            SetDword(key, "Installed", 1);
            SetDword(key, kVoiceLanguageValue, uint32_t(v % 2));
            const fs::path source = m_root / ("installer-" + id);
            WriteFile(source / (id + ".ddb"), "DDB", false);
            WriteFile(source / (id + ".vvd"), "\"ID\" = \"voice\"\r\n\"VOICENAME\" = \"" + id + "\"\r\n", true);
            if (addVoice(source.c_str(), id.c_str(), id.c_str()) != 0) throw std::runtime_error("AddVoice " + id);
        }
        // Each voice's first virtual voice sits in program v / 2 of bank v % 2.
        for (int n = kVoices; n < kVirtualVoices; ++n) {
            // Runs 90 times, with n from 10 to 99, so each voice is copied 9 times. For example, n
            // = 13 gives v = 3, which copies from bank 1, program 1.
            const int v = n % kVoices;
            if (copy(v % 2, v / 2, -1, -1, nullptr) != 0) throw std::runtime_error("CopyVirtualVoice");
        }
    }
    ~Machine()
    {
        // The library is released before the folder goes. Owner permissions are then added down
        // the tree so read-only entries can be removed, and every error is ignored through ec.
        m_library.reset();
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(m_root, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_root, ec);
    }

    decltype(&QPL_GetVoice) getVoice = nullptr;
    decltype(&QPL_GetExpDB) getExpDB = nullptr;

private:
    fs::path m_root;
    std::unique_ptr<cx::DynamicLibrary> m_library;
};

void BM_EngineLoadSweep(benchmark::State& state)
{
    // Built once for the process on the first run and reused by every later run of this benchmark.
    static Machine machine;
    char path[1024];
    int voices = 0;
    for (auto _ : state) {
        // Reset for each sweep, so the check below sees one sweep's count.
        voices = 0;
        for (int bank = 0; bank < 128; ++bank) {
            for (int program = 0; program < 128; ++program) {
                // 128 banks by 128 programs gives 16,384 cells. QPL_GetVoice returns 0 for a cell
                // that holds a voice.
                voices += machine.getVoice(bank, program, path, sizeof path) == 0 ? 1 : 0;
                benchmark::DoNotOptimize(machine.getExpDB(bank, program, path, sizeof path));
            }
        }
    }
    if (voices != kVirtualVoices) state.SkipWithError("the sweep did not find every virtual voice");
    state.counters["cells_with_voice"] = voices;
    // Two calls per cell make 32,768 per iteration, reported as a rate of calls per second.
    state.counters["calls"] = benchmark::Counter(2.0 * 128 * 128, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EngineLoadSweep)->Unit(benchmark::kMillisecond);

}  // namespace
