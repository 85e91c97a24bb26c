// An item: one named data point of a device (a channel, a group of channels,
// a command or an attribute). Product items derive from it and do the I/O.
#ifndef VX_CORE_IOPOINT_H
#define VX_CORE_IOPOINT_H

#include <atomic>
#include <memory>
#include <string>

#include "core/hsobject.h"

class CDevice;
class CCommMgr;
class CTask;
class CCompletion;

class CIOPoint : public CHSObject {
public:
    // From an item record.
    CIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra);
    // A temporary item on the device found by name; throws the look-up status.
    CIOPoint(const std::string &commName, const std::string &deviceName, std::string address, DWORD count,
             VARTYPE vt);
    ~CIOPoint() override;
    HSKind Kind() const override { return HSKind::Item; }
    void Attach() override;
    // Leaves the name registry and gives the device's use back as soon as
    // the item is destroyed, even while a finishing task still holds it.
    void Detach() override;

    virtual DWORD GetFirstChannel() const { return 0; }
    virtual std::shared_ptr<CTask> Read(void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                        void *userData);
    virtual std::shared_ptr<CTask> Write(const void *buffer, DWORD size, std::shared_ptr<CCompletion> completion,
                                         void *userData);
    virtual std::shared_ptr<CTask> Advise(DWORD periodMs, bool reportOnChange, void *buffer, DWORD size,
                                          std::shared_ptr<CCompletion> completion, void *userData);
    // Worker-thread I/O into or from the task's write slot.
    virtual DWORD ReadData(CCommMgr &resource, CTask &task);
    virtual DWORD WriteData(CCommMgr &resource, CTask &task);
    virtual DWORD GetStatus(CCommMgr &resource, CTask &task);
    virtual bool NeedsWriteConversion() const { return m_requestedType != m_nativeType; }
    virtual bool NeedsReadConversion() const { return NeedsWriteConversion(); }
    // Converts the caller's data of the requested VARTYPE into the slot's
    // native VARTYPE; 32822 when no conversion exists, 32825 when it fails.
    virtual DWORD ConvertForWrite(void *slotData, DWORD slotSize, const void *callerData, DWORD callerSize);
    virtual DWORD ConvertForRead(const void *slotData, DWORD slotSize, void *callerData, DWORD callerSize);

    const std::string &Name() const { return m_name; }
    const std::string &AddressText() const { return m_address; }
    // The item definition string listed by GetDeviceIOPointList; product
    // items answer their address.
    virtual std::string DefinitionString() const { return {}; }
    const std::shared_ptr<CDevice> &Device() const { return m_device; }
    VARTYPE RequestedType() const { return m_requestedType; }
    VARTYPE NativeType() const { return m_nativeType; }
    WORD AccessRights() const { return m_access; }
    DWORD Count() const { return m_count; }
    double AdviseRate() const { return m_adviseRate; }
    bool ReportOnChange() const { return m_reportOnChange; }
    DWORD Attribute1() const { return m_attr1.load(); }
    DWORD Attribute2() const { return m_attr2.load(); }
    void SetAttribute1(DWORD v) { m_attr1.store(v); }
    void SetAttribute2(DWORD v) { m_attr2.store(v); }
    // Bytes of one result: count x the size of the native VARTYPE.
    DWORD DataSize() const;

protected:
    std::shared_ptr<CDevice> m_device;
    std::string m_name;
    std::string m_address;
    double m_adviseRate = 0;
    bool m_reportOnChange = false;
    VARTYPE m_requestedType = VT_EMPTY;
    VARTYPE m_nativeType = VT_EMPTY;
    WORD m_access = 0;
    DWORD m_count = 0;
    std::atomic<DWORD> m_attr1{0};
    std::atomic<DWORD> m_attr2{0};
    bool m_attached = false;
    bool m_deviceReleased = false;
};

#endif
