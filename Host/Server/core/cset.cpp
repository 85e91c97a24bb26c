/*
 * Keeps the numbers as a singly linked list of inclusive ranges in ascending order, with at least
 * one missing number between neighbours. Add and Remove extend, merge, shrink or split nodes to
 * hold that form. Every search relies on it by stopping at the first range whose high end reaches
 * the number. Nothing here locks.
 */
#include "core/cset.h"

CSet::CSet(uint32_t low, uint32_t high) : m_head(new Node{nullptr, low, high}) {}

CSet::~CSet()
{
    // Unlink iteratively: a long chain must not recurse through destructors.
    while (m_head)
        m_head = std::move(m_head->next);
}

uint32_t CSet::TakeLowest()
{
    // The answer 0 is unambiguous only while 0 itself is not a member.
    if (!m_head)
        return 0;
    uint32_t v = m_head->low;
    Remove(v);
    return v;
}

void CSet::Remove(uint32_t v)
{
    // link addresses the pointer that owns the current node, so the head and later nodes are
    // unlinked alike.
    std::unique_ptr<Node> *link = &m_head;
    while (*link && (*link)->high < v)
        link = &(*link)->next;
    Node *n = link->get();
    if (!n || v < n->low)
        return;
    if (v == n->low) {
        if (n->low == n->high)
            *link = std::move(n->next);
        else
            n->low = v + 1;
    } else if (v == n->high) {
        n->high = v - 1;
    } else {
        // A number inside a range splits it: removing 5 from 3-9 leaves 3-4 and a new node 6-9.
        auto tail = std::make_unique<Node>(Node{std::move(n->next), v + 1, n->high});
        n->high = v - 1;
        n->next = std::move(tail);
    }
}

void CSet::Add(uint32_t v)
{
    std::unique_ptr<Node> *link = &m_head;
    Node *prev = nullptr;
    while (*link && (*link)->high < v) {
        prev = link->get();
        link = &(*link)->next;
    }
    Node *next = link->get();
    if (prev && prev->high + 1 == v) {
        prev->high = v;
        // The number may close the gap: adding 5 between 1-4 and 6-9 leaves the single range 1-9.
        if (next && next->low == v + 1) {
            prev->high = next->high;
            prev->next = std::move(next->next);
        }
        return;
    }
    if (next && uint64_t(next->low) <= uint64_t(v) + 1) {
        if (next->low == v + 1)
            next->low = v;
        return;
    }
    *link = std::make_unique<Node>(Node{std::move(*link), v, v});
}

bool CSet::Contains(uint32_t v) const
{
    for (const Node *n = m_head.get(); n; n = n->next.get())
        if (v <= n->high)
            return v >= n->low;
    return false;
}
