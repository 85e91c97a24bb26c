#include "compound_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <vector>

#include "gsf_codec.h"
#include "platform/storage_test.h"
#include "storage_modes.h"

namespace {

std::atomic<int> g_failNextSave{0};

}  // namespace

void VxStorageTestFailNextSave(int errnoValue) { g_failNextSave.store(errnoValue); }

namespace vx::storage {

namespace {

// A file can be replaced between our open and our lock (another holder's
// save renames a new file over it); we then lock the file that the path
// names now. A few tries are plenty: each needs a save in between.
constexpr int kLockAttempts = 8;

std::string DirectoryOf(const std::string &path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string &path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HRESULT FromOpenErrno(int err, const std::string &path)
{
    switch (err) {
    case ENOENT:
        return IsDirectory(DirectoryOf(path)) ? STG_E_FILENOTFOUND : STG_E_PATHNOTFOUND;
    case ENOTDIR:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
        return STG_E_ACCESSDENIED;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENAMETOOLONG:
        return STG_E_INVALIDNAME;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case ENOSPC:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    default:
        return STG_E_UNKNOWN;
    }
}

HRESULT FromWriteErrno(int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    case ENOENT:
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    default:
        return STG_E_WRITEFAULT;
    }
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the exclusive lock and makes sure it is the file the path names.
HRESULT LockNamedFile(int fd, const std::string &path, bool *replaced)
{
    *replaced = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : STG_E_LOCKVIOLATION;
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0)
        return STG_E_READFAULT;
    if (::stat(path.c_str(), &named) != 0 || !SameFile(held, named))
        *replaced = true;
    return S_OK;
}

// Opens and locks an existing regular file.
HRESULT OpenExisting(const std::string &path, bool forWriting, UniqueFd *out)
{
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        // O_NONBLOCK so that a FIFO given as the path cannot hang the open.
        UniqueFd fd(::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!fd)
            return FromOpenErrno(errno, path);
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0)
            return STG_E_READFAULT;
        if (!S_ISREG(st.st_mode))
            return STG_E_ACCESSDENIED;
        // A file without any write permission is read-only for us even when
        // the process could override that (root).
        if (forWriting && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            return STG_E_ACCESSDENIED;
        // Saving puts a temporary file beside this one: without a writable
        // folder every save would fail, so say so now.
        if (forWriting && ::faccessat(AT_FDCWD, DirectoryOf(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            return STG_E_ACCESSDENIED;
        bool replaced = false;
        if (HRESULT hr = LockNamedFile(fd.Get(), path, &replaced); FAILED(hr))
            return hr;
        if (!replaced) {
            *out = std::move(fd);
            return S_OK;
        }
    }
    return STG_E_SHAREVIOLATION;
}

HRESULT ReadWhole(int fd, std::vector<uint8_t> *bytes)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return STG_E_READFAULT;
    try {
        bytes->clear();
        bytes->reserve(static_cast<size_t>(st.st_size));
        uint8_t chunk[65536];
        off_t offset = 0;
        for (;;) {
            ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return STG_E_READFAULT;
            }
            if (n == 0)
                return S_OK;
            bytes->insert(bytes->end(), chunk, chunk + n);
            offset += n;
        }
    } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
    }
}

int WriteAll(int fd, const std::vector<uint8_t> &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<size_t>(n);
    }
    return 0;
}

std::string ResolvedPath(const std::string &path)
{
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer))
        return buffer;
    return path;
}

NodePtr EmptyRoot() { return std::make_shared<Node>(Node::Kind::Storage, u"Root Entry"); }

// Removes a temporary file unless the rename took it.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    TempFileGuard(const TempFileGuard &) = delete;
    TempFileGuard &operator=(const TempFileGuard &) = delete;
    ~TempFileGuard()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    void Keep() { path_.clear(); }

private:
    std::string path_;
};

}  // namespace

CompoundFile::CompoundFile(Token, UniqueFd fd, std::string path, DWORD mode)
    : fd_(std::move(fd)), path_(std::move(path)), mode_(mode), root_(EmptyRoot())
{
}

CompoundFile::~CompoundFile() { Close(); }

bool CompoundFile::writable() const { return ModeWrites(mode_); }

HRESULT CompoundFile::Open(const std::string &path, DWORD mode, std::shared_ptr<CompoundFile> *out)
{
    UniqueFd fd;
    if (HRESULT hr = OpenExisting(path, ModeWrites(mode), &fd); FAILED(hr))
        return hr;
    std::vector<uint8_t> bytes;
    if (HRESULT hr = ReadWhole(fd.Get(), &bytes); FAILED(hr))
        return hr;
    NodePtr root;
    if (HRESULT hr = DecodeCompoundFile(bytes, &root); FAILED(hr))
        return hr;
    auto file = std::make_shared<CompoundFile>(Token{}, std::move(fd), ResolvedPath(path), mode);
    file->root_ = std::move(root);
    *out = std::move(file);
    return S_OK;
}

