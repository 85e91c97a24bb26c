// One open compound file: the exclusive lock on it, its tree in memory, and
// the save that replaces the file through a temporary file and a rename.
#pragma once

#include <memory>
#include <string>

#include "platform/hresult.h"
#include "platform/unique_fd.h"
#include "storage_tree.h"

namespace vx::storage {

class CompoundFile {
    struct Token {
        explicit Token() = default;
    };

public:
    // An existing compound file, locked; mode as checked by CheckMode.
    static HRESULT Open(const std::string &path, DWORD mode, std::shared_ptr<CompoundFile> *out);
    // A new file (or, with STGM_CREATE, the replacement of a compound file).
    static HRESULT Create(const std::string &path, DWORD mode, std::shared_ptr<CompoundFile> *out);

    CompoundFile(Token, UniqueFd fd, std::string path, DWORD mode);
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;
    ~CompoundFile();

    bool closed() const { return closed_; }
    bool writable() const;
    const NodePtr &root() const { return root_; }
    // Called by every change to the tree.
    void MarkChanged() { changed_ = true; }

    HRESULT Commit();
    HRESULT Revert();
    // Saves what a direct writer changed, then releases the file. Final.
    HRESULT Close();

private:
    HRESULT Save();
    HRESULT SaveNow();

    UniqueFd fd_;
    std::string path_;  // resolved, so that the rename replaces the real file
    DWORD mode_;
    NodePtr root_;
    bool changed_ = false;
    // STGM_CREATE over an existing compound file: its old content stays on
    // disk until the first save, so it is not what a revert goes back to.
    bool diskHoldsOldFile_ = false;
    bool closed_ = false;
};

}  // namespace vx::storage
