// Runs a peer program for tests between processes (another process using the voice database
// manager, a panel on a com port, the ReWire host): starts it with arguments, reads its output
// lines, and ends it by its own pid.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace cxtest {

class PeerProcess {
public:
    // With a user id, the peer runs as that user (the caller must be allowed to switch).
    PeerProcess(const std::string& program, const std::vector<std::string>& arguments, int asUser = -1)
    {
        // A peer that died makes writes to it fail, not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        int out[2];
        int in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (asUser < 0) {
            if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        } else {
            m_pid = ::fork();
            if (m_pid == 0) {
                ::dup2(out[1], STDOUT_FILENO);
                ::dup2(in[0], STDIN_FILENO);
                if (::setgid(gid_t(asUser)) != 0 || ::setuid(uid_t(asUser)) != 0) ::_exit(126);
                ::execve(program.c_str(), argv.data(), environ);
                ::_exit(127);
            }
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        m_out = out[0];
        m_in = in[1];
    }
    ~PeerProcess()
    {
        CloseInput();
        if (m_pid > 0 && !m_exited) {
            if (Wait(5000) < -1) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, nullptr, 0);
            }
        }
        if (m_out >= 0) ::close(m_out);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Started() const { return m_pid > 0; }

    // The next line the peer wrote, "" on time-out or end of output.
    std::string ReadLine(int timeoutMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return "";
            char chunk[256];
            const ssize_t got = ::read(m_out, chunk, sizeof chunk);
            if (got <= 0) return "";
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    void WriteLine(const std::string& line)
    {
        const std::string text = line + "\n";
        if (m_in >= 0) (void)!::write(m_in, text.data(), text.size());
    }

    // Sends a line and waits for the peer's answer to it.
    std::string Ask(const std::string& line, int timeoutMs = 10000)
    {
        WriteLine(line);
        return ReadLine(timeoutMs);
    }

    // Closing its input tells the peer to finish.
    void CloseInput()
    {
        if (m_in >= 0) ::close(m_in);
        m_in = -1;
    }

    // The exit code, or -2 when the peer did not end within the time.
    int Wait(int timeoutMs)
    {
        if (m_exited) return m_status;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exited = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            ::usleep(2000);
        }
        return -2;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    bool m_exited = false;
    int m_status = -1;
    std::string m_buffer;
};

}  // namespace cxtest
