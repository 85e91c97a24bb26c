/*
 * Answers the plug-in's ordinal lookups with local functions that keep their state in the current
 * CSupHost and journal most of the calls they get. Constructing a host installs ResolveCurrent as
 * the resolver; a lookup then passes through g_host, its withheld set and the Services table. Load
 * binds the plug-in's exports and has to succeed before UseMember calls through them. Port grants
 * and replies wait in the event queue and timers in their own list, until RunEvents, Advance or
 * RunUntil hands them to the plug-in. Blocks, ports, alarms and timers go out as raw pointers,
 * which the host's lists keep valid.
 */
#include "sup_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <random>
#include <span>
#include <sstream>

#include <platform/registry_key.h>
#include <platform/serialport.h>
#include <strings.h>

// Must match the definition in the stub library by hand: with C linkage the linker does not notice
// a differing parameter list.
extern "C" void OsworksSetResolver(void *(*resolver)(uint32_t));

namespace vxsup {
namespace {

using namespace varnx;

// The innermost living host, null when there is none. ResolveCurrent copes with null, but
// Current() dereferences it, so the services may run only while a host exists.
CSupHost *g_host = nullptr;

// Null becomes the text "(null)" not only in journal lines but also where the result is stored, as
// in port names, alarm texts, areas and text parameters.
std::string Str(const char *s) { return s ? s : "(null)"; }

std::string Hex(uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%llX", static_cast<unsigned long long>(v));
    return b;
}

// The services take blocks as untyped handles, so a handle must be the address of a SupBlock's
// HostBlock part. Null stays null here; callers that follow the result have to check first, as
// TagOf does.
SupBlock *B(void *block) { return static_cast<SupBlock *>(static_cast<HostBlock *>(block)); }
std::string TagOf(void *block) { return block ? B(block)->tag : "(null)"; }

// Heap
void *HAlloc(uint32_t size)
{
    Current().Journal("769 alloc " + std::to_string(size));
    return Current().Alloc(size, false);
}
void *HAllocZeroed(uint32_t count, uint32_t size)
{
    Current().Journal("770 allocZeroed " + std::to_string(count) + " " + std::to_string(size));
    // Widened before multiplying: two 32-bit operands would otherwise wrap at 32 bits, so that
    // 65536 times 65536 would ask for 0 bytes.
    return Current().Alloc(size_t(count) * size, true);
}
void *HRealloc(void *block, uint32_t size)
{
    Current().Journal("771 realloc " + std::to_string(size));
    return Current().Realloc(block, size);
}
void HFree(void *block)
{
    Current().Journal("772 free");
    Current().Free(block);
}
char *HStrdup(const char *text)
{
    Current().Journal("773 strdup '" + Str(text) + "'");
    return Current().Strdup(text);
}

// Host
int32_t HEdition()
{
    Current().Journal("1024 edition " + std::to_string(Current().edition));
    return Current().edition;
}
void *HMainWindow()
{
    // Only the address counts: it is non-null and the same on each call, which is enough for a
    // handle that this host never looks into.
    static int window;
    return &window;
}
void HPlaceDialog(void *, void *parent)
{
    Current().Journal("700 placeDialog parent=" + std::string(parent ? "main" : "none"));
}
int32_t HWriteProfile(void *, const char *section, const char *key, const char *value)
{
    Current().Journal("715 writeProfile " + Str(section) + " " + Str(key) + " " + Str(value));
    Current().SetProfile(Str(section), Str(key), Str(value));
    return 1;
}
int32_t HReadProfile(void *, const char *section, const char *key, const char *def, char *out, int32_t size)
{
    const std::string v = Current().Profile(Str(section), Str(key)).value_or(def ? def : "");
    Current().Journal("717 readProfile " + Str(section) + " " + Str(key));
    if (!out || size <= 0)
        return 0;
    // Leaves room for the terminator: a value of 10 characters read with size 8 gives 7 characters
    // and a zero, and the answer is 7, the length copied and not the full length.
    const size_t n = std::min(v.size(), size_t(size) - 1);
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return int32_t(n);
}

// Blocks
int32_t HClassIndex(void *block)
{
    Current().Journal("566 classIndex " + TagOf(block));
    return block ? B(block)->classIndex : 0;
}
const char *HTag(void *block)
{
    Current().Journal("568 tag " + TagOf(block));
    return block ? B(block)->tag.c_str() : "";
}
// Joins the base and a host-wide counter that starts at 1, so "PID" gives PID1 and then PID2. The
// counter moves on even without a buffer to write to, and a long tag is cut to the buffer's size.
void HProposeTag(HostEdit *edit, const char *base)
{
    const std::string tag = Str(base) + std::to_string(Current().nextTag++);
    Current().Journal("866 proposeTag " + tag);
    if (edit && edit->text && edit->size)
        std::snprintf(edit->text, edit->size, "%s", tag.c_str());
}
// Answers nonzero when the tag cannot be used, which includes an empty one. A free tag is given to
// the new block at once, but it is not entered in takenTags: only names put there from outside
// this function count as taken.
int32_t HTagTaken(void *, void *newBlock, HostEdit *edit)
{
    const std::string tag = edit && edit->text ? edit->text : "";
    const bool taken = tag.empty() || Current().takenTags.count(tag);
    Current().Journal("867 tagTaken " + tag + " " + (taken ? "taken" : "free"));
    if (!taken && newBlock)
        B(newBlock)->tag = tag;
    return taken;
}
void HSetBlockStatus(void *block, int32_t ok)
{
    Current().Journal("844 blockStatus " + TagOf(block) + " " + std::to_string(ok));
    if (block)
        B(block)->status = ok;
}
void HSetUp(void *block, int32_t a, int32_t b)
{
    Current().Journal("357 setUp " + TagOf(block) + " " + std::to_string(a) + " " + std::to_string(b));
}

// Parameters
void *HParameter(void *block, int32_t index)
{
    Current().Journal("358 parameter " + TagOf(block) + " " + std::to_string(index));
    if (!block)
        return nullptr;
    auto &params = B(block)->params;
    auto it = params.find(index);
    // Points into the map's own entry. Map entries do not move, so the handle survives the adding
    // of other parameters.
    return it == params.end() ? nullptr : &it->second;
}
// Rebuilds the answer inside the parameter and returns its address, so the next call for the same
// parameter overwrites it. The text pointer borrows from the parameter's string and holds only
// until that text is changed.
const ParamValue *HParamValue(void *parameter)
{
    if (!parameter)
        return nullptr;
    auto *p = static_cast<SupParam *>(parameter);
    p->value = {};
    if (p->isText) {
        p->value.flags = kParamText;
        p->value.text = p->text.c_str();
    } else {
        p->value.flags = kParamNumber;
        p->value.number = p->number;
    }
    return &p->value;
}
int32_t HStoreNumber(void *block, int32_t index, double value, int32_t)
{
    char v[64];
    // Six significant digits, for the journal only: 1234567 shows as 1.23457e+06 while the
    // parameter keeps the full double.
    std::snprintf(v, sizeof v, "%g", value);
    Current().Journal("281 storeNumber " + TagOf(block) + " " + std::to_string(index) + " " + v);
    Current().SetNumber(*B(block), index, value);
    return 1;
}
int32_t HStoreText(void *block, int32_t index, uint32_t kind, const char *text)
{
    Current().Journal("280 storeText " + TagOf(block) + " " + std::to_string(index) + " " + Hex(kind) + " '" +
                      Str(text) + "'");
    Current().SetText(*B(block), index, Str(text));
    return 1;
}
// Truncates toward zero and accepts each value whose truncated form fits: 2147483647.9 gives
// 2147483647 and -2147483648.5 gives -2147483648. The finite test is needed because NaN would pass
// both comparisons. On refusal the output is left untouched.
int32_t HToInteger(double value, int32_t *out)
{
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0)
        return 0;
    *out = int32_t(value);
    return 1;
}
// Hands out a fresh copy from the tracked heap, which counts in HeapBalance until it is freed. An
// input without an expression gives null.
char *HInputExpression(void *block, int32_t input)
{
    if (!block)
        return nullptr;
    auto &inputs = B(block)->inputs;
    auto it = inputs.find(input);
    return it == inputs.end() ? nullptr : Current().Strdup(it->second.c_str());
}
// Does more than check: an accepted expression is stored as the block's input, where
// HInputExpression finds it. A refused one leaves the earlier expression in place.
int32_t HValidInput(void *block, int32_t input, HostEdit *edit, int32_t, uint32_t kind)
{
    const std::string text = edit && edit->text ? edit->text : "";
    const bool ok = !Current().invalidExpressions.count(text);
    Current().Journal("870 validInput " + std::to_string(input) + " " + Hex(kind) + " '" + text + "' " +
                      (ok ? "ok" : "invalid"));
    if (ok && block)
        B(block)->inputs[input] = text;
    return ok;
}

// Members
int32_t HNextMember(void *block, MemberRef *out, int32_t *cursor)
{
    // Sorts a copy, so the block keeps its members in the order of use. The cursor is an index
    // into the sorted copy, which is rebuilt on each call, so the used list must not change during
    // a walk.
    auto used = B(block)->used;
    std::sort(used.begin(), used.end(), [](auto &a, auto &b) { return a.id < b.id; });
    if (Current().scrambled) {
        // The seed is fixed so that each call of one walk shuffles the same way. With a varying
        // seed the cursor would index a different order each time, repeating some members and
        // missing others.
        std::mt19937 order(7);
        std::shuffle(used.begin(), used.end(), order);
    }
    if (*cursor < 0 || size_t(*cursor) >= used.size())
        return 0;
    *out = used[size_t((*cursor)++)];
    return 1;
}
int32_t HNextMemberValue(void *block, MemberRef *out, MemberValue *value, int32_t *cursor)
{
    auto used = B(block)->used;
    // Orders by code first, unlike HNextMember. For (code 2, id 1) and (code 1, id 5) this walk
    // starts with id 5, the other one with id 1, so a cursor cannot be shared between the two.
    std::sort(used.begin(), used.end(),
              [](auto &a, auto &b) { return a.code != b.code ? a.code < b.code : a.id < b.id; });
    if (*cursor < 0 || size_t(*cursor) >= used.size())
        return 0;
    *out = used[size_t((*cursor)++)];
    const auto &values = B(block)->values;
    // Members without an entry in values still take part in the walk, with one fixed default
    // value.
    const auto it = values.find({out->code, out->id});
    *value = it == values.end() ? MemberValue{1, 0, 0.0} : it->second;
    return 1;
}
int32_t HPostValue(void *block, const ValueRecord *v)
{
    char line[128];
    std::snprintf(line, sizeof line, "275 postValue %s id=0x%08X code=%u kind=%u value=%s", TagOf(block).c_str(),
                  v->memberId, v->memberCode, v->kind,
                  v->kind == 2 ? std::to_string(v->value.logical).c_str() : std::to_string(v->value.number).c_str());
    Current().Journal(line);
    // Keeps a copy, so the record need only live as long as the call.
    B(block)->posted.push_back(*v);
    return 1;
}
int32_t HOutputWritable(void *block, const OutputEntry *e)
{
    const bool ok = !B(block)->refusedOutputs.count(e->memberId);
    char line[80];
    std::snprintf(line, sizeof line, "846 outputWritable id=0x%08X %s", e->memberId, ok ? "yes" : "no");
    Current().Journal(line);
    return ok;
}

// Alarms
int32_t HAddArea(const char *area)
{
    Current().Journal("182 addAlarmArea " + Str(area));
    Current().areas.insert(Str(area));
    return 1;
}
int32_t HRemoveArea(const char *area)
{
    Current().Journal("183 removeAlarmArea " + Str(area));
    Current().areas.erase(Str(area));
    return 1;
}
void *HCreateAlarm(void *block, const char *area, int32_t priority)
{
    Current().Journal("184 createAlarm " + TagOf(block) + " " + Str(area) + " " + std::to_string(priority));
    // The list holds pointers to alarms, not the alarms themselves, so the returned handle stays
    // good when the list grows. HFreeAlarm ends its life.
    Current().alarms.push_back(std::make_unique<SupAlarm>(SupAlarm{B(block), Str(area), priority, 0, false, {}}));
    return Current().alarms.back().get();
}
void HFreeAlarm(void *alarm)
{
    Current().Journal("185 freeAlarm");
    auto &alarms = Current().alarms;
    std::erase_if(alarms, [&](auto &a) { return a.get() == alarm; });
}
// Action 1 raises and any other action clears. Clearing leaves the text and the count of raises,
// so both can still be read after the alarm has gone.
int32_t HSetAlarm(void *alarm, int32_t action, const char *text)
{
    auto *a = static_cast<SupAlarm *>(alarm);
    if (action == 1) {
        Current().Journal("186 raiseAlarm '" + Str(text) + "'");
        a->raised = true;
        ++a->raises;
        a->text = Str(text);
    } else {
        Current().Journal("186 clearAlarm");
        a->raised = false;
    }
    return 1;
}

// Aliases
int32_t HRegisterAlias(void *block, AliasRecord *r, uint32_t flags)
{
    // Without an aliasAnswer hook the answer is 1. For answers 1 and 2 the record's address is
    // kept, not a copy, so the record must stay alive until FreeAliases frees it; for other
    // answers it is not kept here.
    const int32_t answer = Current().aliasAnswer ? Current().aliasAnswer(*r) : 1;
    std::string line = "222 registerAlias " + TagOf(block) + " '" + Str(r->alias) + "' " + Str(r->member) +
                       " flags=" + Hex(flags) + " record=" + Hex(r->flags);
    if (r->scaling) {
        char s[96];
        std::snprintf(s, sizeof s, " min=%g max=%g slope=%.9g offset=%g", r->scaling->minimum, r->scaling->maximum,
                      r->scaling->slope, r->scaling->offset);
        line += s;
    }
    Current().Journal(line + " -> " + std::to_string(answer));
    if (answer == 1 || answer == 2)
        Current().aliases.push_back(r);
    return answer;
}
// Both texts must come from this host's heap. Setting the pointers to null makes a second call on
// the same record do nothing.
void HFreeAliasTexts(AliasRecord *r)
{
    Current().Free(r->alias);
    Current().Free(r->member);
    r->alias = r->member = nullptr;
}

// Ports. Every event reaches the plug-in after the call that caused it has
// returned, through the callback of the port record.
void HListPorts(HostPortList *list)
{
    Current().Journal("1272 listPorts");
    for (const auto &p : Current().PortNames())
        list->add(list->context, p.c_str());
}
// The index is the position in PortNames: with COM1 and COM2 listed, COM2 gives 1. The comparison
// is case-sensitive, and an unknown or null name leaves the output unwritten.
int32_t HPortIndex(const char *name, int32_t *index)
{
    Current().Journal("1260 portIndex " + Str(name));
    const auto ports = Current().PortNames();
    for (size_t i = 0; i < ports.size(); ++i)
        if (name && ports[i] == name) {
            *index = int32_t(i);
            return 1;
        }
    return 0;
}

// Opens the real line of a port that is not scripted, at its first grant (a
// port that cannot be opened then is tried again at the next); false when
// it cannot.
bool OpenLine(SupPort &p)
{
    // A scripted port has no real line, so here it fails only when its name is in unopenable.
    if (Current().responder)
        return !Current().unopenable.count(p.name);
    if (p.line->IsOpen())
        return true;
    CSerialPort::Settings settings;
    settings.baud = std::to_string(p.record.baud);
    settings.timeoutMs = p.record.timeoutMs;
    const bool ok = p.line->Open(p.name, settings);
    Current().Journal("port " + p.name + (ok ? " opened " + p.line->DevicePath() : " cannot be opened"));
    return ok;
}

// Opens nothing yet: it records the port and leaves the line to the first grant. The port record
// is copied, so the callback, baud rate and time-out used later are those of this moment.
void *HOpenPort(void *block, const char *name, PortRecord *record)
{
    char line[160];
    std::snprintf(line, sizeof line, "1261 openPort %s %s size=%u baud=%u timeout=%u phone='%.80s'",
                  TagOf(block).c_str(), Str(name).c_str(), record->size, record->baud, record->timeoutMs,
                  record->phone);
    Current().Journal(line);
    auto port = std::make_unique<SupPort>();
    port->block = block;
    port->name = Str(name);
    port->record = *record;
    Current().openedPorts.push_back(std::move(port));
    return Current().openedPorts.back().get();
}
// Closes the line but leaves the port in openedPorts, because queued grants and replies hold its
// raw pointer and may still run afterwards.
void HClosePort(void *port)
{
    auto *p = static_cast<SupPort *>(port);
    Current().Journal("1263 closePort " + p->name);
    p->line->Close();
    p->open = false;
}
// An answer of 1 means only that the request is queued. The outcome comes later through the
// callback: with the send buffer when the line is there, with null when it could not be opened.
int32_t HRequestPort(void *port)
{
    auto *p = static_cast<SupPort *>(port);
    const bool refused = !p || !p->open || Current().refuseRequests;
    Current().Journal(std::string("1264 requestPort") + (refused ? " refused" : ""));
    if (refused)
        return 0;
    // The callback's third argument tells the events apart: 0 here for a grant, 1 in DeliverReply
    // for a reply.
    Current().Post([p] {
        p->held = OpenLine(*p);
        Current().Journal(std::string("port granted") + (p->held ? "" : " without a line"));
        p->record.callback(p->block, 0, 0, p->held ? p->sendBuffer : nullptr, 0);
    });
    return 1;
}
// Gives up the hold but does not close the line, so OpenLine finds it still open at the next
// grant.
void HReleasePort(void *port)
{
    Current().Journal("1265 releasePort");
    ++Current().releases;
    static_cast<SupPort *>(port)->held = false;
}
uint8_t *HSendBuffer(void *port) { return static_cast<SupPort *>(port)->sendBuffer; }

// What came on the line: up to and including the first carriage return, or
// what arrived before the receive time-out.
std::string ReadReply(SupPort &p)
{
    using namespace std::chrono;
    std::string reply;
    const uint32_t timeout = p.record.timeoutMs; // a packed field: no reference to it
    const auto deadline = steady_clock::now() + milliseconds(timeout);
    while (reply.find('\r') == std::string::npos) {
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            break;
        // Each read may wait only for the time that remains, so bytes trickling in cannot stretch
        // the total. With a time-out of 1000 ms, a piece arriving after 700 ms leaves 300 ms for
        // the rest.
        p.line->SetTimeout(DWORD(left));
        uint8_t buffer[256];
        size_t got = 0;
        if (p.line->ReadAvailable(buffer, got) == CSerialPort::Result::Error)
            break;
        reply.append(reinterpret_cast<const char *>(buffer), got);
    }
    // Bytes behind the first carriage return are dropped, not saved for the next reply: "AB\rCD"
    // gives "AB\r".
    if (const size_t cr = reply.find('\r'); cr != std::string::npos)
        reply.resize(cr + 1);
    return reply;
}

// The plug-in gets the reply with its carriage return; only the journal line goes without. The
// bytes belong to this call's own string, so the pointer is good only during the callback. Silence
// is delivered too, as length 0.
void DeliverReply(SupPort *p, std::string reply)
{
    std::string shown = reply;
    if (!shown.empty() && shown.back() == '\r')
        shown.pop_back();
    Current().Journal("port reply '" + shown + "'");
    p->record.callback(p->block, 0, 1, reinterpret_cast<const uint8_t *>(reply.data()), int32_t(reply.size()));
}

// Writes at once but delivers the reply through the queue. On a real line a port that is not held,
// or a failed purge or write, still returns 1 and shows up later as an empty reply.
int32_t HSend(void *port, const uint8_t *buffer, int32_t length, int32_t)
{
    auto *p = static_cast<SupPort *>(port);
    const std::string sent(reinterpret_cast<const char *>(buffer), length > 0 ? size_t(length) : 0);
    // The frame without its carriage return, so tests can match it.
    std::string frame = sent;
    if (!frame.empty() && frame.back() == '\r')
        frame.pop_back();
    Current().Journal("1266 send " + std::to_string(length) + " " + frame);
    p->frames.push_back(frame);
    if (Current().responder) {
        // The responder is asked now, while the capture is made; only the delivery waits. Its view
        // of the test's state is therefore that of the send.
        Current().Post([p, reply = Current().responder(frame)] { DeliverReply(p, reply); });
        return 1;
    }
    // The purge discards what is still waiting in the receive buffer, so a late answer to an
    // earlier frame is not taken for the answer to this one.
    const bool written = p->held && p->line->Purge(PURGE_RXCLEAR) &&
                         p->line->Write(std::span(reinterpret_cast<const uint8_t *>(sent.data()), sent.size()));
    // The reading happens when the event runs, so whoever runs the events waits there for up to
    // the port's time-out.
    Current().Post([p, written] { DeliverReply(p, written ? ReadReply(*p) : std::string()); });
    return 1;
}

// Timers. A host time value is a count of milliseconds, little-endian.
HostTime ToHostTime(std::chrono::milliseconds ms)
{
    HostTime t{};
    uint64_t v = uint64_t(ms.count());
    // Lowest byte first: 1000 ms is 0x3E8 and becomes E8 03 followed by zeros.
    for (uint8_t &b : t.bytes) {
        b = uint8_t(v);
        v >>= 8;
    }
    return t;
}
std::chrono::milliseconds FromHostTime(const HostTime *t)
{
    uint64_t v = 0;
    // Goes from the highest byte down, undoing ToHostTime: 03 and then E8 give 3 * 256 + 232 =
    // 1000. A null pointer skips the loop and counts as 0 ms.
    for (int i = 5; t && i >= 0; --i)
        v = v << 8 | t->bytes[i];
    return std::chrono::milliseconds(int64_t(v));
}
int32_t HToHostTime(const double *seconds, HostTime *period)
{
    char line[64];
    std::snprintf(line, sizeof line, "1313 toHostTime %g", seconds ? *seconds : 0.0);
    Current().Journal(line);
    // The upper limit keeps the result within the six bytes that FromHostTime reads: 1e9 seconds
    // are 1e12 ms, and six bytes hold about 2.8e14. Valid values round to the nearest millisecond,
    // so 1.5 gives 1500.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 1e9)
        return 0;
    *period = ToHostTime(std::chrono::milliseconds(std::llround(*seconds * 1000)));
    return 1;
}
void *HCreateTimer(void *block, int32_t, int32_t kind, const HostTime *start, const HostTime *period, int32_t,
                   int32_t code)
{
    const auto p = FromHostTime(period);
    Current().Journal("1300 createTimer " + TagOf(block) + " kind=" + std::to_string(kind) + " start=" +
                      std::to_string(FromHostTime(start).count()) + " period=" + std::to_string(p.count()) +
                      " code=" + std::to_string(code));
    // The timer is created stopped, with its first due time counted from now.
    Current().timers.push_back(std::make_unique<SupTimer>(
        SupTimer{block, uint32_t(code), p, Current().Now() + FromHostTime(start), false}));
    return Current().timers.back().get();
}
// Lets FireDue consider the timer but does not move its due time: a timer created at 1000 ms with
// a start of 200 ms is due at 1200 ms even when started at 1100 ms.
int32_t HStartTimer(void *timer, int32_t)
{
    Current().Journal("1302 startTimer");
    static_cast<SupTimer *>(timer)->running = true;
    return 1;
}
// Begins a full new period from now and drops what was left of the old one: a change to 250 ms at
// time 1000 makes the timer due at 1250. Whether it is running stays as it was.
int32_t HChangeTimer(void *timer, const HostTime *period)
{
    auto *t = static_cast<SupTimer *>(timer);
    t->period = FromHostTime(period);
    t->due = Current().Now() + t->period;
    Current().Journal("1303 changeTimer period=" + std::to_string(t->period.count()));
    return 1;
}
void HFreeTimer(void *timer)
{
    Current().Journal("1301 freeTimer");
    std::erase_if(Current().timers, [&](auto &t) { return t.get() == timer; });
}

// The table erases the function types, so the compiler cannot catch a mismatch: each function here
// must have exactly the signature with which the plug-in calls its ordinal.
const std::map<uint32_t, void *> &Services()
{
    using namespace varnx::ord;
    auto f = [](auto fn) { return reinterpret_cast<void *>(fn); };
    static const std::map<uint32_t, void *> table = {
        {kAlloc, f(HAlloc)}, {kAllocZeroed, f(HAllocZeroed)}, {kRealloc, f(HRealloc)}, {kFree, f(HFree)},
        {kStrdup, f(HStrdup)}, {kEdition, f(HEdition)}, {kMainWindow, f(HMainWindow)},
        {kPlaceDialog, f(HPlaceDialog)}, {kWriteProfile, f(HWriteProfile)}, {kReadProfile, f(HReadProfile)},
        {kClassIndex, f(HClassIndex)}, {kTag, f(HTag)}, {kProposeTag, f(HProposeTag)}, {kTagTaken, f(HTagTaken)},
        {kSetBlockStatus, f(HSetBlockStatus)}, {kSetUp, f(HSetUp)}, {kParameter, f(HParameter)},
        {kParamValue, f(HParamValue)}, {kStoreNumber, f(HStoreNumber)}, {kStoreText, f(HStoreText)},
        {kToInteger, f(HToInteger)}, {kInputExpression, f(HInputExpression)}, {kValidInput, f(HValidInput)},
        {kNextMember, f(HNextMember)}, {kNextMemberValue, f(HNextMemberValue)}, {kPostValue, f(HPostValue)},
        {kOutputWritable, f(HOutputWritable)}, {kAddAlarmArea, f(HAddArea)}, {kRemoveAlarmArea, f(HRemoveArea)},
        {kCreateAlarm, f(HCreateAlarm)}, {kFreeAlarm, f(HFreeAlarm)}, {kSetAlarm, f(HSetAlarm)},
        {kRegisterAlias, f(HRegisterAlias)}, {kFreeAliasTexts, f(HFreeAliasTexts)}, {kListPorts, f(HListPorts)},
        {kPortIndex, f(HPortIndex)}, {kOpenPort, f(HOpenPort)}, {kClosePort, f(HClosePort)},
        {kRequestPort, f(HRequestPort)}, {kReleasePort, f(HReleasePort)}, {kSendBuffer, f(HSendBuffer)},
        {kSend, f(HSend)}, {kToHostTime, f(HToHostTime)}, {kCreateTimer, f(HCreateTimer)},
        {kStartTimer, f(HStartTimer)}, {kChangeTimer, f(HChangeTimer)}, {kFreeTimer, f(HFreeTimer)},
    };
    return table;
}

// Looks up g_host at each call, so a nested host takes over lookups without a resolver of its own.
void *ResolveCurrent(uint32_t ordinal) { return g_host ? g_host->Resolve(ordinal) : nullptr; }

} // namespace

