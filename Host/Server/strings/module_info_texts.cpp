// Texts of the module information database: its registry keys, file
// extensions, channel type names and the messages of its loaders.
#include "strings/string_ids.h"
#include "strings/text_tables.h"

namespace {

// Supplies the fixed strings of the module information database to the server string table through
// ModuleInfoTexts(). The channel type names run from 33449 to 33473, but "RTD-PT100-3" stands
// apart at 33481 because string_ids.h gives 33474 to 33480 to other texts. A walk over the names
// by number must therefore treat 33481 separately.
constexpr VxStringEntry kEntries[] = {
    {IDS_MIS_FILES_KEY, "SOFTWARE\\Korvalen\\Varnex\\2.0\\MIS Files"},
    {IDS_VARNEX_KEY, "SOFTWARE\\Korvalen\\Varnex\\2.0\\"},
    {IDS_CIS_FILES_KEY, "SOFTWARE\\Korvalen\\Varnex\\2.0\\CIS Files"},
    {IDS_MIS_EXTENSION, ".mis"},
    {IDS_CIS_EXTENSION, ".cis"},
    {33449, "ANALOG_IN"},
    {33450, "ANALOG_OUT"},
    {33451, "DISCR_IN"},
    {33452, "DISCR_OUT"},
    {33453, "AI-C020"},
    {33454, "AI-C420"},
    {33455, "AI-V10"},
    {33456, "AI-V10B"},
    {33457, "AI-V5"},
    {33458, "AI-V5B"},
    {33459, "AI-V1"},
    {33460, "AI-V100m"},
    {33461, "AI-V50m"},
    {33462, "TC-J"},
    {33463, "TC-K"},
    {33464, "TC-T"},
    {33465, "RTD-PT100"},
    {33466, "RTD-PT100-4"},
    {33467, "AO-C020"},
    {33468, "AO-C420"},
    {33469, "AO-C024"},
    {33470, "AO-V5"},
    {33471, "AO-V5B"},
    {33472, "AO-V10"},
    {33473, "AO-V10B"},
    {33481, "RTD-PT100-3"},
    {IDS_QB30_MIS_FAILED,
     "Error creating MIS file for a QB-30 module.  Make sure the hsq file is created with the Varnex Explorer "
     "software version 2.0.2 or higher.  If this hsq file is created with an older version, either remove it "
     "from your machine and create a new one with the latest Varnex software, or update it by re-configuring "
     "the QB-30 module with the desired module types."},
    {IDS_MIS_INVALID_FILE,
     " is an invalid (possibly corrupted) mis file. It is recommended that you remove this file from your "
     "machine before launching the Varnex software."},
};

} // namespace

// Some texts are made to be joined to others. IDS_VARNEX_KEY ends in a backslash, so a subkey name
// can follow directly, while the "MIS Files" and "CIS Files" keys do not. IDS_MIS_INVALID_FILE
// starts with a space, so a file name can stand before it.
std::span<const VxStringEntry> ModuleInfoTexts() { return kEntries; }
