// The serial communication resource: one port, opened exclusively in raw
// mode at construction, driven only by the resource's worker thread.
#ifndef VX_CORE_COMMRS232_H
#define VX_CORE_COMMRS232_H

#include <span>
#include <string>

#include <platform/serialport.h>

#include "core/commmgr.h"
#include "core/serial_port_io.h"

class CCommRS232Mgr : public CCommMgr, public ISerialPortIO {
public:
    // Opens and sets up the port named by the record; throws 32830 when it
    // cannot.
    CCommRS232Mgr(std::string name, SAFEARRAY *record, DWORD extra);
    ~CCommRS232Mgr() override;

    // 32823 when the bytes could not all be written.
    DWORD Write(std::span<const uint8_t> bytes) override;
    // 32800 when no port is open or the purge fails.
    DWORD Purge(DWORD flags) override;
    // Reads *count bytes within the time-out: 0; 32828 with *count the bytes
    // that arrived; 32800 on a read error.
    DWORD ReadBytes(uint8_t *buffer, DWORD *count) override;
    // Whatever arrives first within the time-out, at most the span: lets the
    // wire codec buffer a reply instead of reading it byte by byte.
    DWORD ReadAvailable(std::span<uint8_t> buffer, size_t &got) override;

private:
    DWORD m_timeoutMs = 0;
    DWORD m_parity = 0;
    DWORD m_dataBits = 8;
    DWORD m_stopBits = 0;
    DWORD m_readIntervalMs = 0;
    std::string m_port;
    std::string m_baud;
    CSerialPort m_serial;
};

#endif