// Valid only while a host exists; there is no null check.
CSupHost &Current() { return *g_host; }

// Remembers the host that was current, so hosts can nest.
CSupHost::CSupHost() : m_previous(g_host)
{
    g_host = this;
    OsworksSetResolver(&ResolveCurrent);
}

// Hosts must end in the reverse order of their making, since each puts back the one it found.
// Leftover blocks go straight to std::free, because CSupHost::Free would erase entries from the
// map during the walk over it.
CSupHost::~CSupHost()
{
    // The plug-in stays loaded to the end of the process: unloading it would
    // unload the Qt libraries it brought, whose start-up allocations Qt never
    // frees.
    for (auto &[p, size] : m_heap)
        std::free(p);
    // A host made inside a test's own gives the services back to it.
    g_host = m_previous;
    OsworksSetResolver(g_host ? &ResolveCurrent : nullptr);
}

// Tries each export even after one is missing, so the error text names the last one not found.
// RTLD_NOW makes unresolved functions fail here and not at their first call.
bool CSupHost::Load(const std::string &path)
{
    const std::string file = path.empty() ? std::string(VXSUP_PLUGIN_PATH) : path;
    m_library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        m_error = dlerror();
        return false;
    }
    bool ok = true;
    auto bind = [&](auto &slot, const char *name) {
        void *sym = dlsym(m_library, name);
        // The slot arrives as a reference, and the reference has to be stripped to get the
        // function pointer type to cast to.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(sym);
        if (!sym) {
            m_error = std::string("missing export ") + name;
            ok = false;
        }
    };
