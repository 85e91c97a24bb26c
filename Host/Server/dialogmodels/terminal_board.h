// The terminal block of a module type as the item dialog draws it: per
// channel the text that names its terminals (from the registry), per
// terminal its picture and the channels that use it. Qt-free; the dialog
// paints the pictures.
//
// A terminal text is a run of groups: a role letter, one separator, then
// the terminal numbers (1 to 32) of that role separated by spaces, up to the
// first token that is not a number. "V:1 I:2 C:17" gives channel terminal 1
// the voltage picture, 2 the current and 17 the common one.
#ifndef VX_DIALOGMODELS_TERMINAL_BOARD_H
#define VX_DIALOGMODELS_TERMINAL_BOARD_H

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

namespace vx::ui {

// The pictures, in the order of the dialog's bitmaps.
enum TerminalPicture : int {
    kPictureVoltage = 0,
    kPictureCommon = 1,
    kPictureCurrent = 2,
    kPicturePower = 3,
    kPictureInactive = 4,
    kPicturePositive = 5,
    kPictureNegative = 6,
    kPictureE = 7,
    kPictureS = 8,
    kPictureW = 9,
    kPictureX = 10,
    kPictureA = 11,
    kPictureB = 12,
    kPictureCount = 13,
};

inline constexpr int kTerminalCount = 32;
inline constexpr int kTerminalChannels = 16;
// A terminal text is read into a buffer of this many bytes, its zero included.
inline constexpr size_t kTerminalTextBytes = 100;

// The role letter of each picture (' ' for the inactive one).
inline constexpr std::array<char, kPictureCount> kPictureLetters{'V', 'C', 'I', 'P', ' ', '+', '-',
                                                                 'E', 'S', 'W', 'X', 'A', 'B'};

// The picture of a role letter; kPictureInactive for any other character.
constexpr int PictureOfLetter(char letter)
{
    for (int p = 0; p < kPictureCount; ++p)
        if (p != kPictureInactive && kPictureLetters[size_t(p)] == letter)
            return p;
    return kPictureInactive;
}

struct TerminalGroup {
    char letter = 0;
    std::vector<int> terminals; // as written, also those outside 1 to 32
    bool operator==(const TerminalGroup &) const = default;
};

class CTerminalBoard {
public:
    CTerminalBoard();

    // Reads the terminal texts of the module type from the local machine's
    // registry (key string 1200 + "%.4X" of typeId, values "0", "1", ...).
    // No key: no drawing, 0. A value that cannot be read or a key that
    // cannot be closed: 33156 (and no drawing). At most 16 texts are read,
    // whatever the slot count says, each cut to its 99 bytes.
    DWORD Read(DWORD typeId, unsigned slotCount);

    bool HasDrawing() const { return m_drawing; }
    const std::string &Text(int channel) const { return m_texts[size_t(channel)]; }

    // The groups of a terminal text, in text order.
    static std::vector<TerminalGroup> Groups(std::string_view text);

    // Marks the terminals of channel used (its pictures drawn) or released
    // (a terminal no channel uses any more is inactive again). Channels
    // outside 0 to 15 and terminals outside 1 to 32 change nothing.
    void Apply(int channel, bool used);

    // Terminal t, 1 to 32.
    int Picture(int terminal) const { return m_pictures[size_t(terminal - 1)]; }
    bool UsedBy(int terminal, int channel) const { return m_users[size_t(terminal - 1)].test(size_t(channel)); }

private:
    bool m_drawing = false;
    std::array<std::string, kTerminalChannels> m_texts;
    std::array<int, kTerminalCount> m_pictures{};
    std::array<std::bitset<kTerminalChannels>, kTerminalCount> m_users{};
};

} // namespace vx::ui

#endif
