// The services of the supervisory host, reached through its library's one
// resolver: OsworksOrdinal(n) gives the function of ordinal n. Every ordinal
// the plug-in uses is bound once, at its first export call; one that the host
// does not give makes the binding fail, and every export then fails.
// On x86-64 Linux there is one calling convention, so the host's
// callee-cleans convention needs no attribute.
#ifndef VX_HOSTDRIVER_OSWORKS_H
#define VX_HOSTDRIVER_OSWORKS_H

#include <cstddef>
#include <cstdint>

extern "C" void *OsworksOrdinal(uint32_t ordinal);

namespace varnx {

#pragma pack(push, 1)
// A host time value (start and period of timers).
struct HostTime {
    uint8_t bytes[6];
};
static_assert(sizeof(HostTime) == 6);
#pragma pack(pop)

// One used member as the host enumerates it.
struct MemberRef {
    uint32_t id;
    uint32_t code;
};
static_assert(sizeof(MemberRef) == 8);

// The value of a member as the host hands it out.
struct MemberValue {
    uint32_t kind; // 1 none, 2 logical, 4 numeric
    uint32_t reserved;
    double value;
};
static_assert(sizeof(MemberValue) == 16 && offsetof(MemberValue, value) == 8);

// What a parameter holds (ordinal 575).
struct ParamValue {
    uint32_t flags; // 4 number, 8 text
    uint32_t reserved;
    union {
        double number;
        const char *text;
    };
};
static_assert(sizeof(ParamValue) == 16);
constexpr uint32_t kParamNumber = 4;
constexpr uint32_t kParamText = 8;

// An edit field of a dialog as the host sees it: the host reads its text and
// may propose one into it (ordinals 866, 867, 870).
struct HostEdit {
    char *text;
    uint32_t size; // bytes of text, the terminating zero included
};

// A port list of a dialog: the host adds every port it knows (ordinal 1272).
struct HostPortList {
    void *context;
    void (*add)(void *context, const char *name);
};

struct AliasRecord;
struct PortRecord;
struct ValueRecord;
struct OutputEntry;

// Every service the plug-in uses, by ordinal.
struct Services {
    // Heap
    void *(*alloc)(uint32_t size);                          // 769
    void *(*allocZeroed)(uint32_t count, uint32_t size);    // 770
    void *(*realloc)(void *block, uint32_t size);           // 771
    void (*free)(void *block);                              // 772
    char *(*strdup)(const char *text);                      // 773
    // Host
    int32_t (*edition)();                                   // 1024
    void *(*mainWindow)();                                  // 563
    void (*placeDialog)(void *dialog, void *parent);        // 700
    int32_t (*writeProfile)(void *module, const char *section, const char *key, const char *value); // 715
    int32_t (*readProfile)(void *module, const char *section, const char *key, const char *def, char *out,
                           int32_t size);                   // 717
    // Blocks
    int32_t (*classIndex)(void *block);                     // 566
    const char *(*tag)(void *block);                        // 568
    void (*proposeTag)(HostEdit *edit, const char *base);   // 866
    int32_t (*tagTaken)(void *oldBlock, void *newBlock, HostEdit *edit); // 867
    void (*setBlockStatus)(void *block, int32_t ok);        // 844
    void (*setUp)(void *block, int32_t zero, int32_t limit); // 357
    // Parameters
    void *(*parameter)(void *block, int32_t index);         // 358
    const ParamValue *(*paramValue)(void *parameter);       // 575
    int32_t (*storeNumber)(void *block, int32_t index, double value, int32_t zero); // 281
    int32_t (*storeText)(void *block, int32_t index, uint32_t kind, const char *text); // 280
    int32_t (*toInteger)(double value, int32_t *out);      // 653
    char *(*inputExpression)(void *block, int32_t input);   // 355
    int32_t (*validInput)(void *block, int32_t input, HostEdit *edit, int32_t zero, uint32_t kind); // 870
    // Members
    int32_t (*nextMember)(void *block, MemberRef *out, int32_t *cursor);                    // 561
    int32_t (*nextMemberValue)(void *block, MemberRef *out, MemberValue *value, int32_t *cursor); // 562
    int32_t (*postValue)(void *block, const ValueRecord *value);                           // 275
    int32_t (*outputWritable)(void *block, const OutputEntry *entry);                      // 846
    // Alarms
    int32_t (*addAlarmArea)(const char *area);              // 182
    int32_t (*removeAlarmArea)(const char *area);           // 183
    void *(*createAlarm)(void *block, const char *area, int32_t priority); // 184
    void (*freeAlarm)(void *alarm);                         // 185
    int32_t (*setAlarm)(void *alarm, int32_t action, const char *text); // 186
    // Aliases
    int32_t (*registerAlias)(void *block, AliasRecord *record, uint32_t flags); // 222
    void (*freeAliasTexts)(AliasRecord *record);            // 220
    // Ports
    void (*listPorts)(HostPortList *list);                  // 1272
    int32_t (*portIndex)(const char *name, int32_t *index); // 1260
    void *(*openPort)(void *block, const char *name, PortRecord *record); // 1261
    void (*closePort)(void *port);                          // 1263
    int32_t (*requestPort)(void *port);                     // 1264
    void (*releasePort)(void *port);                        // 1265
    uint8_t *(*sendBuffer)(void *port);                     // 1267
    int32_t (*send)(void *port, const uint8_t *buffer, int32_t length, int32_t one); // 1266
    // Timers
    int32_t (*toHostTime)(const double *seconds, HostTime *period); // 1313
    void *(*createTimer)(void *block, int32_t zero, int32_t kind, const HostTime *start, const HostTime *period,
                         int32_t zero2, int32_t code);      // 1300
    int32_t (*startTimer)(void *timer, int32_t one);        // 1302
    int32_t (*changeTimer)(void *timer, const HostTime *period); // 1303
    void (*freeTimer)(void *timer);                         // 1301
};

// Binds every service on the first call; false when one is missing (then
// and at every later call).
bool BindServices();
// The bound services; only after BindServices() answered true.
const Services &Host();

// Ordinals, for the host side and the tests.
namespace ord {
enum : uint32_t {
    kAlloc = 769, kAllocZeroed = 770, kRealloc = 771, kFree = 772, kStrdup = 773,
    kEdition = 1024, kMainWindow = 563, kPlaceDialog = 700, kWriteProfile = 715, kReadProfile = 717,
    kClassIndex = 566, kTag = 568, kProposeTag = 866, kTagTaken = 867, kSetBlockStatus = 844, kSetUp = 357,
    kParameter = 358, kParamValue = 575, kStoreNumber = 281, kStoreText = 280, kToInteger = 653,
    kInputExpression = 355, kValidInput = 870,
    kNextMember = 561, kNextMemberValue = 562, kPostValue = 275, kOutputWritable = 846,
    kAddAlarmArea = 182, kRemoveAlarmArea = 183, kCreateAlarm = 184, kFreeAlarm = 185, kSetAlarm = 186,
    kRegisterAlias = 222, kFreeAliasTexts = 220,
    kListPorts = 1272, kPortIndex = 1260, kOpenPort = 1261, kClosePort = 1263, kRequestPort = 1264,
    kReleasePort = 1265, kSendBuffer = 1267, kSend = 1266,
    kToHostTime = 1313, kCreateTimer = 1300, kStartTimer = 1302, kChangeTimer = 1303, kFreeTimer = 1301,
};
} // namespace ord

} // namespace varnx

#endif
