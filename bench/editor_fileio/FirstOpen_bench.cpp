// The first open of a big sequence file (BigSong.h, 16 tracks x 5,000 notes) in a fresh editor
// process: each measurement starts this program again as a child that does what the editor's
// process does before it opens a file (its heap policy, the icon and singer database), then
// opens the file once and reports the time of the open and the page faults it took.
// - FirstOpenInFreshProcess: the open's time (manual time, one child per iteration); counters
//   faults (minor page faults of the open), cpu_ms (its user and system time on all threads),
//   bytes (the file's size), load (the machine's 1-minute load average).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/editor_fileio/BigSong.h"
#include "bench/support/LoadAverage.h"
#include "bench/support/RunBenchmarks.h"
#include "platform/MemoryPolicy.h"

namespace {

constexpr const char* kChildFlag = "--open-once";

struct Usage {
    long faults = 0;
    double cpuMs = 0;  // user and system time of every thread

    static Usage Now()
    {
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
        return {usage.ru_minflt, ms(usage.ru_utime) + ms(usage.ru_stime)};
    }
};

// The child: one open, reported on standard output as "<ms> <faults> <cpu ms> <tracks>".
int OpenOnce(const char* path)
{
    cx::KeepFreedMemory();
    int tracks = 0;
    double ms = 0;
    Usage used;
    {
        cxbench::IconDatabaseFixture machine;
        tagSystemSettings system;
        tagSequenceFileEnvironment environment;
        environment.database = machine.database.get();
        environment.system = &system;
        CSequenceFileIO io(environment);
        const Usage before = Usage::Now();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CSequence> song = io.OpenFile(path);
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const Usage after = Usage::Now();
        used = {after.faults - before.faults, after.cpuMs - before.cpuMs};
        tracks = song ? song->GetObjectCount() : 0;
        std::error_code ec;
        std::filesystem::remove_all(machine.root, ec);
    }
    std::printf("%.3f %ld %.3f %d\n", ms, used.faults, used.cpuMs, tracks);
    return tracks > 0 ? 0 : 1;
}

struct ChildResult {
    bool ok = false;
    double ms = 0;
    long faults = 0;
    double cpuMs = 0;
    int tracks = 0;
};

ChildResult RunChild(const std::string& song)
{
    ChildResult result;
    int out[2];
    if (::pipe(out) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::execl("/proc/self/exe", "bench_editor_first_open", kChildFlag, song.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    ::close(out[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
    result.ok = std::sscanf(text.c_str(), "%lf %ld %lf %d", &result.ms, &result.faults, &result.cpuMs, &result.tracks) == 4;
    return result;
}

void FirstOpenInFreshProcess(benchmark::State& state)
{
    static cxbench::BigSong song;  // its machine root goes at exit
    double faults = 0, cpuMs = 0;
    int tracks = 0;
    for (auto _ : state) {
        const ChildResult child = RunChild(song.path);
        if (!child.ok) {
            state.SkipWithError("the child process did not open the song");
            break;
        }
        state.SetIterationTime(child.ms / 1000.0);
        faults += double(child.faults);
        cpuMs += child.cpuMs;
        tracks = child.tracks;
    }
    state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["tracks"] = tracks;
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(song.path));
    state.counters["load"] = cxbench::LoadAverage();
}
BENCHMARK(FirstOpenInFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) {
        return OpenOnce(argv[2]);
    }
    return cxbench::RunBenchmarks(argc, argv);
}
