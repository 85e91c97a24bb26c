// A set of 32-bit numbers held as sorted, non-touching ranges; the handle
// pools of the object manager are two of these.
#ifndef VX_CORE_CSET_H
#define VX_CORE_CSET_H

#include <cstdint>
#include <memory>

class CSet {
public:
    CSet() = default;
    CSet(uint32_t low, uint32_t high);
    ~CSet();
    CSet(const CSet &) = delete;
    CSet &operator=(const CSet &) = delete;

    // The lowest number, taken out of the set; 0 when the set is empty.
    uint32_t TakeLowest();
    void Add(uint32_t v);
    void Remove(uint32_t v);
    bool Contains(uint32_t v) const;
    bool Empty() const { return !m_head; }
    void Swap(CSet &other) noexcept { m_head.swap(other.m_head); }

private:
    struct Node {
        std::unique_ptr<Node> next;
        uint32_t low;
        uint32_t high;
    };
    std::unique_ptr<Node> m_head;
};

#endif