// One name serves as both field and symbol, so the fields of VarnxExports must be spelled exactly
// like the plug-in's exports.
#define VXSUP_BIND(n) bind(m_exports.n, #n)
    VXSUP_BIND(GetOstrelClassInfo); VXSUP_BIND(LoadClass); VXSUP_BIND(FreeClass); VXSUP_BIND(CreateBlock);
    VXSUP_BIND(ReviseBlock); VXSUP_BIND(CreateVarnxProc); VXSUP_BIND(Deserialize); VXSUP_BIND(NotifyRestoreState);
    VXSUP_BIND(ValidateParams); VXSUP_BIND(Initialize); VXSUP_BIND(EnumerateMembers); VXSUP_BIND(ValidateMember);
    VXSUP_BIND(UpdateMemberStatus); VXSUP_BIND(ReceiveDatagram); VXSUP_BIND(CommPortFunc); VXSUP_BIND(FreeBlock);
    VXSUP_BIND(VarnxLoadString);
#undef VXSUP_BIND
    receiveDatagram = m_exports.ReceiveDatagram;
    return ok;
}

void CSupHost::Journal(std::string line)
{
    if (echo)
        std::printf("%s\n", line.c_str());
    journal.push_back(std::move(line));
}

bool CSupHost::Journaled(const std::string &part) const
{
    for (const auto &l : journal)
        if (l.find(part) != std::string::npos)
            return true;
    return false;
}

