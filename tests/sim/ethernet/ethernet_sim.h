// A simulated Ethernet network module with its I/O modules, serving their
// named data items (item_table.h) over the session wire protocol
// (sirel/sirelwire.h) on a loopback address. Tests drive it in-process:
// values, status bits, faults, and what was written to it.
//
// Item names in this interface are the ones that follow the host in an item
// name, e.g. "VX\1\00" or "GL\Flow"; any form the module accepts will do
// (such as "VX\01\00").
#ifndef VX_ETHSIM_ETHERNET_SIM_H
#define VX_ETHSIM_ETHERNET_SIM_H

#include "item_table.h"
#include "module_desc.h"
#include <platform/unique_fd.h>

#include <sirel/osdynam.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vxethsim {

struct WriteRecord {
    std::string item; // canonical name
    OsdValue value;   // as stored
};

class EthernetModuleSim {
public:
    explicit EthernetModuleSim(ModuleDesc networkModule = NetworkModuleDesc());
    ~EthernetModuleSim();
    EthernetModuleSim(const EthernetModuleSim &) = delete;
    EthernetModuleSim &operator=(const EthernetModuleSim &) = delete;

    // Puts an I/O module at position 1 to 15 (false otherwise). Rebuilds the
    // module items: values and faults set before go back to their defaults,
    // and existing subscriptions to items that no longer exist stay silent.
    bool PlaceModule(unsigned position, ModuleDesc module);
    void SetFirmwareVersion(std::string version);

    // Listens on address (a 127.x.y.z address) and port (0: one the system
    // picks). False when it cannot; a running simulator is stopped first.
    bool Start(const std::string &address = "127.0.0.1", uint16_t port = 0);
    void Stop();
    uint16_t Port() const;
    std::string Address() const;

    // Values. Setting a value or status bits stamps the time and sends the
    // item to its subscribers. False for names the module does not have.
    bool SetValue(std::string_view item, const OsdValue &value);
    bool SetStatusBits(std::string_view item, DWORD bits);
    std::optional<OsdValue> Value(std::string_view item) const;
    std::optional<uint64_t> Time(std::string_view item) const;
    // A real-time data point "GL\<name>", made when missing.
    void SetDataPoint(std::string_view name, const OsdValue &value);

    // Faults.
    void DropLink();    // closes every connection and refuses new ones ...
    void RestoreLink(); // ... until this
    void SetSilent(bool silent); // keeps connections but neither reads nor answers
    bool SetWriteFault(std::string_view item, WriteFault fault);
    bool HideItem(std::string_view item, bool hidden = true);
    bool SetNoFirstData(std::string_view item, bool on = true);
    // The module at position runs a firmware without deadband: its deadband
    // item holds no text and takes writes in without applying them (off:
    // every deadband 0 again). False when the position holds no module with
    // deadband.
    bool SetFirmwareWithoutDeadband(unsigned position, bool on = true);

    // What happened.
    std::vector<WriteRecord> Writes() const;
    void ClearWrites();
    size_t ConnectionCount() const;
    // Subscriptions over all connections; to one item when given.
    size_t SubscriptionCount(std::string_view item = {}) const;
    // Waits (at most timeout) until SubscriptionCount (item) >= count.
    bool WaitForSubscriptions(size_t count, std::chrono::milliseconds timeout,
                              std::string_view item = {}) const;

    // The canonical name of point p of the module at position.
    std::string PointName(unsigned position, unsigned point) const;

private:
    struct Connection;
    void Run();
    void Rebuild();
    void Wake();
    void Accept();
    bool Serve(Connection &c);
    bool Flush(Connection &c);
    void Process(Connection &c, const std::string &body);
    void SendData(Connection &c, uint32_t subId, const DataItem &item);
    void Publish(const std::string &name, const DataItem &item);
    void Queue(Connection &c, const std::optional<std::string> &frame);
    std::optional<std::string> Resolve(std::string_view item) const;

    mutable std::mutex m_mutex;
    ModuleDesc m_network;
    std::map<unsigned, ModuleDesc> m_modules;
    std::string m_version = "1.00";
    ItemTable m_items;
    std::vector<WriteRecord> m_writes;
    std::vector<std::unique_ptr<Connection>> m_connections;
    bool m_linkDown = false;
    bool m_silent = false;

    std::string m_address;
    uint16_t m_port = 0;
    vx::UniqueFd m_listen;
    vx::UniqueFd m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Sets the port of host for the session library (in the registry of
// VARNEX_REGISTRY_DIR); false when the registry cannot be written.
bool RegisterSirelPort(const std::string &host, uint16_t port);

} // namespace vxethsim

#endif
