// Converts between a storage tree and the bytes of a compound file, with
// libgsf doing the compound-file format.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/hresult.h"
#include "storage_tree.h"

namespace vx::storage {

// True when the bytes begin with the compound-file signature.
bool HasCompoundSignature(std::span<const uint8_t> bytes);

// S_OK and the root storage; STG_E_FILEALREADYEXISTS for bytes that are not a
// compound file; STG_E_INVALIDHEADER for a compound file that cannot be read
// (bad structure, duplicate or invalid names, streams that add up to more
// than the file holds, nesting too deep).
HRESULT DecodeCompoundFile(std::span<const uint8_t> bytes, NodePtr *root);

// S_OK and the file's bytes, or STG_E_WRITEFAULT / STG_E_INSUFFICIENTMEMORY.
HRESULT EncodeCompoundFile(const Node &root, std::vector<uint8_t> *bytes);

}  // namespace vx::storage