// Always moves: growing 8 bytes to 16 copies 8 into a new block whose rest is zero. A null or
// unknown block makes it a plain zeroed allocation, and if the allocation fails the old block
// stays valid.
void *CSupHost::Realloc(void *block, size_t size)
{
    void *n = Alloc(size, true);
    auto it = m_heap.find(block);
    if (n && it != m_heap.end()) {
        std::memcpy(n, block, std::min(size, it->second));
        Free(block);
    }
    return n;
}

// The reference stays valid when more blocks are added, because the list holds pointers and the
// blocks themselves do not move.
SupBlock &CSupHost::AddBlock(const std::string &tag)
{
    blocks.push_back(std::make_unique<SupBlock>());
    blocks.back()->tag = tag;
    return *blocks.back();
}

// Only switches the kind and sets the number; an earlier text stays in the parameter but is no
// longer read.
void CSupHost::SetNumber(SupBlock &b, int32_t index, double v)
{
    auto &p = b.params[index];
    p.isText = false;
    p.number = v;
}

void CSupHost::SetText(SupBlock &b, int32_t index, const std::string &v)
{
    auto &p = b.params[index];
    p.isText = true;
    p.text = v;
}

// Nothing is converted: a parameter holding the text "5" gives no number, just like an index that
// was never set. Text answers in the same way for numbers.
std::optional<double> CSupHost::Number(const SupBlock &b, int32_t index) const
{
    auto it = b.params.find(index);
    if (it == b.params.end() || it->second.isText)
        return std::nullopt;
    return it->second.number;
}

