// Which read commands one poll cycle sends: the used input and output
// members grouped by device and command kind, with each member's position
// in the reply. The poll engine copies the plan into its read groups.
#ifndef VX_HOSTDRIVER_READ_PLAN_H
#define VX_HOSTDRIVER_READ_PLAN_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace varnx {

struct PlanMember {
    uint32_t id;   // device << 24 | channel << 8 | word flag
    uint32_t code; // member code
    uint32_t position = 0;
};

struct ReadPlan {
    std::string command;     // without checksum and carriage return
    uint32_t expectedLength; // reply data characters
    uint16_t mask;           // channels read
    std::vector<PlanMember> members;
};

// Groups the members with codes 1, 2 (read with "!G") and 3, 4, 6, 7 (read
// with "!K"), whatever order they come in; other codes are left out. Members
// that share an id share a channel and its reply word.
std::vector<ReadPlan> PlanReadGroups(std::span<const PlanMember> used);

} // namespace varnx

#endif
