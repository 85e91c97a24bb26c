/* The interface of libvxeconfig.so, the Ethernet module configurator: its
 * hosts (the server's communication resource dialog, vxelauncher) load it by
 * absolute path and bind these names. Call InitDLL once, then the dialogs,
 * then ShutdownDLL, all on the thread that shows windows. */
#ifndef VX_ETHCONFIG_VXECONFIG_H
#define VX_ETHCONFIG_VXECONFIG_H

#include <ethconfig/ethernet_cfg.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VX_ECFG_API __attribute__((visibility("default")))

/* Opens the library's socket (closing one a former call opened); 0 after
 * the network error was shown. */
VX_ECFG_API int InitDLL(void);
/* The network devices dialog; record null: browse only. 1 when the user
 * chose a module with OK (its fields are copied into *record). */
VX_ECFG_API int DoSelectDialog(CEthernetCfg *record);
/* The module's property sheet on *record; 1 when the user applied settings,
 * reset the module or started a firmware upgrade. */
VX_ECFG_API int DoConfigDialog(CEthernetCfg *record);
/* Closes the socket; 1. */
VX_ECFG_API int ShutdownDLL(void);
/* The library's text of a string id, as a resource look-up gives it: copied
 * into buffer (zero-terminated, cut to size) and its length returned; 0 when
 * the library has no such text. */
VX_ECFG_API int VxeLoadString(UINT id, char *buffer, int size);

typedef int (*PFN_InitDLL)(void);
typedef int (*PFN_DoSelectDialog)(CEthernetCfg *);
typedef int (*PFN_DoConfigDialog)(CEthernetCfg *);
typedef int (*PFN_ShutdownDLL)(void);
typedef int (*PFN_VxeLoadString)(UINT, char *, int);

#ifdef __cplusplus
}
#endif

#endif
