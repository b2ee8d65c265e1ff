// mksinger: writes the synthetic Japanese voice, English voice and expression database, and
// with --install registers them with the voice database manager as an installer would.
//   mksinger [--out FOLDER] [--install]
// Without --out the files go to a temporary folder when installing, else to "singer".
#include "tools/mksinger/SingerFiles.h"
#include "voicedb/QPL.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    fs::path out;
    bool install = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--install")) {
            install = true;
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: mksinger [--out FOLDER] [--install]\n");
            return 2;
        }
    }
    bool temporary = false;
    if (out.empty()) {
        if (install) {
            std::string pattern = (fs::temp_directory_path() / "mksinger-XXXXXX").string();
            if (!mkdtemp(pattern.data())) {
                std::fprintf(stderr, "mksinger: cannot make a temporary folder\n");
                return 1;
            }
            out = pattern;
            temporary = true;
        } else {
            out = "singer";
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (cx::singer::WriteSingers(out, error) != 0) {
        std::fprintf(stderr, "mksinger: %s\n", error.c_str());
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const fs::path& p : {cx::singer::JapaneseDdb(out), cx::singer::EnglishDdb(out), cx::singer::ExpressionDdb(out)})
        std::printf("mksinger: %s (%.1f MB)\n", p.string().c_str(), double(fs::file_size(p)) / 1e6);
    std::printf("mksinger: built in %.2f s\n", seconds);
    int rc = 0;
    if (install) {
        std::string log;
        rc = cx::singer::InstallSingers(out, error, log);
        QPL_Delete();
        std::fputs(log.c_str(), stdout);
        if (rc != 0)
            std::fprintf(stderr, "mksinger: %s\n", error.c_str());
    }
    if (temporary) {
        std::error_code ec;
        fs::remove_all(out, ec);
    }
    return rc == 0 ? 0 : 1;
}
