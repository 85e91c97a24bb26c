// The builders of the Configure exports' dialogs (product hooks). Each
// refuses what the module information cannot serve before any window
// exists, then applies the window rule, then makes the dialog's model.
#ifndef VX_DIALOGMODELS_CONFIG_DIALOGS_H
#define VX_DIALOGMODELS_CONFIG_DIALOGS_H

#include "core/product_hooks.h"

namespace vx::ui {

// Templates of the three dialogs and their name edits.
inline constexpr UINT IDD_COMM_RESOURCE = 140;
inline constexpr UINT IDD_DEVICE = 141;
inline constexpr UINT IDD_IOPOINT = 142;
inline constexpr UINT IDC_COMM_NAME = 2000;
inline constexpr UINT IDC_DEVICE_NAME = 2055;
inline constexpr UINT IDC_IOPOINT_NAME = 2100;

// A network module whose items are not configured by a dialog.
inline constexpr DWORD kUnconfiguredModuleType = 7;

} // namespace vx::ui

DWORD CreateCommResourceDialog(char *name, SAFEARRAY **record, SAFEARRAY **foundTree,
                               std::unique_ptr<CConfigDialog> *out);
DWORD CreateDeviceDialog(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                         SAFEARRAY **itemTree, std::unique_ptr<CConfigDialog> *out);
DWORD CreateIOPointDialog(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                          SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved,
                          std::unique_ptr<CConfigDialog> *out);

#endif
