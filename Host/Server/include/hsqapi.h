/* The HSQ I/O server interface: status codes, handles, the completion
 * callback and one function-pointer type per export, for hosts that load the
 * server library at run time and bind its exports by name. */
#ifndef VX_HSQAPI_H
#define VX_HSQAPI_H

#include <platform/oleauto.h>
#include <platform/wintypes.h>

/* Gives the exports C linkage, so their names stay unmangled and a host can find them with dlsym
   by plain name. The interface has one source, the export list below: it is expanded once into
   function-pointer types and once into declarations, so the two cannot drift apart. Functions
   return their status as a DWORD and hand results back through pointer arguments, such as the
   handle an Add call fills in. */
VX_EXTERN_C_BEGIN

/* Number of a server object; 0 names nothing. */
typedef uint32_t HSHandle;

/* Status codes of the server framework; 0 is success. */
enum HSStatus {
    /* The only zero in the enum. A plain non-zero test therefore also catches HS_TASK_TERMINATED
       and HS_TASK_PENDING, so code that treats those two differently must compare them by name
       first. */
    HS_OK = 0,
    /* 32768 is 0x8000, one more than a signed 16-bit integer can hold. Keep statuses in a DWORD,
       as the exports and the callback do; in a short this value would turn negative and match
       nothing here. */
    HS_TASK_TERMINATED = 32768,
    HS_TASK_PENDING = 32769,
    /* Start of the main block, at 0x8020. The numbers run on without a gap to HS_COMM_PORT_BIND,
       32830, and 32770 to 32799 have no name here. The values are part of the binary interface: a
       host built with this header compares against the numbers, so existing ones must not be moved
       or reused. */
    HS_GENERAL_ERROR = 32800,
    HS_INVALID_ITEM = 32801,
    HS_INVALID_COMPLETION = 32802,
    HS_INVALID_TASK = 32803,
    HS_INVALID_HANDLE = 32804,
    HS_INVALID_STATUS = 32805,
    HS_UNKNOWN_HSTYPE = 32806,
    HS_TASK_OVERFLOW = 32807,
    HS_NOT_INITIALIZED = 32808,
    HS_ALREADY_INITIALIZED = 32809,
    HS_INIT_FAILED = 32810,
    HS_SHUTDOWN = 32811,
    HS_NAME_NOT_FOUND = 32812,
    HS_NAME_EXISTS = 32813,
    HS_ITEM_IN_USE = 32814,
    HS_COMPLETION_IN_USE = 32815,
    /* A different code from HS_TASK_PENDING (32769), despite the similar name. A comparison with
       one does not catch the other. */
    HS_TASK_STILL_PENDING = 32816,
    HS_UNKNOWN_ATTRIBUTE = 32817,
    HS_ATTRIBUTE_NOT_PROPERTY = 32818,
    HS_INVALID_ITEM_DEFINITION = 32819,
    HS_ITEM_READ_ONLY = 32820,
    HS_ITEM_WRITE_ONLY = 32821,
    HS_CONVERSION_NOT_SUPPORTED = 32822,
    HS_IO_FAILED = 32823,
    HS_ITEM_TOO_LARGE = 32824,
    /* Not next to HS_CONVERSION_NOT_SUPPORTED, which is 32822. A range check over the two
       conversion codes would also take in HS_IO_FAILED and HS_ITEM_TOO_LARGE. */
    HS_CONVERSION_FAILED = 32825,
    HS_DEVICE_FAULTED = 32826,
    HS_DEVICE_OFFLINE = 32827,
    HS_TIMEOUT = 32828,
    HS_NETWORK_FAILED = 32829,
    HS_COMM_PORT_BIND = 32830,
    /* The explicit number is needed here: 32831 and 32832 are skipped, and without it the enum
       would go on at 32831 and shift the codes below by two. */
    HS_NOT_CONFIGURED = 32833,
    HS_NO_DEVICES = 32834,
    HS_OUT_OF_MEMORY = 32835,
    HS_OS_ERROR = 32836,
    HS_NOT_IMPLEMENTED = 32837,
    HS_INTERNAL_ERROR = 32838,
    HS_UNKNOWN_ERROR = 32839,
    /* The highest code, one above HS_UNKNOWN_ERROR, so a range check that ends at HS_UNKNOWN_ERROR
       misses it. */
    HS_CANCELLED = 32840
};

/* Wait without a time limit. */
#define HS_INFINITE 4294967295u

/* Flags of AddCommResource, AddDevice and AddIOPoint. */
#define HS_ADD_FLAG_CREATE 1u
/* Flags are single bits to be joined with | and tested with &. Together with HS_ADD_FLAG_CREATE
   the value is 1 | 8 = 9, so comparing the whole word with 8 would fail. Bits 2 and 4 have no name
   here. */
#define HS_ADD_FLAG_UNSUPPORTED 8u

/* Attribute ids of GetAttribute and SetAttribute. */
enum HSAttribute {
    /* The ids start at 1, so a zeroed variable matches none of them. GetAttribute takes an untyped
       pointer and no size: the compiler cannot check that the caller's storage fits the attribute
       asked for. SetAttribute takes its value as a plain DWORD instead. */
    HS_ATTR_1 = 1,
    HS_ATTR_RESULT_SLOTS = 2,
    HS_ATTR_NATIVE_TYPE = 3,
    HS_ATTR_COUNT = 4,
    HS_ATTR_ADVISE_RATE = 5,
    HS_ATTR_REPORT_ON_CHANGE = 6
};

