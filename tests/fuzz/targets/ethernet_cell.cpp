// The channel cell of Ethernet items: notifications decoded from the input
// (one wire body per line-length-prefixed piece: a byte of length, then the
// body) update the cell as the session library would, then every getter is
// read. The quality is always one of its three values.
#include "product/ethernet_cell.h"

#include <sirel/sirelwire.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

using namespace sirel::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VarDataX cell;
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    while (!rest.empty()) {
        const size_t length = std::min<size_t>(static_cast<uint8_t>(rest.front()), rest.size() - 1);
        const std::string_view body = rest.substr(1, length);
        rest.remove_prefix(1 + length);
        const auto message = Decode(body);
        if (!message)
            continue;
        if (const auto *d = std::get_if<Data>(&*message))
            cell.OnData(d->flags, d->value, d->status, d->time);
        else if (std::holds_alternative<Confirm>(*message))
            cell.OnConfirm();
        else if (const auto *s = std::get_if<Status>(&*message))
            cell.OnStatus(s->code, s->result);
        else
            cell.Reset();
        (void)cell.GetValue();
        (void)cell.GetError();
        (void)cell.GetTime();
        const DWORD quality = cell.GetQuality();
        if (quality != CELL_QUALITY_NONE && quality != CELL_QUALITY_BAD && quality != CELL_QUALITY_GOOD)
            std::abort();
    }
    return 0;
}
