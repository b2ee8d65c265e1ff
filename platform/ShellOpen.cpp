/*
 * Starts a file as a detached process by forking twice. The child starts a new session, forks the
 * grandchild that runs the program and exits at once, so the caller only waits for the short-lived
 * child. A close-on-exec pipe carries back the errno of a failed exec or fork; a successful exec
 * closes it empty.
 */
#include "platform/ShellOpen.h"

#include "platform/ResultCodes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cx {

int32_t ShellOpen(const std::filesystem::path& file, const std::vector<std::string>& arguments)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return ERROR_FILE_NOT_FOUND;
    }
    // Everything the child needs is built before fork: between fork and exec only
    // async-signal-safe calls are allowed in a process that runs other threads.
    const bool direct = ::access(file.c_str(), X_OK) == 0 && !std::filesystem::is_directory(file, ec);
    std::vector<std::string> args;
    std::string program;
    if (direct) {
        program = file.string();
        args.push_back(program);
    } else {
        program = "xdg-open";
        args = {program, file.string()};
    }
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through a pipe that a successful exec closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return ResultFromErrno(errno);
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return ResultFromErrno(err);
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            if (direct) {
                ::execv(argv[0], argv.data());
            } else {
                ::execvp(argv[0], argv.data());
            }
            const int err = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int err = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t got;
    // read returns 0 once every write end is closed, after a successful exec and the child's exit.
    // A full int means a failure was reported.
    do {
        got = ::read(report[0], &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    // The child exits right after its fork, so this wait is short, and reaping it leaves no
    // zombie.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof err) ? ResultFromErrno(err) : ERROR_SUCCESS;
}

}  // namespace cx
