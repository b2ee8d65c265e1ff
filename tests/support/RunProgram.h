// Runs a program of the bin folder (beside the test) as a separate process and collects its
// standard output and exit code. For tests of the command-line tools.
#pragma once

#include "platform/MachineRoot.h"

#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cxtest {

struct ToolRun {
    int exitCode = -1;
    std::string out;
};

// With withErrors, what the program writes on standard error is in out as well.
inline ToolRun RunProgram(const std::string& name, std::vector<std::string> args, bool withErrors = false)
{
    const std::string program = (cx::ProgramFolder() / name).string();
    args.insert(args.begin(), program);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        if (withErrors) ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ToolRun run;
    char buf[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) {
        run.out.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace cxtest
