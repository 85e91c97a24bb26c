// The read commands of a poll cycle and each member's place in the reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "members.h"
#include "poll/read_plan.h"

using namespace varnx;

namespace {

// Checks how used members become read commands: names are parsed into plan members, grouped by
// PlanReadGroups, and each group is compared in a text form. Members fails the test when a name
// does not parse, but goes on with the rest. Describe writes command, expected length and
// channel@position pairs, so a whole plan compares as plain strings.
std::vector<PlanMember> Members(std::initializer_list<const char *> names) {
    std::vector<PlanMember> out;
    for (const char *name : names) {
        const auto m = ParseMemberName(name);
        EXPECT_TRUE(m) << name;
        if (m)
            out.push_back({m->id, m->code});
    }
    return out;
}

// "command expected mask: channel@position ..." of every group.
std::vector<std::string> Describe(const std::vector<ReadPlan> &plans) {
    std::vector<std::string> out;
    for (const ReadPlan &p : plans) {
        std::string s = p.command + " " + std::to_string(p.expectedLength) + ":";
        for (const PlanMember &m : p.members)
            s += " " + std::to_string((m.id >> 8) & 0xFF) + "@" + std::to_string(m.position);
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(ReadPlan, GroupsByDeviceAndKindWithReplyPositions) {
    // In a G reply the highest channel comes first, four characters each, and positions leave out
    // the four leading ones. Channels 0 and 2 give mask 0005 and length 4 + 2 * 4 = 12, with 2 at
    // 0 and 0 at 4.
    struct Case {
        std::vector<PlanMember> used;
        std::vector<std::string> groups;
    } cases[] = {
        {Members({"AI003.00", "AI003.01"}), {">03!G0003 12: 0@4 1@0"}},
        {Members({"AI003.00", "AI003.02"}), {">03!G0005 12: 0@4 2@0"}},
        {Members({"AI003.02", "AO003.02"}), {">03!G0004 8: 2@0 2@0"}},
        {Members({"DI004.01", "DI005.01"}), {">04!K 8: 1@1", ">05!K 8: 1@1"}},
        {Members({"DI003.01", "AI003.00", "Update"}), {">03!G0001 8: 0@0", ">03!K 8: 1@1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Describe(PlanReadGroups(c.used)), c.groups) << c.groups.front();
}

TEST(ReadPlan, EnumerationOrderDoesNotMatter) {
    auto used = Members({"AI003.00", "AI003.01", "AI003.02", "DI004.01", "DI004.03", "AO003.02", "AI005.00"});
    const auto ascending = Describe(PlanReadGroups(used));
    std::reverse(used.begin(), used.end());
    EXPECT_EQ(Describe(PlanReadGroups(used)), ascending);
    // Rotating the reversed list by three puts DI004.01 first and DI004.03 last, so grouping can't
    // rely on neighbours.
    std::rotate(used.begin(), used.begin() + 3, used.end());
    EXPECT_EQ(Describe(PlanReadGroups(used)), ascending);
}