std::optional<std::string> CSupHost::Text(const SupBlock &b, int32_t index) const
{
    auto it = b.params.find(index);
    if (it == b.params.end() || !it->second.isText)
        return std::nullopt;
    return it->second.text;
}

// The plug-in refuses a name by answering 0xFFFF, and then nothing changes. Otherwise the member
// is added before the plug-in hears of its new status, so an enumeration made during that call
// already includes it. Using a name twice adds it twice.
bool CSupHost::UseMember(SupBlock &b, const std::string &name)
{
    uint32_t out[2] = {};
    if (m_exports.ValidateMember(&b, name.c_str(), out) == 0xFFFF)
        return false;
    b.used.push_back({out[0], out[1]});
    m_exports.UpdateMemberStatus(&b, 0x20, nullptr, out[1]);
    return true;
}

// The record goes last, since the steps before it read its pointers. Texts, scaling and record
// must all come from this host's heap; a missing scaling is a null that Free ignores.
void CSupHost::FreeAliases()
{
    for (AliasRecord *r : aliases) {
        HFreeAliasTexts(r);
        Free(r->scaling);
        Free(r);
    }
    aliases.clear();
}

std::optional<std::string> CSupHost::Profile(const std::string &section, const std::string &key) const
{
    std::ifstream in(profileFile);
    std::string line;
    const std::string want = "[" + section + "]" + key + "=";
    std::optional<std::string> found;
    // Reads to the end because SetProfile only appends: after "[S]K=1" and "[S]K=2" the later line
    // has to win, giving "2". Stopping at the first match would return outdated values.
    while (std::getline(in, line))
        if (line.starts_with(want))
            found = line.substr(want.size());
    return found;
}

