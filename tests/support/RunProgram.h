// Runs a program of the bin folder (beside the test) as a separate process and collects its
// standard output and exit code. For tests of the command-line tools: the program may be
// started by its bare name through PATH from another folder, under a file size limit, with a
// script on its standard input.
#pragma once

#include "platform/MachineRoot.h"

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cxtest {

struct ToolRun {
    int exitCode = -1;    // -1 when the program did not exit by itself
    int signal = 0;       // the signal that ended it
    std::string out;
};

struct RunOptions {
    bool withErrors = false;             // standard error goes into out as well
    std::string folder;                  // the working folder (default: the test's)
    bool throughPath = false;            // started as a bare name found through PATH
    rlim_t fileSizeLimit = RLIM_INFINITY;
    std::string input;                   // standard input (empty: none)
};

namespace detail {

// In the child: the options' set-up, then the program. Never returns.
[[noreturn]] inline void ExecTool(const std::string& program, std::vector<std::string>& args, const RunOptions& options)
{
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(126);
    if (options.fileSizeLimit != RLIM_INFINITY) {
        const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);  // as a shell leaves it: what the program does is its own
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (options.throughPath) {
        const std::string path = cx::ProgramFolder().string() + ":/usr/bin:/bin";
        ::setenv("PATH", path.c_str(), 1);
        ::execvp(args[0].c_str(), argv.data());
    } else {
        ::execv(program.c_str(), argv.data());
    }
    ::_exit(127);
}

}  // namespace detail

inline ToolRun RunProgram(const std::string& name, std::vector<std::string> args, const RunOptions& options)
{
    const std::string program = (cx::ProgramFolder() / name).string();
    args.insert(args.begin(), options.throughPath ? name : program);
    int outFds[2];
    int inFds[2];
    if (::pipe(outFds) != 0 || ::pipe(inFds) != 0) {
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outFds[1], STDOUT_FILENO);
        if (options.withErrors) ::dup2(outFds[1], STDERR_FILENO);
        ::dup2(inFds[0], STDIN_FILENO);
        ::close(outFds[0]);
        ::close(outFds[1]);
        ::close(inFds[0]);
        ::close(inFds[1]);
        detail::ExecTool(program, args, options);
    }
    ::close(outFds[1]);
    ::close(inFds[0]);
    // A script longer than a pipe holds would need a writer of its own; test scripts are short.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty() && ::write(inFds[1], options.input.data(), options.input.size()) < 0) {
        // The program ended before reading: its exit code tells.
    }
    ::signal(SIGPIPE, previous);
    ::close(inFds[1]);
    ToolRun run;
    char buf[4096];
    for (ssize_t n; (n = ::read(outFds[0], buf, sizeof buf)) > 0;) {
        run.out.append(buf, static_cast<size_t>(n));
    }
    ::close(outFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return run;
}

// With withErrors, what the program writes on standard error is in out as well.
inline ToolRun RunProgram(const std::string& name, std::vector<std::string> args, bool withErrors = false)
{
    RunOptions options;
    options.withErrors = withErrors;
    return RunProgram(name, std::move(args), options);
}

}  // namespace cxtest
