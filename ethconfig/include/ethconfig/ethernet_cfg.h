/* One Ethernet network module as the configurator, the server library and the
 * launcher exchange it. The caller owns the record; the configurator only
 * writes into it. C-compatible and without virtual members, so that every
 * party, in C or C++, shares one layout. A new record is all zeros. */
#ifndef VX_ETHCONFIG_ETHERNET_CFG_H
#define VX_ETHCONFIG_ETHERNET_CFG_H

#include <platform/wintypes.h>

#ifdef __cplusplus
#define VX_ECFG_ZERO = {}
#else
#define VX_ECFG_ZERO
#endif

typedef struct CEthernetCfg {
    BOOL locked VX_ECFG_ZERO;            /* the module is locked */
    char comment[32] VX_ECFG_ZERO;       /* zero-terminated only when shorter than 32 */
    WORD firmwareVersion VX_ECFG_ZERO;   /* high byte major, low byte minor; 0: no firmware */
    DWORD serial VX_ECFG_ZERO;           /* low 24 bits serial number, high byte revision letter */
    DWORD ipAddress VX_ECFG_ZERO;        /* IPv4 addresses in network byte order */
    DWORD subnetMask VX_ECFG_ZERO;
    DWORD gateway VX_ECFG_ZERO;
    DWORD dnsServer VX_ECFG_ZERO;
    DWORD historyServer VX_ECFG_ZERO;    /* the historical database server */
    DWORD timeServer VX_ECFG_ZERO;
    BYTE mac[6] VX_ECFG_ZERO;
    BOOL configured VX_ECFG_ZERO;        /* the module has been configured */
} CEthernetCfg;

#undef VX_ECFG_ZERO

#ifdef __cplusplus
static_assert(sizeof(CEthernetCfg) == 80, "the record is shared with other libraries");
static_assert(offsetof(CEthernetCfg, firmwareVersion) == 36 && offsetof(CEthernetCfg, serial) == 40 &&
                  offsetof(CEthernetCfg, mac) == 68 && offsetof(CEthernetCfg, configured) == 76,
              "the record is shared with other libraries");
#else
_Static_assert(sizeof(CEthernetCfg) == 80, "the record is shared with other libraries");
#endif

#endif
