// Runs a stand-in host program with a scenario on its standard input and
// hands back its journal (one line per host call) and its exit code.
#ifndef VX_TEST_PROXY_HOST_RUN_H
#define VX_TEST_PROXY_HOST_RUN_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/scratch_dir.h"

// The caller has to declare this itself under POSIX. RunHost passes it to the child, which so
// inherits VARNEX_REGISTRY_DIR.
extern char **environ;

struct HostRun {
    int exitCode = -1;
    std::vector<std::string> lines;
    std::string errors;

    // Lines containing text.
    std::vector<std::string> With(const std::string &text) const
    {
        std::vector<std::string> found;
        // Keeps journal order, so front() and back() of the result are the first and last matches.
        // The match is a plain substring: "ref=1" also finds "ref=10" unless a space follows it.
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
                     [&](const std::string &l) { return l.find(text) != std::string::npos; });
        return found;
    }
    size_t Count(const std::string &text) const { return With(text).size(); }
    std::string Journal() const
    {
        std::string all;
        for (const auto &l : lines)
            all += l + "\n";
        return all + errors;
    }
};

inline std::string ReadAll(const std::string &path)
{
    // A file that can't be opened reads as an empty string.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// program: "vxdbhost" or "vxglhost"; the registry is the scratch folder's.
inline HostRun RunHost(ScratchDir &dir, const std::string &program, const std::string &script)
{
    const std::string in = dir.Path("script.txt"), out = dir.Path("journal.txt"), err = dir.Path("errors.txt");
    // The temporary stream closes at the end of this statement, so the whole script is written out
    // before the host opens it.
    std::ofstream(in) << script;
    setenv("VARNEX_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string path = std::string(VX_BIN_DIR) + "/" + program;
    char *argv[] = {const_cast<char *>(path.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    // Done before the check of rc so that the throw doesn't leak the actions.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + path);
    int status = 0;
    // The host has ended once this returns, so its output files are complete when read.
    waitpid(pid, &status, 0);
    HostRun run;
    // A host killed by a signal gives 128 plus the signal number, as in a shell: signal 11 becomes
    // 139.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::istringstream journal(ReadAll(out));
    for (std::string line; std::getline(journal, line);)
        run.lines.push_back(line);
    run.errors = ReadAll(err);
    return run;
}

inline std::string LibPath(const std::string &file) { return std::string(VX_LIB_DIR) + "/" + file; }

#endif
