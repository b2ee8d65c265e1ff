// Fuzz target: "AiconDB.def" (first byte even) or "User.def" (odd) read by its database, with
// the preset folder present and the rest of the input as one preset.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/MessageBox.h"
#include "seqlib/icons/IconDatabases.h"

namespace {

const std::filesystem::path& Folder()
{
    // Built once per process: a fresh temporary folder holding AiconDB/Dynamics for the preset,
    // plus a box handler that answers OK to every message.
    static const std::filesystem::path folder = [] {
        std::string p = "/tmp/fuzz-icondb-XXXXXX";
        ::mkdtemp(p.data());
        std::filesystem::create_directories(std::filesystem::path(p) / "AiconDB/Dynamics");
        cx::SetMessageBoxHandler([](const std::string&, const std::string&, uint32_t) { return cx::IDOK; });
        return std::filesystem::path(p);
    }();
    return folder;
}

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The low bit of the first byte picks the database. The remaining bytes are written both as
    // the database file and as the single preset a.aic, so the same input is read in both roles.
    const bool user = data[0] & 1;
    const std::filesystem::path file = Folder() / (user ? "User.def" : "AiconDB.def");
    WriteFile(file, data + 1, size - 1);
    WriteFile(Folder() / "AiconDB/Dynamics/a.aic", data + 1, size - 1);
    if (user) {
        CUserDB db;
        db.LoadDatabase(file.c_str());
        // Each database is then asked for one lookup (status 5, articulation 1), which runs over
        // whatever the load built.
        db.GetNewUserVariation(5, 1);
    } else {
        CAiconDB db;
        db.LoadDatabase(file.c_str());
        db.GetModelIconObject(5, 1, 1);
    }
    return 0;
}
