/*
 * Translates a server status into a host code, whose upper 16 bits are a class word and whose
 * lower 16 bits keep the status. Two hash tables, filled once, hold the known errors and warnings.
 * A lookup tries errors first, then warnings, and then judges an unlisted status by its bits.
 */
#include "error_tables.h"

#include <initializer_list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

struct Tables {
    std::unordered_map<uint32_t, int32_t> errors;
    std::unordered_map<uint32_t, int32_t> warnings;
};

// Statuses as single values and inclusive ranges.
using Spans = std::initializer_list<std::pair<uint32_t, uint32_t>>;

// Both ends of a span are included, and a status entered twice keeps the later class word. A span
// must end below 0xFFFFFFFF, or the counter would wrap and never pass it.
void Enter(std::unordered_map<uint32_t, int32_t> &table, uint16_t classWord, Spans spans)
{
    for (auto [low, high] : spans)
        for (uint32_t s = low; s <= high; ++s)
            table[s] = HostCode(classWord, s);
}

Tables &TheTables()
{
    static Tables tables;
    return tables;
}

std::once_flag g_built;

} // namespace

void BuildErrorTables()
{
    std::call_once(g_built, [] {
        auto &e = TheTables().errors;
        Enter(e, 0xFFFD, {{32800, 32800}, {32802, 32806}, {32808, 32811}, {32815, 32818}, {32822, 32822},
                          {32825, 32825}, {32835, 32839}, {33033, 33034}, {33156, 33157}});
        Enter(e, 0xFF91, {{32801, 32801}, {32812, 32812}, {32819, 32819}});
        Enter(e, 0xFF37, {{32813, 32813}, {32824, 32824}, {32831, 32834}, {32841, 32841}, {32896, 32903},
                          {33024, 33030}, {33032, 33032}, {33036, 33036}, {33152, 33155}, {33158, 33160},
                          {33436, 33439}, {33441, 33441}, {33448, 33448}, {33487, 33490}, {33587, 33590}});
        Enter(e, 0xFF8E, {{32814, 32814}});
        Enter(e, 0xFF90, {{32820, 32821}});
        Enter(e, 0xFF99, {{32823, 32823}, {32826, 32826}, {33035, 33035}, {33440, 33440}});
        Enter(e, 0xFF9A, {{32827, 32827}});
        Enter(e, 0xFF97, {{32828, 32830}});
        // Class word 0 leaves the code at plain 32807, yet it still counts as an error because it
        // is in this table.
        Enter(e, 0x0000, {{32807, 32807}});
        Enter(e, 0x00C9, {{33443, 33447}});
        Enter(TheTables().warnings, 0x00C9, {{32768, 32769}});
    });
}

int TranslateStatus(int32_t *code)
{
    BuildErrorTables(); // the tables never change once built: no lock to read them
    const uint32_t status = uint32_t(*code);
    if (status == 0)
        return 0;
    const Tables &t = TheTables();
    if (auto it = t.errors.find(status); it != t.errors.end()) {
        *code = it->second;
        return 2;
    }
    if (auto it = t.warnings.find(status); it != t.warnings.end()) {
        *code = it->second;
        return 1;
    }
    // An unlisted status is an error when bits 0x8000 and 0x80 are both set. 33200 (0x81B0) has
    // both and becomes 0xFFFD81B0; 32770 (0x8002) lacks 0x80 and stays 32770 as a warning.
    if ((status & 0x8080u) == 0x8080u) {
        *code = HostCode(0xFFFD, status);
        return 2;
    }
    *code = int32_t(status & 0xFFFFu);
    return 1;
}
