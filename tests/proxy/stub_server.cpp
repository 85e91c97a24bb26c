// A server library without GetHandle, for the proxy's binding.
#include <hsqapi.h>

extern "C" {
// Each stub has the parameter types of its export, left unnamed because nothing reads them, and
// returns 0. The library therefore loads, but looking up GetHandle in it fails; the binding test
// in host_test.cpp expects system error 127 for that.
#define VX_STUB(name, args) VX_EXPORT DWORD name args { return 0; }
VX_STUB(InitializeHSIOServer, (const char *))
VX_STUB(TerminateHSIOServer, (void))
VX_STUB(CreateIOPoint, (const char *, const char *, const char *, DWORD, DWORD, HSHandle *))
VX_STUB(WriteA, (HSHandle, const void *, DWORD, HSHandle, void *, HSHandle *))
VX_STUB(Stop, (HSHandle))
VX_STUB(Clear, (HSHandle))
VX_STUB(Advise, (HSHandle, DWORD, BOOL, void *, DWORD, HSHandle, void *, HSHandle *))
VX_STUB(CreateAsynchCBCompletion, (HSCompletionCallback, HSHandle *))
VX_STUB(ReleaseCompletion, (HSHandle))
VX_STUB(Wait, (HSHandle, DWORD))
VX_STUB(ErrorMsg, (DWORD, char *))
VX_STUB(SetAttribute, (HSHandle, DWORD, DWORD))
VX_STUB(GetAttribute, (HSHandle, DWORD, void *))
VX_STUB(DestroyHandle, (HSHandle))
#undef VX_STUB
}
