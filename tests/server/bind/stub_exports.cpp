// A library with every HSQ export, each answering 0, for the binder's
// load and unload. It holds no per-thread state, so dlclose really unloads it.
#include <hsqapi.h>

#define VX_STUB(name, args)                                                                                            \
    DWORD name args { return 0; }
VX_EXTERN_C_BEGIN
VX_HSQ_EXPORTS(VX_STUB)
VX_EXTERN_C_END
