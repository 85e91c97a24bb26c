// The stand-in supervisory host: the services the plug-in binds by ordinal,
// with a journal line per call, and the plug-in loaded by absolute path.
// Events (value deliveries, port grants and replies, timers) are queued and
// reach the plug-in from RunEvents, Advance or RunUntil, never from inside a
// service call.
#ifndef VX_TESTS_SUP_HOST_H
#define VX_TESTS_SUP_HOST_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contract.h"
#include "osworks.h"

class CSerialPort;

namespace vxsup {

struct SupParam {
    bool isText = false;
    double number = 0;
    std::string text;
    varnx::ParamValue value{};
};

struct SupBlock : varnx::HostBlock {
    SupBlock() : varnx::HostBlock{nullptr} {}
    std::string tag;
    int32_t classIndex = 0;
    std::map<int32_t, SupParam> params;
    std::vector<varnx::MemberRef> used;
    // The values the host hands out with the used output members, by
    // (code, id); members without one have none.
    std::map<std::pair<uint32_t, uint32_t>, varnx::MemberValue> values;
    std::set<uint32_t> refusedOutputs; // ids whose writing the host does not allow
    std::map<int32_t, std::string> inputs;
    std::vector<varnx::ValueRecord> posted;
    int32_t status = -1;
};

struct SupAlarm {
    SupBlock *block;
    std::string area;
    int32_t priority;
    int raises = 0;
    bool raised = false;
    std::string text;
};

// What answers a frame on a scripted port: the reply, empty for silence.
using Responder = std::function<std::string(const std::string &frame)>;

struct SupPort {
    SupPort();
    ~SupPort();
    void *block = nullptr;
    std::string name;
    varnx::PortRecord record{};
    bool open = true;
    bool held = false;
    std::unique_ptr<CSerialPort> line; // the real line, when not scripted
    uint8_t sendBuffer[256] = {};
    std::vector<std::string> frames;   // sent, without the carriage return
};

// A timer that delivers a member code to its block.
struct SupTimer {
    void *block;
    uint32_t code;
    std::chrono::milliseconds period;
    std::chrono::milliseconds due;
    bool running = false;
};

// The plug-in's exports, bound by name.
struct VarnxExports {
    uint32_t (*GetOstrelClassInfo)(int32_t *, void **);
    int32_t (*LoadClass)(void *);
    int32_t (*FreeClass)(void *);
    int32_t (*CreateBlock)(void *, void *);
    int32_t (*ReviseBlock)(void *, void *);
    intptr_t (*CreateVarnxProc)(void *, uint32_t, uintptr_t, intptr_t);
    int32_t (*Deserialize)(void *, void *);
    int32_t (*NotifyRestoreState)(void *);
    int32_t (*ValidateParams)(void *);
    int32_t (*Initialize)(void *);
    uint32_t (*EnumerateMembers)(void *, int32_t *, char *, int32_t);
    uint32_t (*ValidateMember)(void *, const char *, uint32_t *);
    int32_t (*UpdateMemberStatus)(void *, uint32_t, void *, uint32_t);
    int32_t (*ReceiveDatagram)(void *, const varnx::ValueRecord *);
    int32_t (*CommPortFunc)(void *, int32_t, int32_t, const uint8_t *, int32_t);
    int32_t (*FreeBlock)(void *);
    int32_t (*VarnxLoadString)(uint32_t, char *, int32_t);
};

class CSupHost {
public:
    CSupHost();
    ~CSupHost();
    CSupHost(const CSupHost &) = delete;
    CSupHost &operator=(const CSupHost &) = delete;

    // Loads the plug-in (default: the build's varnx.cbx); false with the
    // reason in Error().
    bool Load(const std::string &path = {});
    const VarnxExports &Plugin() const { return m_exports; }
    const std::string &Error() const { return m_error; }

    // Journal
    std::vector<std::string> journal;
    bool echo = false; // also print each line as it is made
    void Journal(std::string line);
    bool Journaled(const std::string &part) const;

    // Host settings the scenario or the test chooses
    int32_t edition = 7;
    std::vector<std::string> ports{"COM1", "COM2"};
    // Lists the COMn names of the registry's Ports mapping instead.
    bool portsFromRegistry = false;
    std::vector<std::string> PortNames() const;
    std::string profileFile;
    std::set<uint32_t> withheld;           // ordinals not given
    std::set<std::string> takenTags;
    std::set<std::string> invalidExpressions;
    std::function<int32_t(const varnx::AliasRecord &)> aliasAnswer; // default: 1

    // Blocks and their parameters
    std::vector<std::unique_ptr<SupBlock>> blocks;
    SupBlock &AddBlock(const std::string &tag);
    void SetNumber(SupBlock &b, int32_t index, double v);
    void SetText(SupBlock &b, int32_t index, const std::string &v);
    std::optional<double> Number(const SupBlock &b, int32_t index) const;
    std::optional<std::string> Text(const SupBlock &b, int32_t index) const;
    // Validates the name with the plug-in and marks the member used.
    bool UseMember(SupBlock &b, const std::string &name);

    // Heap
    size_t HeapBalance() const { return m_heap.size(); }

    // What the plug-in made
    std::vector<std::unique_ptr<SupAlarm>> alarms;
    std::set<std::string> areas;
    std::vector<varnx::AliasRecord *> aliases;
    std::vector<std::unique_ptr<SupPort>> openedPorts;
    std::vector<std::unique_ptr<SupTimer>> timers;
    // Frees the kept alias records (their texts with 220).
    void FreeAliases();

    // Profile strings
    std::optional<std::string> Profile(const std::string &section, const std::string &key) const;
    void SetProfile(const std::string &section, const std::string &key, const std::string &value);

    // Port service. With a responder every port is scripted (frames answered
    // in-process); without one, ports open the terminal that the Ports
    // mapping names.
    Responder responder;
    bool refuseRequests = false;      // 1264 answers 0
    std::set<std::string> unopenable; // scripted ports that cannot be opened
    bool scrambled = false;           // 561 enumerates in a scrambled order
    size_t releases = 0;              // ports given back (poll cycles ended)

    // Where timers deliver (bound by Load; in-process tests set it).
    int32_t (*receiveDatagram)(void *, const varnx::ValueRecord *) = nullptr;

    // Events
    void Post(std::function<void()> event);
    void RunEvents();

    // Clock: virtual (unit tests) or real (the program). Advance moves the
    // virtual clock and runs the timers that fall due on the way; RunUntil
    // runs events and timers until done answers true (asked after each) or
    // the limit has passed, sleeping on real time until the next timer.
    bool realTime = false;
    std::chrono::milliseconds Now() const;
    void Advance(std::chrono::milliseconds span);
    void RunUntil(const std::function<bool()> &done, std::chrono::milliseconds limit);

    // The service table the resolver answers from (for the ordinals' functions).
    void *Resolve(uint32_t ordinal);

    // Service implementations' access.
    void *Alloc(size_t size, bool zeroed);
    void *Realloc(void *block, size_t size);
    void Free(void *p);
    char *Strdup(const char *text);
    uint32_t nextTag = 1;

private:
    // Runs the earliest timer due by then; false when none is.
    bool FireDue(std::chrono::milliseconds until);

    CSupHost *m_previous;
    std::map<void *, size_t> m_heap;
    std::chrono::milliseconds m_virtualNow{0};
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::deque<std::function<void()>> m_events;
    void *m_library = nullptr;
    VarnxExports m_exports{};
    std::string m_error;
};

// The host of the running test or program.
CSupHost &Current();

} // namespace vxsup

#endif
