// What the benchmark programs share: CPU clocks of this process, of one of
// its threads and of a child, per-transaction samples with the CPU spent
// around them, fields of /proc/self/status, and child processes talked to
// over pipes.
#ifndef VX_BENCH_UTIL_H
#define VX_BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace vxbench {

using Clock = std::chrono::steady_clock; // CLOCK_MONOTONIC, comparable across processes

inline double Seconds(clockid_t clock)
{
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0)
        return 0;
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// CPU seconds of every thread of this process.
inline double ProcessCpuSeconds() { return Seconds(CLOCK_PROCESS_CPUTIME_ID); }

// CPU seconds of one thread of this process, by its kernel id: the kernel's
// per-thread scheduler clock (the id pthread_getcpuclockid would make).
inline double ThreadCpuSeconds(pid_t tid) { return Seconds(clockid_t((~unsigned(tid) << 3) | 6)); }

// CPU seconds of another process (a child).
inline double ProcessCpuSeconds(pid_t pid)
{
    clockid_t clock{};
    return ::clock_getcpuclockid(pid, &clock) == 0 ? Seconds(clock) : 0;
}

// Monotonic nanoseconds, as the simulated devices stamp their frames.
inline double NowNs()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

inline std::vector<pid_t> ThreadIds()
{
    std::vector<pid_t> ids;
    if (DIR *d = ::opendir("/proc/self/task")) {
        while (dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                ids.push_back(pid_t(std::atol(e->d_name)));
        ::closedir(d);
    }
    return ids;
}

// The number of a /proc/self/status line ("VmRSS" in kB, "Threads").
inline long StatusField(const char *field)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            value = std::atol(line + n + 1);
            break;
        }
    std::fclose(f);
    return value;
}

inline double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    const auto at = v.begin() + long(p * double(v.size() - 1));
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// Transactions of one side: the wall time of each, and the process CPU
// spent around the loops that ran them.
struct Transactions {
    std::vector<double> us;
    double wall = 0, cpu = 0;

    template <class F> void Run(int count, F transaction)
    {
        const double cpu0 = ProcessCpuSeconds();
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            transaction();
            const double t = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            us.push_back(t);
            wall += t * 1e-6;
        }
        cpu += ProcessCpuSeconds() - cpu0;
    }
    double PerSecond() const { return wall > 0 ? double(us.size()) / wall : 0; }
    double PerCpuSecond() const { return cpu > 0 ? double(us.size()) / cpu : 0; }
    double CpuUs() const { return us.empty() ? 0 : cpu * 1e6 / double(us.size()); }
    double Median() const { return Percentile(us, 0.5); }

    // prefix + tx_per_s, wall_us_per_tx, cpu_us_per_tx, tx_per_cpu_s, median_us, p90_us.
    void Report(benchmark::State &state, const std::string &prefix) const
    {
        state.counters[prefix + "tx_per_s"] = PerSecond();
        state.counters[prefix + "wall_us_per_tx"] = us.empty() ? 0 : wall * 1e6 / double(us.size());
        state.counters[prefix + "cpu_us_per_tx"] = CpuUs();
        state.counters[prefix + "tx_per_cpu_s"] = PerCpuSecond();
        state.counters[prefix + "median_us"] = Median();
        state.counters[prefix + "p90_us"] = Percentile(us, 0.9);
    }
};

// Wall and process CPU time from construction on.
struct Span {
    Clock::time_point wall0 = Clock::now();
    double cpu0 = ProcessCpuSeconds();
    double Wall() const { return std::chrono::duration<double>(Clock::now() - wall0).count(); }
    double Cpu() const { return ProcessCpuSeconds() - cpu0; }
};

// A program run as a child with its standard input and output on pipes.
// Closing its input is the polite way to end it; the destructor does that
// and, if the child is still there a few seconds later, kills it.
class CChild {
public:
    explicit CChild(std::vector<std::string> argv, bool outputToNull = false)
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        if (outputToNull)
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        const int rc = ::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_to = in[1];
        m_from = ::fdopen(out[0], "r");
        if (rc != 0) {
            m_pid = -1;
            ::close(m_to);
            if (m_from)
                std::fclose(m_from);
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~CChild()
    {
        if (m_to >= 0)
            ::close(m_to);
        if (m_pid > 0)
            Reap(std::chrono::seconds(5));
        if (m_from)
            std::fclose(m_from);
    }
    CChild(const CChild &) = delete;
    CChild &operator=(const CChild &) = delete;

    pid_t Pid() const { return m_pid; }
    // The next line of its output without the newline; empty at its end.
    std::string ReadLine()
    {
        char buf[4096];
        if (!m_from || !std::fgets(buf, sizeof buf, m_from))
            return {};
        std::string line(buf);
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }
    void WriteLine(const std::string &text)
    {
        const std::string line = text + "\n";
        if (::write(m_to, line.data(), line.size()) != ssize_t(line.size()))
            throw std::runtime_error("child gone");
    }
    void Signal(int sig)
    {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }
    // Waits for the child to end, killing it after patience; its exit status.
    int Reap(std::chrono::seconds patience)
    {
        int status = 0;
        const auto giveUp = Clock::now() + patience;
        while (::waitpid(m_pid, &status, WNOHANG) == 0) {
            if (Clock::now() > giveUp) {
                ::kill(m_pid, SIGKILL);
                ::waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_to = -1;
    FILE *m_from = nullptr;
};

} // namespace vxbench

#endif