void CSupHost::SetProfile(const std::string &section, const std::string &key, const std::string &value)
{
    if (profileFile.empty())
        return;
    std::ofstream out(profileFile, std::ios::app);
    out << "[" << section << "]" << key << "=" << value << "\n";
}

void CSupHost::Post(std::function<void()> event) { m_events.push_back(std::move(event)); }

// Each event leaves the queue before it runs, since it may post others. Those run in the same
// call, so the queue is empty on return.
void CSupHost::RunEvents()
{
    while (!m_events.empty()) {
        auto event = std::move(m_events.front());
        m_events.pop_front();
        event();
    }
}

std::vector<std::string> CSupHost::PortNames() const
{
    if (!portsFromRegistry)
        return ports;
    std::vector<std::string> names;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports", KEY_READ) == ERROR_SUCCESS)
        key.ForEachValue([&](const RegistryValue &v) {
            // Takes names that start with COM in either case and have at least one more character,
            // so "com3" counts and a bare "COM" does not. If the key cannot be opened the list is
            // empty.
            if (v.name.size() > 3 && strncasecmp(v.name.c_str(), "COM", 3) == 0)
                names.push_back(v.name);
        });
    return names;
}

// Constructor and destructor are defined here because the header only declares CSerialPort, and
// the unique_ptr needs the full type to delete it.
SupPort::SupPort() : line(std::make_unique<CSerialPort>()) {}
SupPort::~SupPort() = default;

