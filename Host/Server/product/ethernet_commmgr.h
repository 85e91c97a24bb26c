// An Ethernet communication resource: one Sirel session with one network
// module, named by the host of its record. Its items subscribe to the
// module's named data items through it.
#ifndef VX_PRODUCT_ETHERNET_COMMMGR_H
#define VX_PRODUCT_ETHERNET_COMMMGR_H

#include <string>
#include <string_view>

#include "core/commmgr.h"
#include "product/ethernet_session.h"

class CCommEthernetMgr : public CCommMgr {
public:
    // Throws 32800 when the record is unusable or the session cannot be
    // opened, 32835 when memory runs out.
    CCommEthernetMgr(std::string name, SAFEARRAY *record, DWORD extra);
    ~CCommEthernetMgr() override;

    // No raw frames on Ethernet: 32800.
    DWORD Write(std::span<const uint8_t> bytes) override;

    // "\\host\VX\path" and "\\host\GL\path".
    bool SubscribeModuleItem(std::string_view path, ISirelItem **item, void *cookie);
    bool SubscribeGLItem(std::string_view path, ISirelItem **item, void *cookie);

    CVXSirelClient *Receiver() const { return m_receiver.get(); }
    DWORD FirstDataWaitMs() const { return m_firstDataWaitMs; }

private:
    DWORD m_connectTimeoutMs = 0;
    DWORD m_firstDataWaitMs = 0;
    std::string m_host;
    SirelPtr<CVXSirelClient> m_receiver;
};

#endif
