// A fresh temporary folder per test, removed afterwards.
#ifndef VX_TEST_SCRATCH_DIR_H
#define VX_TEST_SCRATCH_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// Owns the folder from construction to destruction. Copying is disabled because two owners would
// each remove it.
class ScratchDir {
public:
    ScratchDir()
    {
        // An unset or empty variable falls back to the system's temporary folder.
        const char *base = std::getenv("VARNEX_TEST_SCRATCH");
        std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the
        // real name.
        std::string pattern = (root / "cfg-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~ScratchDir()
    {
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string Path(const std::string &name) const { return (m_path / name).string(); }
    const std::filesystem::path &Dir() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Reads in binary mode, so bytes come back unchanged; a file that cannot be opened gives an empty
// string.
inline std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#endif