// Both clocks count from 0 at the making of the host, so due times have the same meaning in either
// mode.
std::chrono::milliseconds CSupHost::Now() const
{
    using namespace std::chrono;
    return realTime ? duration_cast<milliseconds>(steady_clock::now() - m_start) : m_virtualNow;
}

// Fires one timer at most. The strict comparison gives the turn to the timer earlier in the list
// when two are due at the same moment.
bool CSupHost::FireDue(std::chrono::milliseconds until)
{
    SupTimer *next = nullptr;
    for (auto &t : timers)
        if (t->running && t->due <= until && (!next || t->due < next->due))
            next = t.get();
    if (!next)
        return false;
    // The virtual clock steps to the due time, so the plug-in's handler sees that moment as now.
    // The maximum keeps an overdue timer from turning the clock back.
    if (!realTime)
        m_virtualNow = std::max(m_virtualNow, next->due);
    // A period of 0 would never let time move on.
    next->due += std::max(next->period, std::chrono::milliseconds(1));
    // Example: due at 1000 with a period of 100, served at 1350. The next due time 1100 has passed
    // too, so it becomes 1450 and the missed periods give no deliveries of their own.
    if (realTime && next->due < Now()) // behind: skip the missed periods
        next->due = Now() + next->period;
    ValueRecord v{};
    v.memberCode = next->code;
    v.kind = 2;
    v.value.logical = 1;
    Journal("timer delivers " + std::to_string(next->code) + " to " + TagOf(next->block));
    // The due time was moved on beforehand, and the timer is not touched after this call, because
    // the handler may change or free it.
    if (receiveDatagram)
        receiveDatagram(next->block, &v);
    return true;
}

