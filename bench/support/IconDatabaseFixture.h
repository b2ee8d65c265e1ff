// A machine root of a benchmark's own with the stand-in voice database manager and a small icon
// database (dynamics marks, crescendo, decrescendo, one note attack and one vibrato preset),
// opened as the editor opens it. Message boxes answer with their default button. Main thread.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "seqlib/icons/ArdelDBManager.h"

namespace cxbench {

// Creates the parent folders first, so nested paths such as icons/AiconDB/Dynamics can be written
// in one call; an existing file is overwritten, and binary mode keeps each "\n" as written.
inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct IconDatabaseFixture {
    std::filesystem::path root;
    std::unique_ptr<CArdelDBManager> database;

    IconDatabaseFixture()
    {
        // Every message box returns its default button at once, so nothing the database raises
        // while opening can block the benchmark waiting for input.
        cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t flags) { return cx::DefaultButton(flags); });
        std::string pattern = (std::filesystem::temp_directory_path() / "cxbench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in pattern in place and returns null on failure; the
        // fallback is then a fixed folder under the temporary directory.
        root = ::mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : std::filesystem::temp_directory_path() / "cxbench";
        ::setenv("CANTORIX_ROOT", root.c_str(), 1);
        WriteText(root / "exp/attack.aic", "[Common]\nArticulation=NoteAttack\nCaption=soft\n[Parameter]\nDuration=20\n");
        WriteText(root / "exp/vibrato.aic", "[Common]\nCaption=wide\n[Parameter]\nLength=480\nStartDepth=90\n");
        // Tab-separated records; the two E rows carry the full paths of the attack and vibrato
        // files written just above, so they depend on root already being set.
        WriteText(root / "fakeqpl/state.txt", "V\t0\t0\tSakura\nV\t1\t0\tAlto\n"
                                              "E\t2\t0\t0\t1\t0\tsoft\t" + (root / "exp/attack.aic").string() +
                                                  "\tsoft attack\tSakura\tCantorix\n"
                                                  "E\t5\t0\t0\t1\t0\twide\t" + (root / "exp/vibrato.aic").string() +
                                                  "\twide vibrato\tSakura\tCantorix\n");
        // The loop below writes one .aic file for each name this definition lists (mf, f, cresc,
        // decresc), so the two must name the same marks.
        WriteText(root / "icons/AiconDB.def", "[Dynamics]\nDynaff = mf, f\nCrescendo = cresc\nDecrescendo = decresc\n");
        for (const char* name : {"mf", "f", "cresc", "decresc"}) {
            WriteText(root / "icons/AiconDB/Dynamics" / (std::string(name) + ".aic"),
                      std::string("[Common]\nCaption=") + name + "\n[Parameter]\nLength=960\nStartDyn=64\nEndDyn=30\n");
        }
        cx::RegKey reg;
        reg.Create(cx::HKEY_LOCAL_MACHINE, CArdelDBManager::kManagerKey);
        const std::string library = (cx::ProgramFolder() / "libtrux_fakeqpl.so").string();
        // The size passed includes the terminating NUL, hence the +1.
        reg.SetValue("PATH", cx::REG_SZ, library.c_str(), static_cast<uint32_t>(library.size() + 1));
        DBManagerEnvironment environment;
        environment.iconFolder = (root / "icons").string();
        environment.userFolder = (root / "user").string();
        // The environment's folders lie inside root, and OpenDatabase comes last, after the files
        // and the registry value it can look for exist.
        database = std::make_unique<CArdelDBManager>(environment);
        database->OpenDatabase();
    }
};

}  // namespace cxbench
