// mksinger: writes the synthetic Japanese voice, English voice and expression database, and
// with --install registers them with the voice database manager as an installer would.
//   mksinger [--out FOLDER] [--install]
//   mksinger --install --from FOLDER
// --from installs the singers an earlier run wrote to FOLDER, without building them again.
// Without --out the files go to a temporary folder when installing, else to "singer". The
// singers are built in a working folder of their own (beside FOLDER, or in the temporary
// folder) that becomes FOLDER only when all of it is written: a failed or killed run leaves no
// partial database behind, and the working folders that killed runs left are removed by the next.
#include "tools/mksinger/SingerFiles.h"
#include "voicedb/QPL.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockName = ".mksinger.lock";

// A working folder that is this process's while it lives: a lock file inside it stays locked
// until the process ends, however it ends.
class WorkFolder {
public:
    // Makes parent/prefix + "XXXXXX"; empty path on failure.
    WorkFolder(const fs::path& parent, const std::string& prefix)
    {
        RemoveStale(parent, prefix);
        std::string pattern = (parent / (prefix + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        m_lock = ::open((fs::path(pattern) / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock < 0 || ::flock(m_lock, LOCK_EX) != 0) {
            std::error_code ec;
            fs::remove_all(pattern, ec);
            return;
        }
        m_path = pattern;
    }
    ~WorkFolder()
    {
        Remove();
        if (m_lock >= 0) ::close(m_lock);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    void Remove()
    {
        if (m_path.empty()) return;
        std::error_code ec;
        fs::remove_all(m_path, ec);
        m_path.clear();
    }
    // Makes the folder's contents `target` (replacing what was there); false when it cannot.
    bool BecomeFolder(const fs::path& target)
    {
        std::error_code ec;
        fs::remove(m_path / kLockName, ec);
        const fs::path old = target.parent_path() / ("." + target.filename().string() + ".old-" + std::to_string(::getpid()));
        const bool existed = fs::exists(target, ec);
        if (existed) fs::rename(target, old, ec);
        if (ec) return false;
        fs::rename(m_path, target, ec);
        if (ec) {
            if (existed) fs::rename(old, target, ec);
            return false;
        }
        m_path.clear();
        if (existed) fs::remove_all(old, ec);
        return true;
    }

private:
    // Folders of earlier runs that no process holds any more.
    static void RemoveStale(const fs::path& parent, const std::string& prefix)
    {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(parent.empty() ? fs::path(".") : parent, ec)) {
            const std::string name = entry.path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0 || !entry.is_directory(ec)) continue;
            const int fd = ::open((entry.path() / kLockName).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;  // not one of ours, or still being made
            const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
            ::close(fd);
            if (stale) fs::remove_all(entry.path(), ec);
        }
    }

    fs::path m_path;
    int m_lock = -1;
};

int Usage()
{
    std::fprintf(stderr, "usage: mksinger [--out FOLDER] [--install]\n       mksinger --install --from FOLDER\n");
    return 2;
}

// Registers the singers of folder with the voice database manager; the exit code.
int Install(const fs::path& folder)
{
    std::string error;
    std::string log;
    const int rc = cx::singer::InstallSingers(folder, error, log);
    QPL_Delete();
    std::fputs(log.c_str(), stdout);
    if (rc != 0) std::fprintf(stderr, "mksinger: %s\n", error.c_str());
    return rc == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path out;
    fs::path from;
    bool install = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--install")) {
            install = true;
        } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
            out = argv[++i];
        } else if (!std::strcmp(argv[i], "--from") && i + 1 < argc) {
            from = argv[++i];
        } else {
            return Usage();
        }
    }
    if (!from.empty()) {
        if (!install || !out.empty()) return Usage();
        std::error_code ec;
        for (const fs::path& p : {cx::singer::JapaneseDdb(from), cx::singer::EnglishDdb(from), cx::singer::ExpressionDdb(from)}) {
            if (!fs::is_regular_file(p, ec)) {
                std::fprintf(stderr, "mksinger: %s is missing: build the singers with --out first\n", p.string().c_str());
                return 1;
            }
        }
        // Installing moves the files into the manager's folders: a copy goes, the built set stays.
        std::error_code ec2;
        const fs::path temp = fs::temp_directory_path(ec2);
        WorkFolder copy(temp, "mksinger-");
        if (copy.Path().empty()) {
            std::fprintf(stderr, "mksinger: cannot make a working folder in %s: %s\n", temp.string().c_str(),
                         std::strerror(errno));
            return 1;
        }
        for (const char* id : {cx::singer::SingerNames::kJapaneseId, cx::singer::SingerNames::kEnglishId,
                               cx::singer::SingerNames::kExpressionName}) {
            fs::copy(from / id, copy.Path() / id, fs::copy_options::recursive, ec2);
            if (ec2) {
                std::fprintf(stderr, "mksinger: cannot copy %s: %s\n", (from / id).string().c_str(), ec2.message().c_str());
                return 1;
            }
        }
        return Install(copy.Path());
    }
    const bool temporary = out.empty() && install;
    if (out.empty() && !install) out = "singer";
    if (!temporary && !out.has_filename()) out = out.parent_path();  // "folder/" names "folder"
    std::error_code ec;
    const fs::path parent = temporary ? fs::temp_directory_path(ec) : fs::absolute(out, ec).parent_path();
    WorkFolder work(parent, temporary ? "mksinger-" : "." + out.filename().string() + ".partial-");
    if (work.Path().empty()) {
        std::fprintf(stderr, "mksinger: cannot make a working folder in %s: %s\n", parent.string().c_str(),
                     std::strerror(errno));
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    if (cx::singer::WriteSingers(work.Path(), error) != 0) {
        std::fprintf(stderr, "mksinger: %s\n", error.c_str());
        return 1;
    }
    if (!temporary) {
        if (!work.BecomeFolder(out)) {
            std::fprintf(stderr, "mksinger: cannot put the singers in %s\n", out.string().c_str());
            return 1;
        }
    } else {
        out = work.Path();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const fs::path& p : {cx::singer::JapaneseDdb(out), cx::singer::EnglishDdb(out), cx::singer::ExpressionDdb(out)})
        std::printf("mksinger: %s (%.1f MB)\n", p.string().c_str(), double(fs::file_size(p, ec)) / 1e6);
    std::printf("mksinger: built in %.2f s\n", seconds);
    return install ? Install(out) : 0;
}
