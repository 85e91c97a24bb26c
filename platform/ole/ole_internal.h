// Helpers shared by the OLE automation sources; hidden, not part of the
// exported interface.
#pragma once

#include "platform/oleauto.h"

#include <cstddef>
#include <cstdint>

#pragma GCC visibility push(hidden)
namespace vx::ole {

// A byte-exact copy of a BSTR (odd byte lengths included). A NULL source gives
// NULL with ok = true; a failed allocation gives NULL with ok = false.
BSTR CopyBstr(BSTR src, bool &ok);

// Whether vt may stand in a VARIANT (plain, VT_ARRAY | x, VT_BYREF | x).
bool IsValidVariantType(VARTYPE vt);

// Byte size of one array element of type vt; 0 when vt cannot be an element.
size_t ArrayElementSize(VARTYPE vt);

} // namespace vx::ole
#pragma GCC visibility pop
