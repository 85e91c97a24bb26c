// IStream over one stream element of an open compound file.
#pragma once

#include <atomic>
#include <memory>

#include "compound_file.h"
#include "platform/storage.h"

namespace vx::storage {

// Position and access mode belong to the object, while the bytes live in the shared node, so two
// streams on one element see each other's writes.
class StreamImpl final : public IStream {
public:
    StreamImpl(std::shared_ptr<CompoundFile> file, NodePtr node, DWORD mode);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) override;
    HRESULT Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
    HRESULT Seek(LONGLONG move, DWORD origin, ULONGLONG *newPosition) override;
    HRESULT SetSize(ULONGLONG newSize) override;
    HRESULT Stat(STATSTG *out, DWORD statFlag) override;

private:
    HRESULT CheckAlive() const;

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<CompoundFile> file_;
    NodePtr node_;
    DWORD mode_;
    // May lie past the end of the data: Read then gives nothing, and Write fills the gap with
    // zeros.
    ULONGLONG position_ = 0;
};

}  // namespace vx::storage
