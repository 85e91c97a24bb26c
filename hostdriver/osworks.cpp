/*
 * Fills one table with the host's functions, looked up by ordinal, and hands it to the rest of the
 * plug-in. BindServices does this once and remembers whether every slot was found. Host returns
 * the table without checking, so BindServices has to succeed before a slot is called.
 */
#include "osworks.h"

#include <mutex>

namespace varnx {
namespace {

Services g_services{};
bool g_bound = false;

// An ordinal that is not found leaves a null pointer in the slot as well as returning false.
template <class F> bool Bind(F &slot, uint32_t ordinal)
{
    void *fn = OsworksOrdinal(ordinal);
    slot = reinterpret_cast<F>(fn);
    return fn != nullptr;
}

bool BindAll(Services &s)
{
    using namespace ord;
    // The &= form does not stop at the first failure, so each slot is tried, and one missing
    // service makes the whole result false. A new service needs a slot, an ordinal and a line
    // here.
    bool ok = true;
    ok &= Bind(s.alloc, kAlloc);
    ok &= Bind(s.allocZeroed, kAllocZeroed);
    ok &= Bind(s.realloc, kRealloc);
    ok &= Bind(s.free, kFree);
    ok &= Bind(s.strdup, kStrdup);
    ok &= Bind(s.edition, kEdition);
    ok &= Bind(s.mainWindow, kMainWindow);
    ok &= Bind(s.placeDialog, kPlaceDialog);
    ok &= Bind(s.writeProfile, kWriteProfile);
    ok &= Bind(s.readProfile, kReadProfile);
    ok &= Bind(s.classIndex, kClassIndex);
    ok &= Bind(s.tag, kTag);
    ok &= Bind(s.proposeTag, kProposeTag);
    ok &= Bind(s.tagTaken, kTagTaken);
    ok &= Bind(s.setBlockStatus, kSetBlockStatus);
    ok &= Bind(s.setUp, kSetUp);
    ok &= Bind(s.parameter, kParameter);
    ok &= Bind(s.paramValue, kParamValue);
    ok &= Bind(s.storeNumber, kStoreNumber);
    ok &= Bind(s.storeText, kStoreText);
    ok &= Bind(s.toInteger, kToInteger);
    ok &= Bind(s.inputExpression, kInputExpression);
    ok &= Bind(s.validInput, kValidInput);
    ok &= Bind(s.nextMember, kNextMember);
    ok &= Bind(s.nextMemberValue, kNextMemberValue);
    ok &= Bind(s.postValue, kPostValue);
    ok &= Bind(s.outputWritable, kOutputWritable);
    ok &= Bind(s.addAlarmArea, kAddAlarmArea);
    ok &= Bind(s.removeAlarmArea, kRemoveAlarmArea);
    ok &= Bind(s.createAlarm, kCreateAlarm);
    ok &= Bind(s.freeAlarm, kFreeAlarm);
    ok &= Bind(s.setAlarm, kSetAlarm);
    ok &= Bind(s.registerAlias, kRegisterAlias);
    ok &= Bind(s.freeAliasTexts, kFreeAliasTexts);
    ok &= Bind(s.listPorts, kListPorts);
    ok &= Bind(s.portIndex, kPortIndex);
    ok &= Bind(s.openPort, kOpenPort);
    ok &= Bind(s.closePort, kClosePort);
    ok &= Bind(s.requestPort, kRequestPort);
    ok &= Bind(s.releasePort, kReleasePort);
    ok &= Bind(s.sendBuffer, kSendBuffer);
    ok &= Bind(s.send, kSend);
    ok &= Bind(s.toHostTime, kToHostTime);
    ok &= Bind(s.createTimer, kCreateTimer);
    ok &= Bind(s.startTimer, kStartTimer);
    ok &= Bind(s.changeTimer, kChangeTimer);
    ok &= Bind(s.freeTimer, kFreeTimer);
    return ok;
}

} // namespace

bool BindServices()
{
    static std::once_flag once;
    // Callers on other threads wait here until the binding ends and then see its results. A false
    // result is kept and not tried again, while an exception leaves the once flag unset, so the
    // next call starts over.
    std::call_once(once, [] { g_bound = BindAll(g_services); });
    return g_bound;
}

const Services &Host() { return g_services; }

} // namespace varnx
