/*
 * Turns a list of used members into one read command per device and kind (words or bits).
 * PlanReadGroups filters and sorts a copy, cuts it into runs, and passes each run to Finish, which
 * derives mask, command, reply length and positions. Finish depends on that sort order.
 */
#include "poll/read_plan.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "members.h"

namespace varnx {

namespace {

enum Kind { kNone, kWords, kBits };

Kind KindOf(uint32_t code) {
    switch (code) {
    case kCodeAI:
    case kCodeAO: return kWords;
    case kCodeDO:
    case kCodeDI:
    case kCodeMDO:
    case kCodeMDI: return kBits;
    default: return kNone;
    }
}

uint32_t Device(uint32_t id) { return id >> 24; }
uint32_t Channel(uint32_t id) { return (id >> 8) & 0xFF; }

// Needs at least one member, all of one device and kind, sorted by id.
void Finish(ReadPlan &plan, Kind kind) {
    const unsigned device = Device(plan.members.front().id);
    // Word members sharing an id are one channel of the reply.
    std::vector<uint32_t> ids;
    for (const PlanMember &m : plan.members) {
        plan.mask = static_cast<uint16_t>(plan.mask | (1u << (Channel(m.id) & 31)));
        // Equal ids are neighbours after the sort, so comparing with the last one kept drops
        // duplicates.
        if (ids.empty() || ids.back() != m.id)
            ids.push_back(m.id);
    }
    const auto count = static_cast<uint32_t>(ids.size());
    for (PlanMember &m : plan.members) {
        if (m.id & 0xFF) {
            const auto i = static_cast<uint32_t>(std::find(ids.begin(), ids.end(), m.id) - ids.begin());
            // The highest channel comes first, four characters each: channels 0, 2 and 5 get
            // positions 8, 4 and 0, with mask 0x0025.
            m.position = (count - 1 - i) * 4;
        } else {
            m.position = Channel(m.id);
        }
    }
    char text[16];
    if (kind == kWords) {
        std::snprintf(text, sizeof text, ">%2.2X!G%4.4X", device, unsigned(plan.mask));
        plan.expectedLength = 4 * count + 4;
    } else {
        std::snprintf(text, sizeof text, ">%2.2X!K", device);
        plan.expectedLength = 8;
    }
    plan.command = text;
}

} // namespace

std::vector<ReadPlan> PlanReadGroups(std::span<const PlanMember> used) {
    std::vector<PlanMember> members;
    for (const PlanMember &m : used)
        if (KindOf(m.code) != kNone)
            members.push_back(m);
    // One device's members of one kind together, channels ascending.
    const auto key = [](const PlanMember &m) { return std::tuple(Device(m.id), KindOf(m.code), m.id, m.code); };
    // Kind ranks before id, otherwise word and bit members could interleave and split a group.
    std::sort(members.begin(), members.end(), [&](const auto &a, const auto &b) { return key(a) < key(b); });
    std::vector<ReadPlan> plans;
    for (size_t i = 0; i < members.size(); ++i) {
        const bool same = i > 0 && Device(members[i].id) == Device(members[i - 1].id) &&
                          KindOf(members[i].code) == KindOf(members[i - 1].code);
        if (!same) {
            // Member i already belongs to the next group, so the kind comes from i - 1.
            if (!plans.empty())
                Finish(plans.back(), KindOf(members[i - 1].code));
            plans.push_back(ReadPlan{{}, 0, 0, {}});
        }
        plans.back().members.push_back(members[i]);
    }
    // No later member closes the last group.
    if (!plans.empty())
        Finish(plans.back(), KindOf(members.back().code));
    return plans;
}

} // namespace varnx
