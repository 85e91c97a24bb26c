// vxsuphost: plays the supervisory host for the plug-in from a scenario and
// prints a journal line per service call.
//
// Scenario lines (# starts a comment):
//   edition N            host edition (default 7)
//   ports NAME...        the host's ports (default: the COMn names of the
//                        registry's Ports mapping, which the ports open)
//   profile FILE         profile strings file
//   alias-answer N       what alias registration answers (default 1)
//   block TAG            a new block; the lines below apply to it
//   number INDEX VALUE   a number parameter
//   text INDEX TEXT...   a text parameter (the rest of the line)
//   member NAME          a member the host's other objects use
//   deliver NAME VALUE   a value the host sends to the member (queued, and
//                        delivered after set-up, outside any service call)
//   value NAME VALUE     the value the host holds for an output member
//   cycles N [SECONDS]   run on real time (timers, port events) until N poll
//                        cycles have ended, at most SECONDS (default 30)
// The run: load the class, set up and initialise every block, tell it its
// members, deliver the queued events, run the cycles, free the blocks and
// the class, free the kept aliases, and report the heap balance.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sup_host.h"

using namespace vxsup;

namespace {

struct Delivery {
    std::string member;
    double value;
};

struct ScenarioBlock {
    SupBlock *block;
    std::vector<std::string> members;
    std::vector<Delivery> deliveries;
    std::vector<Delivery> values;
};

int Usage()
{
    std::fprintf(stderr, "usage: vxsuphost SCENARIO [--plugin PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    std::string plugin;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "--plugin" && i + 1 < argc)
            plugin = argv[++i];
        else
            return Usage();
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "vxsuphost: cannot read %s\n", argv[1]);
        return 2;
    }

    CSupHost host;
    host.echo = true;
    host.realTime = true;
    host.portsFromRegistry = true;
    size_t cycles = 0;
    double limitSeconds = 30;
    std::vector<ScenarioBlock> blocks;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        auto fail = [&] {
            std::fprintf(stderr, "vxsuphost: %s:%d: cannot read \"%s\"\n", argv[1], lineNo, line.c_str());
            return 2;
        };
        if (word == "edition") {
            if (!(words >> host.edition))
                return fail();
        } else if (word == "ports") {
            host.ports.clear();
            host.portsFromRegistry = false;
            for (std::string p; words >> p;)
                host.ports.push_back(p);
        } else if (word == "profile") {
            if (!(words >> host.profileFile))
                return fail();
        } else if (word == "alias-answer") {
            int32_t answer = 1;
            if (!(words >> answer))
                return fail();
            host.aliasAnswer = [answer](const varnx::AliasRecord &) { return answer; };
        } else if (word == "cycles") {
            if (!(words >> cycles))
                return fail();
            words >> limitSeconds;
        } else if (word == "block") {
            std::string tag;
            if (!(words >> tag))
                return fail();
            blocks.push_back({&host.AddBlock(tag), {}, {}, {}});
        } else if (blocks.empty()) {
            return fail();
        } else if (word == "number") {
            int32_t index = 0;
            double value = 0;
            if (!(words >> index >> value))
                return fail();
            host.SetNumber(*blocks.back().block, index, value);
        } else if (word == "text") {
            int32_t index = 0;
            if (!(words >> index))
                return fail();
            std::string rest;
            std::getline(words >> std::ws, rest);
            host.SetText(*blocks.back().block, index, rest);
        } else if (word == "member") {
            std::string name;
            if (!(words >> name))
                return fail();
            blocks.back().members.push_back(name);
        } else if (word == "value") {
            std::string name;
            double value = 0;
            if (!(words >> name >> value))
                return fail();
            blocks.back().values.push_back({name, value});
        } else if (word == "deliver") {
            Delivery d;
            if (!(words >> d.member >> d.value))
                return fail();
            blocks.back().deliveries.push_back(d);
        } else {
            return fail();
        }
    }

    if (!host.Load(plugin)) {
        std::fprintf(stderr, "vxsuphost: %s\n", host.Error().c_str());
        return 1;
    }
    const VarnxExports &x = host.Plugin();
    int32_t flag = -1;
    void *info = nullptr;
    const uint32_t magic = x.GetOstrelClassInfo(&flag, &info);
    std::printf("GetOstrelClassInfo 0x%08X flag %d\n", magic, flag);
    std::printf("LoadClass %d\n", x.LoadClass(nullptr));
    for (auto &b : blocks) {
        std::printf("Deserialize %s %d\n", b.block->tag.c_str(), x.Deserialize(b.block, nullptr));
        std::printf("Initialize %s %d\n", b.block->tag.c_str(), x.Initialize(b.block));
        for (const auto &m : b.members)
            std::printf("member %s %s\n", m.c_str(), host.UseMember(*b.block, m) ? "used" : "invalid");
        for (const auto &v : b.values) {
            uint32_t out[2] = {};
            const uint32_t type = x.ValidateMember(b.block, v.member.c_str(), out);
            if (type != 0xFFFF)
                b.block->values[{out[1], out[0]}] = varnx::MemberValue{type & 0xFFFF, 0, v.value};
        }
        for (const auto &d : b.deliveries) {
            uint32_t out[2] = {};
            const uint32_t type = x.ValidateMember(b.block, d.member.c_str(), out);
            if (type == 0xFFFF)
                continue;
            varnx::ValueRecord v{};
            v.memberId = out[0];
            v.memberCode = out[1];
            v.kind = type & 0xFFFF;
            if (v.kind == 2)
                v.value.logical = d.value != 0 ? 1 : 0;
            else
                v.value.number = d.value;
            host.Post([&x, block = b.block, v, name = d.member] {
                std::printf("ReceiveDatagram %s %s %d\n", block->tag.c_str(), name.c_str(),
                            x.ReceiveDatagram(block, &v));
            });
        }
    }
    host.RunEvents();
    if (cycles) {
        host.RunUntil([&] { return host.releases >= cycles; },
                      std::chrono::milliseconds(std::llround(limitSeconds * 1000)));
        std::printf("cycles ended %zu\n", host.releases);
    }
    for (auto &b : blocks)
        std::printf("FreeBlock %s %d\n", b.block->tag.c_str(), x.FreeBlock(b.block));
    std::printf("FreeClass %d\n", x.FreeClass(nullptr));
    std::printf("aliases kept %zu\n", host.aliases.size());
    host.FreeAliases();
    std::printf("heap balance %zu\n", host.HeapBalance());
    return host.HeapBalance() == 0 ? 0 : 1;
}
