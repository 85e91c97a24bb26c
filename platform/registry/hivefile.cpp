// Hive files. Writers replace the file by rename under an exclusive flock on
// a lock file beside it and then bump a generation counter kept in that lock
// file. Readers take the lock shared and re-read the hive whenever the
// generation or the file's identity (inode, size, mtime) differs from what
// they read last, so other processes' writes are seen at once and a file
// edited by hand is picked up too.
#include "hivefile.h"

#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::reg {

namespace {

// Far beyond any real hive; bounds what a damaged or foreign file can cost.
constexpr off_t kMaxHiveFileSize = 16 * 1024 * 1024;

const char *RootName(Hive hive)
{
    switch (hive) {
    case Hive::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case Hive::CurrentUser: return "HKEY_CURRENT_USER";
    case Hive::LocalMachine: return "HKEY_LOCAL_MACHINE";
    }
    return "";
}

const char *FileName(Hive hive)
{
    switch (hive) {
    case Hive::ClassesRoot: return "classes.reg";
    case Hive::CurrentUser: return "user.reg";
    case Hive::LocalMachine: return "system.reg";
    }
    return "";
}

class CFd {
public:
    explicit CFd(int fd = -1) noexcept : m_fd(fd) {}
    ~CFd() { Close(); }
    CFd(const CFd &) = delete;
    CFd &operator=(const CFd &) = delete;
    [[nodiscard]] int Get() const noexcept { return m_fd; }
    [[nodiscard]] bool Valid() const noexcept { return m_fd >= 0; }
    int Close() noexcept
    {
        int rc = 0;
        if (m_fd >= 0)
            rc = ::close(m_fd);
        m_fd = -1;
        return rc;
    }

private:
    int m_fd;
};

bool LockFile(int fd, int how)
{
    while (::flock(fd, how) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

uint64_t ReadGeneration(int lockFd)
{
    uint64_t gen = 0;
    if (lockFd >= 0 && ::pread(lockFd, &gen, sizeof gen, 0) != static_cast<ssize_t>(sizeof gen))
        gen = 0;
    return gen;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Temporaries of writes that never finished (a killed process): ours have
// the form ".NAME.XXXXXX". Only called under the exclusive lock, when no
// other write of this hive can be under way.
void RemoveStaleTemporaries(const std::string &dir, std::string_view fileName)
{
    const std::string prefix = "." + std::string(fileName) + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink(it->path().c_str());
    }
}

} // namespace

std::string RegistryDir()
{
    if (const char *dir = std::getenv("VARNEX_REGISTRY_DIR"); dir && *dir)
        return dir;
    // XDG says a relative value is to be ignored.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/varnex";
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config/varnex";
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir)
        return std::string(pw->pw_dir) + "/.config/varnex";
    return {};
}

bool CHiveFile::Stamp::operator==(const Stamp &o) const
{
    if (exists != o.exists || generation != o.generation)
        return false;
    return !exists || (dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                       mtime.tv_nsec == o.mtime.tv_nsec);
}

CHiveFile::CHiveFile(Hive hive) : m_hive(hive), m_root(std::make_unique<RegKey>(RootName(hive))) {}

LONG CHiveFile::LoadIfChanged(const std::string &path, int lockFd)
{
    Stamp stamp;
    stamp.generation = ReadGeneration(lockFd);

    CFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) {
        if (errno != ENOENT && errno != ENOTDIR) {
            m_loaded = false;
            return ERROR_ACCESS_DENIED;
        }
        if (!(m_loaded && m_path == path && m_stamp == stamp)) {
            m_root = std::make_unique<RegKey>(RootName(m_hive));
            m_whole = true;
            m_path = path;
            m_stamp = stamp;
            m_loaded = true;
        }
        return ERROR_SUCCESS;
    }

    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxHiveFileSize) {
        m_loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    if (m_loaded && m_path == path && m_stamp == stamp)
        return ERROR_SUCCESS;

    // Read at most one byte past the limit, so a file that grows meanwhile
    // is still bounded.
    std::string text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > static_cast<size_t>(kMaxHiveFileSize))
                break;
            text.resize(std::min(text.size() * 2 + 4096, static_cast<size_t>(kMaxHiveFileSize) + 1));
        }
        const ssize_t n = ::read(fd.Get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_loaded = false;
            return ERROR_ACCESS_DENIED;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    if (got > static_cast<size_t>(kMaxHiveFileSize)) {
        m_loaded = false;
        return ERROR_ACCESS_DENIED;
    }
    text.resize(got);

    size_t lost = 0;
    m_root = ParseHive(text, RootName(m_hive), &lost);
    m_whole = lost == 0;
    m_path = path;
    m_stamp = stamp;
    m_loaded = true;
    return ERROR_SUCCESS;
}

