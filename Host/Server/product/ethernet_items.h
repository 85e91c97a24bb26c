// Devices and items on Ethernet network modules. An item subscribes, through
// its resource's session, to one named data item of the module per channel
// of its mask (or to one named item) and keeps the latest of each in a
// channel cell; reads copy the cells, writes go through the items' handles.
#ifndef VX_PRODUCT_ETHERNET_ITEMS_H
#define VX_PRODUCT_ETHERNET_ITEMS_H

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "product/ethernet_cell.h"
#include "product/vxdevice.h"
#include "product/vxiopoint.h"

class ISirelItem;
class CCommEthernetMgr;
class CVXSirelClient;
class CEvent;

// Status codes of Ethernet items.
inline constexpr DWORD VX_WRITE_NOT_CHANGED = 33161; // read-back never matched
inline constexpr DWORD VX_NO_FIRST_DATA = 33162;     // a data item never answered
inline constexpr DWORD VX_CONNECTION_BROKEN = 33163; // no value, or a bad one

class CVXEthernetDevice : public CVXDevice {
public:
    using CVXDevice::CVXDevice;
    // Tasks run one by one.
    std::shared_ptr<CTask> CombineTasks(std::shared_ptr<CTask> task) override { return task; }
};

class CVXEthernetIOPoint : public CVXIOPoint {
public:
    static constexpr unsigned kChannels = 16;

    // Both subscribe at once; 32800 when the item cannot be subscribed (no
    // Ethernet resource, an unusable address, a refused subscription), 32828
    // for a named item whose first data does not come within the wait.
    CVXEthernetIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra);
    CVXEthernetIOPoint(const std::string &commName, const std::string &deviceName, std::string address,
                       DWORD count, DWORD itemType);
    ~CVXEthernetIOPoint() override;

    DWORD ReadData(CCommMgr &resource, CTask &task) override;
    DWORD WriteData(CCommMgr &resource, CTask &task) override;
    DWORD GetStatus(CCommMgr &resource, CTask &task) override;

    void Subscribe();
    void Unsubscribe();
    // The data item path of a channel, after "\\host\VX\".
    std::string ChannelPath(unsigned channel) const;
    // 0; 33162 when first data is missing (waits only the first time);
    // with a task, 33163 for a channel without a good value.
    DWORD WaitFirstData(CTask *task);

private:
    void ParseAddress();
    std::string KindText() const;
    std::string CommandSuffix() const;
    int LowestChannel() const;
    DWORD WriteChannels(CTask &task, const uint8_t *data, DWORD size, OsdValue &written);
    DWORD ReadBack(const OsdValue &written);

    std::array<ISirelItem *, kChannels> m_handles{};
    CVXSirelClient *m_receiver = nullptr;
    std::shared_ptr<CCommEthernetMgr> m_resource;
    std::array<VarDataX, kChannels> m_cells;
    DWORD m_ethChannelCount = 0;
    WORD m_mask = 0;
    std::atomic<DWORD> m_firstDataWaitMs{0};
    bool m_named = false;
    bool m_text = false;
    bool m_readBack = false;
    // The last read or write failed: its status leaves the data status alone.
    std::atomic<bool> m_ioFailed{false};
    std::vector<CEvent *> m_events;
};

#endif
