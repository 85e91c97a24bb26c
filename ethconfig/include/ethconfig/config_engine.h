// The module configuration protocol: discovery, settings, factory reset and
// firmware upload of Ethernet network modules over the library's one UDP
// socket (and a TCP connection for the image). Every operation runs to its
// end in the calling (interface) thread; waits are scaled by the clock.
#ifndef VX_ETHCONFIG_CONFIG_ENGINE_H
#define VX_ETHCONFIG_CONFIG_ENGINE_H

#include <ethconfig/config_clock.h>
#include <ethconfig/config_packet.h>
#include <ethconfig/config_ui.h>

#include <chrono>
#include <list>
#include <memory>

namespace vxecfg {

class CUdpSocket;

enum ConfigResult : int {
    kResultSetupFailed = 0, // only the firmware upload: its connection could not be set up
    kResultOk = 1,
    kResultFailed = 2,      // already reported to the user, or a failed send
    kResultNoAnswer = 3,    // the module did not answer in time
};

class CConfigEngine {
public:
    explicit CConfigEngine(IConfigUi &ui, CConfigClock clock = CConfigClock());
    ~CConfigEngine();
    CConfigEngine(const CConfigEngine &) = delete;
    CConfigEngine &operator=(const CConfigEngine &) = delete;

    // Makes the UDP socket; a failure shows the network error and gives false.
    bool Open();
    void Close();
    bool IsOpen() const;

    // destination in network order, kBroadcast for every module.
    int SendPacket(const ConfigPacket &packet, uint32_t destination);
    int ReceivePacket(ConfigPacket &buffer, std::chrono::seconds wait);
    // Discards every datagram waiting, whatever it holds.
    void FlushReceived();

    // Each answer is put at the head of modules.
    int DiscoverModules(std::list<CEthernetCfg> &modules);
    int QueryModule(CEthernetCfg *record);
    int ConfigureModule(CEthernetCfg &record);
    int ResetModule(CEthernetCfg &record);
    int UpgradeFirmware(HWND owner, CEthernetCfg *record);

private:
    class COperation;
    enum class Received { kPacket, kSilence, kShort, kFailed };

    Received Receive(ConfigPacket &buffer, std::chrono::milliseconds wait);
    int WaitForAck(const CEthernetCfg &record);
    int SendImage(HWND owner, const CEthernetCfg &record, uint16_t version, std::span<const uint8_t> image);
    void Pause(std::chrono::milliseconds time);
    void ShowNetworkError();
    void ShowLibraryMessage(UINT id);
    // The upgrade's own messages go to its owner window; gives kResultFailed.
    int UpgradeFailed(HWND owner, std::string_view text);

    IConfigUi &m_ui;
    CConfigClock m_clock;
    std::unique_ptr<CUdpSocket> m_socket;
    bool m_busy = false;
    bool m_networkErrorShown = false;
};

} // namespace vxecfg

#endif
