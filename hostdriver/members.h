// The member table of the class and the parser of member names.
#ifndef VX_HOSTDRIVER_MEMBERS_H
#define VX_HOSTDRIVER_MEMBERS_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace varnx {

struct MemberType {
    const char *listText; // empty: not listed
    const char *prefix;
    uint32_t typeWord;    // member flags << 16 | value kind
    uint32_t wordFlag;
    uint32_t code;
};

constexpr uint32_t kInvalidMember = 0xFFFF;

enum MemberCode : uint32_t {
    kCodeAI = 1, kCodeAO = 2, kCodeDO = 3, kCodeDI = 4, kCodeMDO = 6, kCodeMDI = 7,
    kCodeUpdate = 20, kCodeCommFail = 21, kCodePoll = 22, kCodePollRate = 23,
};

std::span<const MemberType> MemberTable();

struct ParsedMember {
    uint32_t typeWord;
    uint32_t id;
    uint32_t code;
};

// The member a name stands for; nothing for an invalid name.
std::optional<ParsedMember> ParseMemberName(const char *name);

} // namespace varnx

#endif
