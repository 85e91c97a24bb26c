// Devices and items on serial network modules: items turn their item
// definition string into command frames and read and write their channels
// with purges, resends, re-identification and bounded retries; the device
// merges due periodic reads of one item type into one batch read.
#ifndef VX_PRODUCT_SERIAL_ITEMS_H
#define VX_PRODUCT_SERIAL_ITEMS_H

#include <memory>
#include <string>

#include "core/task.h"
#include "product/vxdevice.h"
#include "product/vxiopoint.h"

class CCommRS232Mgr;
class CSerialWire;
struct CWireReply;

class CVXSerialDevice : public CVXDevice {
public:
    // Also throws 32839 for an address outside 0 to 249.
    CVXSerialDevice(std::shared_ptr<CCommMgr> resource, std::string name, SAFEARRAY *record, DWORD extra);
    std::shared_ptr<CTask> CombineTasks(std::shared_ptr<CTask> task) override;
    int AddressNumber() const { return m_addressNumber; }

private:
    void ReturnMembers(const std::vector<std::shared_ptr<CTask>> &members);
    int m_addressNumber = 0;
};

class CVXSerialIOPoint : public CVXIOPoint {
public:
    CVXSerialIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra);
    CVXSerialIOPoint(const std::string &commName, const std::string &deviceName, std::string address, DWORD count,
                     DWORD itemType);

    DWORD GetFirstChannel() const override;
    DWORD ReadData(CCommMgr &resource, CTask &task) override;
    DWORD WriteData(CCommMgr &resource, CTask &task) override;
    DWORD GetStatus(CCommMgr &, CTask &) override { return 0; }

    // The channel mask of the address (its mask part for "%.4X:%.4X").
    WORD Mask() const { return m_mask; }
    bool IsRaw() const { return m_raw; }

    // Exposed for the decoding and encoding tests.
    DWORD DecodeValues(std::string_view data, CVXSerialDevice &device, uint8_t *buffer, DWORD size) const;
    DWORD EncodeValues(std::string &text, CVXSerialDevice &device, const uint8_t *buffer, DWORD size) const;

private:
    void ParseAddress();
    void BuildReadFrame();
    void BuildWriteFrame();

    DWORD ReadExchange(CSerialWire &wire, uint8_t *buffer, DWORD size);
    DWORD ReadReply(CSerialWire &wire, uint8_t *buffer, DWORD size);
    DWORD RawReadExchange(CSerialWire &wire, uint8_t *buffer, DWORD size);
    DWORD RawReadReply(CSerialWire &wire, uint8_t *buffer, DWORD size);
    DWORD ResendRead(CSerialWire &wire, uint8_t *buffer, DWORD size);
    DWORD WriteExchange(CSerialWire &wire, const std::string &frame);
    DWORD RawWriteExchange(CSerialWire &wire, const std::string &frame);
    DWORD ResendWrite(CSerialWire &wire);
    DWORD WriteReply(CSerialWire &wire);
    DWORD ReplyTail(CSerialWire &wire, DWORD readStatus, const CWireReply &reply, uint8_t *buffer, DWORD size,
                    bool decode);
    DWORD ReadBadChannelCodes(CSerialWire &wire, std::string_view statusText);
    DWORD StatusField(CSerialWire &wire, std::string_view statusText);

    // How one exchange's result is taken: whether the attempt is repeated,
    // with a resend, or the operation fails with the code.
    struct AttemptOutcome {
        bool retry = false;
        bool resend = false;
        bool fail = false;
    };
    AttemptOutcome ClassifyAttempt(DWORD &code, DWORD &result, bool reading, CTask &task, CVXSerialDevice &device,
                                   CSerialWire &wire);
    // Which counter an unsuccessful attempt adds to: power-up attempts are
    // allowed once, general attempts up to the retry count.
    struct AttemptCounter {
        DWORD general = 0;
        DWORD powerUp = 0;
    };
    // Adds a counted attempt to its counter; whether another attempt follows.
    bool CountAttempt(AttemptCounter &n, bool counted, bool retry, DWORD code, DWORD result) const;

    DWORD Identify(CSerialWire &wire, CTask &task, CVXSerialDevice &device);
    DWORD CheckModuleId(CSerialWire &wire, CVXSerialDevice &device);
    DWORD ReadChannelRanges(CSerialWire &wire, CVXSerialDevice &device);
    DWORD ArmWatchdogOnUse(CSerialWire &wire, CVXSerialDevice &device);
    DWORD EvaluateBadChannels(CTask &task);
    DWORD BadChannelStatus(CTask &task, const CVXSerialIOPoint &memberItem);

    std::string m_writeFrame;
    std::string m_readFrame;
    bool m_raw = false;
    short m_replyDataLength = 0;
    short m_replyHeadLength = 0;
    WORD m_mask = 0;
    WORD m_selector = 0;
};

// A read whose result is shared out to the advise tasks it merged.
class CVXBatchReadTask : public CBatchReadTask {
public:
    using CBatchReadTask::CBatchReadTask;
    DWORD Complete() override;
};

#endif
