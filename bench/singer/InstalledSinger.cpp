/*
 * Builds the synthetic singers once per process for the benchmarks. Install writes the voice
 * folder, expression folder and manager path into registry values under the temporary root, then
 * forks a child that writes and installs the singers and sends any error text back through a pipe.
 * The parent then starts the manager with QPL_Init and asks it where the Japanese voice, English
 * voice and expression database landed, stores the three paths and prints their sizes to stderr.
 * Singer() runs Install on its first call and hands the same object to every later caller; the
 * first failing step leaves its message in error and skips the steps after it.
 */
#include "bench/singer/InstalledSinger.h"

#include "tools/mksinger/SingerFiles.h"
#include "voicedb/QPL.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"
#include "voicedb/common/ThreadControl.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace cxbench {

namespace fs = std::filesystem;

namespace {

void SetString(const char* key, const char* name, const std::string& text)
{
    RegWriteValue(key, name, text.c_str(), uint32_t(text.size() + 1), cx::REG_SZ);
}

// The callback fills a 4096-byte buffer and returns 0 on success; any other result gives an empty
// path, which Install treats as a failure.
fs::path AskPath(int (*ask)(int, int, char*, unsigned), int bank, int program)
{
    std::vector<char> path(4096);
    return ask(bank, program, path.data(), unsigned(path.size())) == 0 ? fs::path(path.data()) : fs::path();
}

void Install(InstalledSinger& s)
{
    const fs::path voices = s.root.path / "voice";
    const fs::path expressions = s.root.path / "expression";
    fs::create_directories(voices);
    fs::create_directories(expressions);
    // The folder values end in a slash, e.g. "<root>/voice/".
    SetString(kVoiceKey, kVoiceDirValue, voices.string() + "/");
    SetString(kExpressionKey, kExpressionDirValue, expressions.string() + "/");
    SetString(kDBManagerKey, "Path", QPL_LIBRARY_PATH);

    // Built and installed by a child process, so that this one starts its loads with a heap that
    // nothing has used yet, as a program that loads the engine does.
    const fs::path written = s.root.path / "singer";
    // The pipe carries the child's error text to the parent, which otherwise sees only an exit
    // status.
    int pipe[2];
    if (::pipe(pipe) != 0) {
        s.error = "no pipe";
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        std::string error, log;
        // Short-circuit: InstallSingers runs only if WriteSingers returned 0, and rc is 1 if
        // either of them fails.
        const int rc = cx::singer::WriteSingers(written, error) != 0 || cx::singer::InstallSingers(written, error, log) != 0;
        // Text goes into the pipe only on failure; if writing it fails, the child exits with 2.
        if (rc != 0 && ::write(pipe[1], error.data(), error.size()) < 0)
            ::_exit(2);
        ::_exit(rc);
    }
    ::close(pipe[1]);
    char text[512];
    // The parent closes its write end first, so once the child has exited without writing, read
    // returns 0 at end of file. A single read takes at most 512 bytes, so a longer message is cut
    // short. If fork failed, n stays 0.
    const ssize_t n = child > 0 ? ::read(pipe[0], text, sizeof text) : 0;
    ::close(pipe[0]);
    int status = 0;
    // A failed fork, a failed wait, an abnormal end or a nonzero exit all count as failure; the
    // child's own text is preferred to the generic message.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        s.error = n > 0 ? std::string(text, size_t(n)) : "the singer could not be built and installed";
        return;
    }
    if (QPL_Init() != 0) {
        s.error = "the voice database manager did not start";
        return;
    }
    // Bank 0 is stored as the Japanese voice and bank 1 as the English one, both at program 0.
    s.japanese = AskPath(QPL_GetVoice, 0, 0);
    s.english = AskPath(QPL_GetVoice, 1, 0);
    s.expression = AskPath(QPL_GetExpDB, 0, 0);
    if (s.japanese.empty() || s.english.empty() || s.expression.empty()) {
        s.error = "the singers are not where the installer puts them";
        return;
    }
    std::fprintf(stderr, "singer: Japanese %.1f MB, English %.1f MB, expression %.1f MB\n", FileMB(s.japanese),
                 FileMB(s.english), FileMB(s.expression));
}

}  // namespace

const InstalledSinger& Singer()
{
    static InstalledSinger singer;
    // The lambda runs only on the first call, so a failed install is not retried; later calls
    // return the same object with its error still set.
    static const bool installed = [] {
        Install(singer);
        return true;
    }();
    (void)installed;
    return singer;
}

double FileMB(const fs::path& path)
{
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    // A missing or unreadable file reports 0.0 rather than throwing.
    return ec ? 0.0 : double(bytes) / 1e6;
}

}  // namespace cxbench
