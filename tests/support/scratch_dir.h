// Scratch folders of tests and benchmarks. Each is fresh, lies below
// $VARNEX_TEST_SCRATCH (ctest points it into the build folder) or else the
// temporary folder, and goes with everything in it when its owner does, so
// no run leaves folders behind.
#ifndef VX_TEST_SCRATCH_DIR_H
#define VX_TEST_SCRATCH_DIR_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

class ScratchDir {
public:
    // The folder is named prefix-XXXXXX (mkdtemp's letters).
    explicit ScratchDir(std::string_view prefix = "cfg")
    {
        const char *base = std::getenv("VARNEX_TEST_SCRATCH");
        const std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(root);
        std::string pattern = (root / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        m_folder = pattern;
        m_path = m_folder;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
        if (!ec)
            return;
        // A test may have taken its own rights away to provoke a failure.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_directory(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
        std::filesystem::remove_all(m_path, ec);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &Folder() const { return m_folder; }
    const std::filesystem::path &Dir() const { return m_path; }
    std::string Path(const std::string &name) const { return (m_path / name).string(); }

private:
    std::string m_folder;
    std::filesystem::path m_path;
};

// A scratch folder that lasts until the process exits, for what a whole test
// suite or benchmark points process-wide settings at once.
inline const ScratchDir &ProcessScratchDir(std::string_view prefix)
{
    static std::mutex lock;
    static std::list<ScratchDir> folders;
    std::lock_guard hold(lock);
    return folders.emplace_back(prefix);
}

inline std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

#endif