LONG CHiveFile::Refresh()
{
    const std::string dir = RegistryDir();
    if (dir.empty())
        return ERROR_ACCESS_DENIED;
    const std::string path = dir + '/' + FileName(m_hive);
    // No lock file yet means nobody has written through us: read unlocked.
    CFd lock(::open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC));
    if (lock.Valid() && !LockFile(lock.Get(), LOCK_SH))
        return ERROR_ACCESS_DENIED;
    return LoadIfChanged(path, lock.Get());
}

LONG CHiveFile::Update(const Change &change)
{
    const std::string dir = RegistryDir();
    if (dir.empty())
        return ERROR_ACCESS_DENIED;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        return ERROR_ACCESS_DENIED;
    const std::string path = dir + '/' + FileName(m_hive);
    CFd lock(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.Valid() || !LockFile(lock.Get(), LOCK_EX))
        return ERROR_ACCESS_DENIED;
    if (LONG rc = LoadIfChanged(path, lock.Get()); rc != ERROR_SUCCESS)
        return rc;

    // Until the file holds the new tree, the cached one is not to be trusted.
    m_loaded = false;
    bool changed = false;
    const LONG rc = change(*m_root, changed);
    if (rc != ERROR_SUCCESS || !changed) {
        m_loaded = true;
        return rc;
    }
    if (!m_whole) {
        // Rewriting would drop the lines the reader could not take; the tree
        // (changed above) is read again next time.
        std::fprintf(stderr, "registry: %s has lines that cannot be read; it is left unchanged\n", path.c_str());
        return ERROR_REGISTRY_CORRUPT;
    }
    RemoveStaleTemporaries(dir, FileName(m_hive));
    return Write(dir, path, lock.Get());
}

LONG CHiveFile::Write(const std::string &dir, const std::string &path, int lockFd)
{
    const std::string text = SerializeHive(*m_root);

    std::string tmpl = dir + "/." + FileName(m_hive) + ".XXXXXX";
    CFd tmp(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!tmp.Valid())
        return ERROR_ACCESS_DENIED;
    struct TmpRemover {
        const std::string &name;
        bool armed = true;
        ~TmpRemover()
        {
            if (armed)
                ::unlink(name.c_str());
        }
    } remover{tmpl};

    struct stat old {};
    const mode_t mode = (::stat(path.c_str(), &old) == 0) ? (old.st_mode & 07777) : 0644;
    struct stat st {};
    if (!WriteAll(tmp.Get(), text) || ::fchmod(tmp.Get(), mode) != 0 || ::fsync(tmp.Get()) != 0 ||
        ::fstat(tmp.Get(), &st) != 0 || tmp.Close() != 0)
        return ERROR_ACCESS_DENIED;
    if (::rename(tmpl.c_str(), path.c_str()) != 0)
        return ERROR_ACCESS_DENIED;
    remover.armed = false;

    Stamp stamp;
    stamp.generation = ReadGeneration(lockFd) + 1;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    // The file is already in place; a failed counter write only costs other
    // processes the inode check instead of the counter.
    if (::pwrite(lockFd, &stamp.generation, sizeof stamp.generation, 0) != static_cast<ssize_t>(sizeof stamp.generation))
        stamp.generation = ReadGeneration(lockFd);
    m_path = path;
    m_stamp = stamp;
    m_loaded = true;
    return ERROR_SUCCESS;
}

} // namespace vx::reg