void CSupHost::Advance(std::chrono::milliseconds span)
{
    // With a timer due at 100 and a period of 100, advancing from 0 by 250 fires it at 100 and
    // 200, leaves it due at 300 and ends at 250. Events run between the firings, so what one timer
    // causes is done before the next.
    const auto until = m_virtualNow + span;
    RunEvents();
    while (FireDue(until))
        RunEvents();
    m_virtualNow = until;
    RunEvents();
}

void CSupHost::RunUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto until = Now() + limit;
    while (!done() && Now() < until) {
        // Takes a single event instead of calling RunEvents, so that done is asked after each.
        // Waiting events go before due timers.
        if (!m_events.empty()) {
            auto event = std::move(m_events.front());
            m_events.pop_front();
            event();
            continue;
        }
        if (FireDue(Now()))
            continue;
        // The next moment at which something can happen: the earliest running timer, or the limit
        // when none comes sooner.
        auto wake = until;
        for (auto &t : timers)
            if (t->running)
                wake = std::min(wake, t->due);
        // Virtual time jumps there without waiting. With no timer running it jumps to the limit,
        // which ends the loop.
        if (!realTime) {
            m_virtualNow = std::max(m_virtualNow, wake);
            continue;
        }
        std::this_thread::sleep_until(m_start + wake);
    }
}

void *CSupHost::Resolve(uint32_t ordinal)
{
    // Checked before the table, so a withheld ordinal looks to the plug-in just like an unknown
    // one.
    if (withheld.count(ordinal))
        return nullptr;
    auto it = Services().find(ordinal);
    return it == Services().end() ? nullptr : it->second;
}

void *CSupHost::Alloc(size_t size, bool zeroed)
{
    // A request for 0 bytes still reserves one, so null means failure and nothing else. The map
    // records the size asked for, here 0, and Realloc copies by that figure.
    void *p = zeroed ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (p)
        m_heap[p] = size;
    return p;
}

void CSupHost::Free(void *p)
{
    if (!p)
        return;
    // Only pointers found in the map are freed. A second free of the same block, or a foreign
    // pointer, leaves a journal line that a test can look for instead of corrupting the real heap.
    if (m_heap.erase(p) == 0) {
        Journal("772 free of an unknown block");
        return;
    }
    std::free(p);
}

// Null is copied as an empty text, so the result is null only when the allocation fails. The copy
// includes the terminator.
char *CSupHost::Strdup(const char *text)
{
    const size_t n = std::strlen(text ? text : "");
    auto *p = static_cast<char *>(Alloc(n + 1, false));
    if (p)
        std::memcpy(p, text ? text : "", n + 1);
    return p;
}

} // namespace vxsup
