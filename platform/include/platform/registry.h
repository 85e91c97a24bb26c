/* The registry store: the Win32 registry calls (8-bit "A" variants) over our
 * own text files, one per hive, in REGEDIT4 format.
 *
 * Files live in $VARNEX_REGISTRY_DIR (default $XDG_CONFIG_HOME/varnex, else
 * ~/.config/varnex): system.reg (HKEY_LOCAL_MACHINE), user.reg
 * (HKEY_CURRENT_USER), classes.reg (HKEY_CLASSES_ROOT). The folder is looked
 * up on every call. Every change is written to its file before the call
 * returns, and every call sees changes made by other processes.
 *
 * Text is ISO-8859-1 bytes. Key and value names compare case-insensitively
 * (ASCII letters only) and keep the case they were created with.
 * Control characters other than tab (bytes 0x00-0x1F and 0x7F) are refused in
 * key names, value names and REG_SZ data with ERROR_INVALID_PARAMETER, because
 * the file holds one value per line.
 *
 * Only REG_SZ and REG_DWORD values are stored; other types are refused with
 * ERROR_INVALID_PARAMETER. A REG_SZ value ends at its first zero byte.
 *
 * Errors other than the Win32 ones below: a store that cannot be read or
 * written gives ERROR_ACCESS_DENIED; an exhausted memory gives 32835 and any
 * other internal failure 32839. A hive file with lines the store cannot
 * read (damaged, or edited by hand) is never rewritten, so none of them is
 * lost: a change to it fails with ERROR_REGISTRY_CORRUPT and a line on
 * standard error names the file.
 *
 * All functions are thread-safe. */
#ifndef VX_PLATFORM_REGISTRY_H
#define VX_PLATFORM_REGISTRY_H

#include "platform/wintypes.h"

/* An open key. Close every handle returned by RegCreateKeyExA or
 * RegOpenKeyExA with RegCloseKey; the predefined handles need no closing. */
typedef struct VxRegKey *HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
/* The handle's key was deleted (by this or another process). */
#ifndef ERROR_REGISTRY_CORRUPT
#define ERROR_REGISTRY_CORRUPT 1015L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif
/* A value has another type than the reader asked for (CRegKey). */
#ifndef ERROR_UNSUPPORTED_TYPE
#define ERROR_UNSUPPORTED_TYPE 1630L
#endif

/* Value types. */
#define REG_SZ 1u
#define REG_DWORD 4u

/* Dispositions returned by RegCreateKeyExA. */
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

/* Options of RegCreateKeyExA (every key is kept in the file). */
#define REG_OPTION_NON_VOLATILE 0u

/* Access rights. Reading values needs KEY_QUERY_VALUE, changing or deleting
 * values KEY_SET_VALUE, creating sub-keys KEY_CREATE_SUB_KEY and enumerating
 * them KEY_ENUMERATE_SUB_KEYS; a call without the right gets
 * ERROR_ACCESS_DENIED. The 64/32-bit view flags are accepted and ignored. */
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003Fu

VX_EXTERN_C_BEGIN

/* Opens subKey below hKey, creating it and every missing key on the way.
 * subKey NULL or "" opens hKey itself again. Components are separated by
 * backslashes; an empty component or one longer than 255 bytes is refused.
 * *disposition (if not NULL) tells whether the last key was created. */
VX_EXPORT LONG RegCreateKeyExA(HKEY hKey, const char *subKey, DWORD reserved, char *cls,
                               DWORD options, REGSAM samDesired, void *security,
                               HKEY *result, DWORD *disposition);

/* Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist. */
VX_EXPORT LONG RegOpenKeyExA(HKEY hKey, const char *subKey, DWORD options, REGSAM samDesired,
                             HKEY *result);

VX_EXPORT LONG RegCloseKey(HKEY hKey);

/* valueName NULL or "" is the key's default value. *type receives REG_SZ or
 * REG_DWORD. *cbData is the buffer size in, the value size out (REG_SZ
 * counts its terminating zero). data NULL: only the size is returned. Buffer
 * too small: ERROR_MORE_DATA, *cbData = the size needed, nothing copied. */
VX_EXPORT LONG RegQueryValueExA(HKEY hKey, const char *valueName, DWORD *reserved, DWORD *type,
                                BYTE *data, DWORD *cbData);

/* REG_SZ: cbData bytes (normally including the terminating zero); REG_DWORD:
 * cbData must be 4. An existing value keeps its place and the case of its
 * name; a new value is added after the others. */
VX_EXPORT LONG RegSetValueExA(HKEY hKey, const char *valueName, DWORD reserved, DWORD type,
                              const BYTE *data, DWORD cbData);

/* The index-th value in file order. *cchValueName: buffer size in characters
 * including the zero in, name length without it out (the default value's
 * name is ""). Name buffer too small: ERROR_MORE_DATA. Data buffer too
 * small: ERROR_MORE_DATA with name, type and the size needed filled in.
 * Past the last value: ERROR_NO_MORE_ITEMS. */
VX_EXPORT LONG RegEnumValueA(HKEY hKey, DWORD index, char *valueName, DWORD *cchValueName,
                             DWORD *reserved, DWORD *type, BYTE *data, DWORD *cbData);

/* The index-th sub-key, in case-insensitive name order. *cchName as for
 * RegEnumValueA. cls (if given) receives "" and lastWriteTime zero. */
VX_EXPORT LONG RegEnumKeyExA(HKEY hKey, DWORD index, char *name, DWORD *cchName,
                             DWORD *reserved, char *cls, DWORD *cchClass,
                             FILETIME *lastWriteTime);

/* Counts and maxima of a key; every out parameter may be NULL. Lengths are
 * in characters without the terminating zero, data lengths in bytes.
 * Classes and security descriptors are not kept (0, ""), times are zero. */
VX_EXPORT LONG RegQueryInfoKeyA(HKEY hKey, char *cls, DWORD *cchClass, DWORD *reserved,
                                DWORD *subKeys, DWORD *maxSubKeyLen, DWORD *maxClassLen,
                                DWORD *values, DWORD *maxValueNameLen, DWORD *maxValueLen,
                                DWORD *cbSecurityDescriptor, FILETIME *lastWriteTime);

VX_EXPORT LONG RegDeleteValueA(HKEY hKey, const char *valueName);

/* Deletes a key that has no sub-keys (else ERROR_ACCESS_DENIED). subKey ""
 * deletes hKey's own key; a hive root cannot be deleted. Handles still open
 * on the deleted key fail with ERROR_KEY_DELETED from then on. */
VX_EXPORT LONG RegDeleteKeyA(HKEY hKey, const char *subKey);

VX_EXTERN_C_END

#endif
