// A small file system of the test's own: a memory file system of a given size mounted on a
// folder in a mount namespace (inside a user namespace, so no privilege is needed) that a holder
// process keeps. Programs the test runs through it see the small disk; the test reaches it
// through the holder's root (View()). Lets a test fill a disk or make a folder read-only where
// permissions alone would not stop the superuser. Where the machine refuses namespaces,
// Available() is false with the reason and the test skips. One thread uses it.
#pragma once

#include "support/RunProgram.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cxtest {

class SmallDisk {
public:
    SmallDisk(const std::filesystem::path& folder, size_t bytes) : m_folder(std::filesystem::absolute(folder))
    {
        std::filesystem::create_directories(m_folder);
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
            m_why = "no socket pair";
            return;
        }
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        m_holder = ::fork();
        if (m_holder == 0) {
            ::close(fds[0]);
            Hold(fds[1], uid, gid, bytes);
        }
        ::close(fds[1]);
        m_socket = fds[0];
        int err = -1;
        if (::recv(m_socket, &err, sizeof err, 0) != sizeof err || err != 0) {
            m_why = "this machine lets no test mount a file system of its own (" +
                    std::string(err > 0 ? std::strerror(err) : "no answer") + ")";
            End();
        }
    }
    ~SmallDisk() { End(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Available() const { return m_holder > 0; }
    const std::string& Why() const { return m_why; }
    // The small disk's folder as the test process reaches it.
    std::filesystem::path View() const
    {
        return "/proc/" + std::to_string(m_holder) + "/root" + m_folder.string();
    }
    // The folder as the programs see it.
    const std::filesystem::path& Folder() const { return m_folder; }

    // From now on nothing can be written on the small disk.
    bool MakeReadOnly() { return Ask({"ro"}) == 0; }

    // Runs a program of the bin folder on the holder's side; standard output and error go to
    // out; the options' input is not supported here.
    ToolRun Run(const std::string& name, const std::vector<std::string>& args, const RunOptions& options = {})
    {
        const std::filesystem::path log = m_folder.parent_path() / (m_folder.filename().string() + ".run.log");
        std::vector<std::string> command{"run", log.string(), options.folder, std::to_string(options.fileSizeLimit),
                                         options.throughPath ? "1" : "0", name};
        command.insert(command.end(), args.begin(), args.end());
        const int status = Ask(command);
        ToolRun run;
        run.exitCode = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.signal = status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        run.out = text.str();
        std::error_code ec;
        std::filesystem::remove(log, ec);
        return run;
    }

private:
    int Ask(const std::vector<std::string>& fields)
    {
        if (!Available()) return -1;
        std::string message;
        for (const auto& f : fields) message += f + '\0';
        int answer = -1;
        if (::send(m_socket, message.data(), message.size(), 0) < 0 ||
            ::recv(m_socket, &answer, sizeof answer, 0) != sizeof answer) {
            return -1;
        }
        return answer;
    }

    void End()
    {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        if (m_holder > 0) ::waitpid(m_holder, nullptr, 0);
        m_holder = -1;
    }

    static bool WriteText(const char* path, const std::string& text)
    {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        return ok;
    }

    // The holder: its namespaces and mount, then the test's requests until the test lets go.
    [[noreturn]] void Hold(int socket, uid_t uid, gid_t gid, size_t bytes)
    {
        int err = 0;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            err = errno;
        } else if (!WriteText("/proc/self/setgroups", "deny") ||
                   !WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
                   !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            err = errno != 0 ? errno : EPERM;
        }
        // Nothing mounted here may reach the machine's own namespace.
        if (err == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) err = errno;
        const std::string size = "size=" + std::to_string(bytes) + ",mode=0777";
        if (err == 0 && ::mount("cxtest", m_folder.c_str(), "tmpfs", 0, size.c_str()) != 0) err = errno;
        ::send(socket, &err, sizeof err, 0);
        if (err != 0) ::_exit(0);
        for (;;) {
            char buffer[16384];
            const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) ::_exit(0);
            std::vector<std::string> fields;
            for (const char* p = buffer; p < buffer + n; p += std::strlen(p) + 1) fields.emplace_back(p);
            int answer = -1;
            if (fields[0] == "ro") {
                answer = ::mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
            } else if (fields[0] == "run" && fields.size() >= 6) {
                RunOptions options;
                options.folder = fields[2];
                options.fileSizeLimit = std::stoull(fields[3]);
                options.throughPath = fields[4] == "1";
                const std::string program = (cx::ProgramFolder() / fields[5]).string();
                std::vector<std::string> args(fields.begin() + 5, fields.end());
                if (!options.throughPath) args[0] = program;
                const pid_t pid = ::fork();
                if (pid == 0) {
                    const int out = ::open(fields[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                    ::dup2(out, STDOUT_FILENO);
                    ::dup2(out, STDERR_FILENO);
                    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                    ::dup2(none, STDIN_FILENO);
                    detail::ExecTool(program, args, options);
                }
                int status = 0;
                answer = pid > 0 && ::waitpid(pid, &status, 0) == pid ? status : -1;
            }
            ::send(socket, &answer, sizeof answer, 0);
        }
    }

    std::filesystem::path m_folder;
    std::string m_why;
    pid_t m_holder = -1;
    int m_socket = -1;
};

}  // namespace cxtest
