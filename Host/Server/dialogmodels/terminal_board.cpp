/*
 * Turns the terminal texts of a module type into the picture and the users of each terminal. Read
 * loads one text per channel, Groups splits a text into role letters with terminal numbers, and
 * Apply adds or removes a channel's terminals. Read comes first, since Apply works on the texts it
 * stored.
 */
#include "dialogmodels/terminal_board.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include <platform/registry_key.h>

#include "mis/regkey.h"
#include "strings/server_strings.h"
#include "strings/status_codes.h"
#include "strings/string_ids.h"

namespace vx::ui {
namespace {

// The order in which a channel's groups are drawn: a terminal named in two
// groups shows the later one.
constexpr std::string_view kUseOrder = "VICP+-SEWXAB";

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The terminal number a token spells, or nothing.
std::optional<int> Number(std::string_view token)
{
    int value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    // The whole token must be a number: "17x" gives nothing, and so do an empty token and a value
    // too large for int.
    if (error != std::errc() || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

} // namespace

// A zeroed array would show the voltage picture, which is number 0, on each terminal.
CTerminalBoard::CTerminalBoard() { m_pictures.fill(kPictureInactive); }

DWORD CTerminalBoard::Read(DWORD typeId, unsigned slotCount)
{
    // Stays false until the texts are read and the key is closed, so a failed or repeated Read
    // shows no stale drawing.
    m_drawing = false;
    char id[8];
    // The low 16 bits as four hex digits: type 0x1A opens the key "001A".
    std::snprintf(id, sizeof id, "%.4X", unsigned(typeId & 0xFFFFu));
    const std::string path = RegKeyPath(LoadResourceString(IDS_TERMINALS_KEY) + id);
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return 0;
    const unsigned count = std::min(slotCount, unsigned(kTerminalChannels));
    for (unsigned i = 0; i < count; ++i) {
        std::string text;
        if (key.QueryText(std::to_string(i).c_str(), text) != ERROR_SUCCESS)
            return VX_REGISTRY_ERROR;
        text.resize(std::min(text.size(), kTerminalTextBytes - 1));
        m_texts[i] = std::move(text);
    }
    if (key.Close() != ERROR_SUCCESS)
        return VX_REGISTRY_ERROR;
    m_drawing = true;
    return 0;
}

std::vector<TerminalGroup> CTerminalBoard::Groups(std::string_view text)
{
    std::vector<TerminalGroup> groups;
    size_t at = 0;
    while (at < text.size()) {
        const char letter = text[at];
        // Skips characters that are no role letter, and a letter at the very end, which has no
        // separator after it.
        if (PictureOfLetter(letter) == kPictureInactive || at + 1 >= text.size()) {
            ++at;
            continue;
        }
        TerminalGroup group{letter, {}};
        at += 2; // the letter and its separator
        while (at < text.size()) {
            size_t start = at;
            while (start < text.size() && IsSpace(text[start]))
                ++start;
            size_t end = start;
            while (end < text.size() && !IsSpace(text[end]))
                ++end;
            const std::optional<int> number = Number(text.substr(start, end - start));
            if (!number) {
                at = start; // the token that ended the group may begin the next
                break;
            }
            group.terminals.push_back(*number);
            at = end;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

void CTerminalBoard::Apply(int channel, bool used)
{
    if (channel < 0 || channel >= kTerminalChannels)
        return;
    const std::vector<TerminalGroup> groups = Groups(m_texts[size_t(channel)]);
    // Later letters overwrite earlier ones: with "C:17 V:17" terminal 17 ends up with the common
    // picture, as C follows V in kUseOrder.
    for (const char letter : kUseOrder) {
        for (const TerminalGroup &group : groups) {
            if (group.letter != letter)
                continue;
            for (const int t : group.terminals) {
                if (t < 1 || t > kTerminalCount)
                    continue;
                // One bit per channel rather than a count, so applying a channel twice, or a
                // terminal named in two groups, does no harm.
                auto &users = m_users[size_t(t - 1)];
                if (used) {
                    users.set(size_t(channel));
                    m_pictures[size_t(t - 1)] = PictureOfLetter(letter);
                } else {
                    users.reset(size_t(channel));
                    // While another channel still uses the terminal, its last picture stays.
                    if (users.none())
                        m_pictures[size_t(t - 1)] = kPictureInactive;
                }
            }
        }
    }
}

} // namespace vx::ui
