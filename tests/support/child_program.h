// A program of the build (VX_BIN_DIR) started with its standard input and
// output on pipes, killed if it still runs when the object goes.
#ifndef VX_TEST_CHILD_PROGRAM_H
#define VX_TEST_CHILD_PROGRAM_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

class CChildProgram {
public:
    CChildProgram(const std::string &name, std::vector<std::string> args)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string program = std::string(VX_BIN_DIR) + "/" + name;
        args.insert(args.begin(), program);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~CChildProgram()
    {
        CloseInput();
        ::close(m_stdout);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    CChildProgram(const CChildProgram &) = delete;
    CChildProgram &operator=(const CChildProgram &) = delete;

    // The next line of output, without its end; "" at the end of output.
    std::string Line()
    {
        std::string line;
        char c = 0;
        while (::read(m_stdout, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Sends a line and reads the program's one-line answer.
    std::string Ask(const std::string &line)
    {
        const std::string text = line + "\n";
        EXPECT_EQ(::write(m_stdin, text.data(), text.size()), ssize_t(text.size()));
        return Line();
    }
    void CloseInput()
    {
        if (m_stdin >= 0)
            ::close(m_stdin);
        m_stdin = -1;
    }
    // Everything the program writes until it ends; status is its exit status.
    std::string Rest(int &status)
    {
        std::string all;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_stdout, buffer, sizeof buffer)) > 0;)
            all.append(buffer, size_t(n));
        status = Reap();
        return all;
    }
    // The exit status, or -1 when the program still runs after the time-out.
    int Wait(std::chrono::milliseconds timeout)
    {
        const int pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(timeout.count()));
            ::close(pidfd);
            if (ready <= 0)
                return -1;
        }
        return Reap();
    }

private:
    int Reap()
    {
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
        m_pid = -1;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

#endif
