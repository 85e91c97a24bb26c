// The in-memory storage tree of one open compound file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "element_name.h"
#include "platform/wintypes.h"

namespace vx::storage {

struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node {
    enum class Kind { Storage, Stream };

    Node(Kind k, std::u16string n) : kind(k), name(std::move(n)) {}

    Kind kind;
    std::u16string name;
    CLSID clsid{};
    FILETIME mtime{};
    FILETIME ctime{};
    std::vector<uint8_t> data;                                     // streams
    std::map<std::u16string, NodePtr, ElementNameLess> children;  // storages
    // Set when the element left the tree (destroyed, replaced, reverted):
    // objects still open on it then answer STG_E_REVERTED.
    bool detached = false;
};

// Marks the node and everything below it as gone.
void DetachTree(Node &node);

FILETIME FileTimeNow();

}  // namespace vx::storage
