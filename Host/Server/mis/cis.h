// Channel information: the display names of channel types and the channel
// record texts of dual-point channel types, from which the descriptions of
// dual-point terminal bases are generated.
#ifndef VX_MIS_CIS_H
#define VX_MIS_CIS_H

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <platform/wintypes.h>

#include "mis/typeids.h"

// n words as concatenated "%.4X".
std::string FormatTypeList(std::span<const WORD> words);
// Groups of 4 hex digits into words; words past the end of the text (or whose
// group is not 4 hex digits) are 0.
void ParseTypeList(std::string_view text, std::span<WORD> words);

class CCis {
public:
    CCis() = delete;

    // Loads the channel information files registered under "CIS Files".
    static void LoadCisFiles();

    // Keeps the text of a dual-point channel type; a type seen for the first
    // time is also written as "%.4X.cis" and registered. 0, or 33152 when
    // saving failed (the text is held all the same).
    static DWORD AddCisText(WORD channelType, std::string_view text);
    static std::optional<std::string> GetCisText(WORD channelType);
    static size_t GetCisCount();
    // The n-th held type (from 1, ascending type order) and its name; empty
    // name and type 0 when there is none.
    static std::string GetCisTypeAt(size_t n, WORD &channelType);

    // The table's name, else "DualPoint-%04X" (entered from then on).
    static std::string GetTypeName(WORD channelType);
    // The lowest type whose name equals name exactly; 0 when none.
    static WORD FindTypeByName(std::string_view name);

    // Twelve "0103" then four "0000"; throws MIS_END_OF_DATA when no text for
    // type 0x103 is held.
    static std::string GetDefaultTypeList();

    // Generates the description of a dual-point base for the channel-type
    // list, saves and registers it and enters it in the module map (also when
    // saving failed). 0; 35100 after the message when a slot's type has no
    // channel information; 35000 when the generated text cannot be read.
    static DWORD CreateDualPointMis(DWORD typeId, std::string_view channelTypeList);

    // Forgets every name and text (the library's exit).
    static void RemoveAll();
};

#endif