HRESULT CompoundFile::Create(const std::string &path, DWORD mode, std::shared_ptr<CompoundFile> *out)
{
    const bool replace = (mode & STGM_CREATE) != 0;
    HRESULT last = STG_E_SHAREVIOLATION;
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        bool created = static_cast<bool>(fd);
        if (!created) {
            if (errno != EEXIST)
                return FromOpenErrno(errno, path);
            if (!replace)
                return STG_E_FILEALREADYEXISTS;
            HRESULT hr = OpenExisting(path, true, &fd);
            if (hr == STG_E_FILENOTFOUND) {
                last = hr;
                continue;  // removed since our try to create it
            }
            if (FAILED(hr))
                return hr;
        } else if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            // Someone opened the new empty file before we could lock it.
            return STG_E_SHAREVIOLATION;
        }

        bool holdsOld = false;
        if (!created) {
            uint8_t head[8];
            ssize_t n = ::pread(fd.Get(), head, sizeof head, 0);
            if (n < 0)
                return STG_E_READFAULT;
            // Only a compound file may be replaced; an empty file holds
            // nothing to lose.
            if (n > 0 && !HasCompoundSignature(std::span<const uint8_t>(head, static_cast<size_t>(n))))
                return STG_E_FILEALREADYEXISTS;
            holdsOld = n > 0;
        }

        auto file = std::make_shared<CompoundFile>(Token{}, std::move(fd), ResolvedPath(path), mode);
        file->changed_ = true;
        if (holdsOld) {
            // The old file stays until the first save replaces it.
            file->diskHoldsOldFile_ = true;
        } else if (HRESULT hr = file->Save(); FAILED(hr)) {
            // Give back the name we took: no half-made file stays behind.
            if (created) {
                struct stat held {}, named {};
                if (::fstat(file->fd_.Get(), &held) == 0 && ::stat(file->path_.c_str(), &named) == 0 &&
                    SameFile(held, named))
                    ::unlink(file->path_.c_str());
            }
            file->changed_ = false;
            return hr;
        }
        *out = std::move(file);
        return S_OK;
    }
    return last;
}

HRESULT CompoundFile::Save()
{
    // Runs from Release and the destructor too: nothing may escape.
    try {
        return SaveNow();
    } catch (const std::bad_alloc &) {
        return STG_E_INSUFFICIENTMEMORY;
    } catch (...) {
        return STG_E_WRITEFAULT;
    }
}

HRESULT CompoundFile::SaveNow()
{
    std::vector<uint8_t> bytes;
    if (HRESULT hr = EncodeCompoundFile(*root_, &bytes); FAILED(hr))
        return hr;

    const std::string dir = DirectoryOf(path_);
    std::string tempPath = dir + "/." + BaseNameOf(path_) + ".XXXXXX";
    UniqueFd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!temp)
        return FromWriteErrno(errno);
    TempFileGuard guard(tempPath);

    // The new file is locked before it takes the name, so the lock never
    // lapses while it replaces the old one.
    if (::flock(temp.Get(), LOCK_EX | LOCK_NB) != 0)
        return STG_E_LOCKVIOLATION;
    // The new file keeps the old one's permissions and, where we may, its
    // owner; failing that it is still a correct file, so the save goes on.
    struct stat old {};
    if (::fstat(fd_.Get(), &old) == 0) {
        bool kept = ::fchmod(temp.Get(), old.st_mode & 07777) == 0;
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            kept = ::fchown(temp.Get(), old.st_uid, old.st_gid) == 0 && kept;
        static_cast<void>(kept);
    }

    if (int injected = g_failNextSave.exchange(0); injected != 0)
        return FromWriteErrno(injected);
    if (int err = WriteAll(temp.Get(), bytes); err != 0)
        return FromWriteErrno(err);
    if (::fsync(temp.Get()) != 0)
        return FromWriteErrno(errno);
    if (::rename(tempPath.c_str(), path_.c_str()) != 0)
        return FromWriteErrno(errno);
    guard.Keep();

    // Best effort: make the rename itself durable.
    if (UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dirFd) {
        bool synced = ::fsync(dirFd.Get()) == 0;
        static_cast<void>(synced);
    }

    fd_ = std::move(temp);  // drops the lock on the replaced file
    changed_ = false;
    diskHoldsOldFile_ = false;
    return S_OK;
}

HRESULT CompoundFile::Commit()
{
    if (closed_)
        return STG_E_REVERTED;
    if (!writable() || !changed_)
        return S_OK;
    return Save();
}

HRESULT CompoundFile::Revert()
{
    if (closed_)
        return STG_E_REVERTED;
    if ((mode_ & STGM_TRANSACTED) == 0 || !changed_)
        return S_OK;
    NodePtr saved;
    if (diskHoldsOldFile_) {
        saved = EmptyRoot();
    } else {
        std::vector<uint8_t> bytes;
        if (HRESULT hr = ReadWhole(fd_.Get(), &bytes); FAILED(hr))
            return hr;
        if (HRESULT hr = DecodeCompoundFile(bytes, &saved); FAILED(hr))
            return hr;
    }
    DetachTree(*root_);
    root_ = std::move(saved);
    changed_ = false;
    return S_OK;
}

HRESULT CompoundFile::Close()
{
    if (closed_)
        return S_OK;
    HRESULT hr = S_OK;
    if (writable() && (mode_ & STGM_TRANSACTED) == 0 && changed_)
        hr = Save();
    closed_ = true;
    DetachTree(*root_);
    root_.reset();  // every object checks closed() before it looks at the tree
    fd_.Reset();
    return hr;
}

}  // namespace vx::storage
