// Texts of the product layer.
#include "strings/status_codes.h"
#include "strings/text_tables.h"

namespace {

// The first module-specific error number names the "Enable" attribute of the
// channel settings; it is the text of that code when no module knows it.
constexpr VxStringEntry kEntries[] = {{VX_MODULE_SPECIFIC_ALL, "Enable"}};

} // namespace

std::span<const VxStringEntry> ProductTexts() { return kEntries; }