/* Called for each finished task of a callback completion. */
typedef void (*HSCompletionCallback)(HSHandle item, DWORD status, void *buffer, DWORD size, double oleDate,
                                     void *userData);

/* Calls X(name, args) once for each export. The arguments carry their own parentheses, so their
   commas do not split the macro argument and the list can be pasted straight after a name.
   HsqLibrary expands the same list to declare, bind and clear its pointers. An added entry
   therefore makes its Load refuse libraries that lack the new export, and VX_HSQ_EXPORT_COUNT must
   be raised by hand. */
#define VX_HSQ_EXPORTS(X)                                                                                         \
    X(AddCommResource, (const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags, DWORD *reserved))   \
    X(AddDevice, (HSHandle commResource, const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags,     \
                  DWORD *reserved))                                                                               \
    X(AddIOPoint, (HSHandle device, const char *name, SAFEARRAY *record, HSHandle *handle, DWORD flags,          \
                   DWORD *reserved))                                                                              \
    X(Advise, (HSHandle item, DWORD periodMs, BOOL reportOnChange, void *buffer, DWORD size, HSHandle completion, \
               void *userData, HSHandle *task))                                                                   \
    X(AutoConfigure, (void))                                                                                      \
    X(CheckDeviceStatus, (void))                                                                                  \
    X(Clear, (HSHandle task))                                                                                     \
    X(ConfigureCommResource, (char *name, SAFEARRAY **record, SAFEARRAY **foundTree))                            \
    X(ConfigureDevice, (const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord, \
                        SAFEARRAY **itemTree))                                                                    \
    X(ConfigureIOPoint, (const char *commName, SAFEARRAY *commRecord, const char *deviceName,                    \
                         SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved))        \
    X(CreateAsynchCBCompletion, (HSCompletionCallback callback, HSHandle *completion))                          \
    X(CreateIOPoint, (const char *commName, const char *deviceName, const char *itemNameOrAddress, DWORD count,  \
                      DWORD itemType, HSHandle *item))                                                            \
    X(CreateMessageCompletion, (HWND window, UINT message, HSHandle *completion))                               \
    X(CreateSynchCBCompletion, (HSCompletionCallback callback, HSHandle *completion))                           \
    X(DestroyHandle, (HSHandle object))                                                                           \
    X(DeviceStatusMsg, (void))                                                                                    \
    X(ErrorMsg, (DWORD code, char *text))                                                                         \
    X(GetAttribute, (HSHandle object, DWORD attribute, void *value))                                             \
    X(GetCommList, (char ***names))                                                                               \
    X(GetDeviceIOPointList, (const char *commName, const char *deviceName, char ***names, char ***addresses,     \
                             VARTYPE **types, WORD **access))                                                     \
    X(GetDeviceList, (const char *commName, char ***names, char ***addresses))                                   \
    X(GetHandle, (const char *commName, const char *deviceName, const char *itemName, HSHandle *handle))        \
    X(InitializeHSIOServer, (const char *configFile))                                                             \
    X(Read, (HSHandle item, void *buffer, DWORD size, double *timeStamp))                                        \
    X(ReadA, (HSHandle item, void *buffer, DWORD size, HSHandle completion, void *userData, HSHandle *task))    \
    X(ReleaseCompletion, (HSHandle completion))                                                                   \
    X(SetAttribute, (HSHandle object, DWORD attribute, DWORD value))                                             \
    X(Stop, (HSHandle task))                                                                                      \
    X(TerminateHSIOServer, (void))                                                                                \
    X(ValidateIOPoint, (const char *commName, const char *deviceName, const char *itemName, DWORD reserved,      \
                        VARTYPE *type, WORD *access))                                                             \
    X(Wait, (HSHandle task, DWORD timeoutMs))                                                                     \
    X(WaitForGroup, (HSHandle * tasks, DWORD *count, DWORD timeoutMs, BOOL waitAll))                             \
    X(Write, (HSHandle item, const void *buffer, DWORD size))                                                    \
    X(WriteA, (HSHandle item, const void *buffer, DWORD size, HSHandle completion, void *userData,              \
               HSHandle *task))

/* PFN_<export>: the type to bind an export to with dlsym. */
#define VX_HSQ_DECLARE_PFN(name, args) typedef DWORD(*PFN_##name) args;
/* The entry for Clear, for example, becomes typedef DWORD(*PFN_Clear)(HSHandle task). The types
   must exist before HsqLibrary declares its members, which are named PFN_ plus the export. */
VX_HSQ_EXPORTS(VX_HSQ_DECLARE_PFN)
#undef VX_HSQ_DECLARE_PFN

/* The exports themselves, for hosts that link the library directly. */
#define VX_HSQ_DECLARE_FN(name, args) VX_EXPORT DWORD name args;
VX_HSQ_EXPORTS(VX_HSQ_DECLARE_FN)
#undef VX_HSQ_DECLARE_FN

/* Number of exports of the interface. */
#define VX_HSQ_EXPORT_COUNT 34

VX_EXTERN_C_END

#endif
