// The key of the module map: a module type id and, for dual-point bases, the
// 16 channel-type words of its slots.
#ifndef VX_MIS_MAPKEY_H
#define VX_MIS_MAPKEY_H

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

#include "mis/typeids.h"

class CModule;

class CMisMapKey {
public:
    // Type id 0xFFFF, words 0.
    CMisMapKey() = default;
    // The words are taken from the channel-type list only for a dual-point id.
    CMisMapKey(DWORD typeId, std::string_view channelTypeList);

    DWORD GetTypeId() const { return m_typeId; }
    const std::array<WORD, 16> &GetWords() const { return m_words; }

    // Equal ids and, for a dual-point id, equal words.
    bool operator==(const CMisMapKey &other) const;

    // "%.4X" of the id; a dual-point id adds "_" and "%.2X" of the low byte of
    // words 0, 2, ... 10, each of words 0 to 11 being a dual-point channel type
    // (else MIS_END_OF_DATA is thrown). withExtension appends ".mis".
    std::string GetFileName(bool withExtension) const;

    // Writes the text as the module information file of this key and registers it.
    DWORD SaveMisFile(std::string_view text) const;

    // Enters module in the module map under this key; without one, reads this
    // key's module information file first (0, or the status of Open or Close).
    DWORD LoadModule(std::shared_ptr<const CModule> module = nullptr) const;

private:
    DWORD m_typeId = 0xFFFF;
    std::array<WORD, 16> m_words{};
};

struct CMisMapKeyHash {
    size_t operator()(const CMisMapKey &key) const noexcept { return key.GetTypeId() >> 4; }
};

#endif
