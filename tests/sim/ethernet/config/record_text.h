// Module records as command-line text, for the simulator program and the
// protocol probe: "key=value" arguments in, one line per record out.
#ifndef VX_ECFGSIM_RECORD_TEXT_H
#define VX_ECFGSIM_RECORD_TEXT_H

#include <ethconfig/ethernet_cfg.h>

#include <string>
#include <string_view>

namespace vxecfgsim {

// key=value with key one of mac, serial, version, ip, mask, gateway, dns,
// history, time, comment, locked, configured. Numbers are decimal or 0x-hex,
// addresses dotted quads, flags 0 or 1. False for anything else.
bool ApplyRecordArgument(std::string_view argument, CEthernetCfg &record);

// "mac=... serial=... revision=. version=.. locked=. configured=. ip=... mask=...
//  gateway=... dns=... history=... time=... comment=..."
std::string RecordLine(const CEthernetCfg &record);

} // namespace vxecfgsim

#endif
