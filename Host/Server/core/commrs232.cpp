/*
 * Adapts one CSerialPort to the byte-level calls made on a serial line and turns its outcomes into
 * HS_ status codes. The constructor takes the line settings from the record and opens the port or
 * throws, so an object that exists started with an open port. The write, purge and read calls then
 * all work on that same m_serial.
 */
#include "core/commrs232.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/status.h"

namespace {

DWORD StatusOf(CSerialPort::Result r)
{
    switch (r) {
    case CSerialPort::Result::Ok:
        return 0;
    case CSerialPort::Result::Timeout:
        return HS_TIMEOUT;
    default:
        return HS_GENERAL_ERROR;
    }
}

} // namespace

CCommRS232Mgr::CCommRS232Mgr(std::string name, SAFEARRAY *record, DWORD extra)
    : CCommMgr(std::move(name), record, extra, std::make_unique<CCommRsrcRequestQueue>())
{
    CRecordReader rec(record);
    const auto timeout = rec.Integer(kSerialTimeOut);
    const auto port = rec.Text(kSerialPort);
    const auto baud = rec.Text(kSerialBaudRate);
    // Time-out, port name and baud rate have no default, so a record lacking one of them fails the
    // same way as a port that does not open.
    if (!timeout || !port || !baud)
        ThrowStatus(HS_COMM_PORT_BIND);
    m_timeoutMs = DWORD(*timeout);
    m_parity = DWORD(rec.Integer(kSerialParity).value_or(0));
    m_dataBits = DWORD(rec.Integer(kSerialDataBits).value_or(8));
    m_stopBits = DWORD(rec.Integer(kSerialStopBits).value_or(0));
    m_readIntervalMs = DWORD(rec.Integer(kSerialReadInterval).value_or(0)); // kept, not applied to the port
    m_port = *port;
    m_baud = *baud;

    CSerialPort::Settings settings;
    settings.baud = m_baud;
    settings.dataBits = m_dataBits;
    settings.parity = m_parity;
    settings.stopBits = m_stopBits;
    settings.timeoutMs = m_timeoutMs;
    if (!m_serial.Open(m_port, settings))
        ThrowStatus(HS_COMM_PORT_BIND);
}

CCommRS232Mgr::~CCommRS232Mgr()
{
    // The worker stops before the port it uses closes.
    Shutdown();
    m_serial.Purge(VX_PURGE_ALL);
}

DWORD CCommRS232Mgr::Write(std::span<const uint8_t> bytes)
{
    return m_serial.Write(bytes) ? 0 : DWORD(HS_IO_FAILED);
}

DWORD CCommRS232Mgr::Purge(DWORD flags) { return m_serial.Purge(flags) ? 0 : DWORD(HS_GENERAL_ERROR); }

DWORD CCommRS232Mgr::ReadBytes(uint8_t *buffer, DWORD *count)
{
    size_t got = 0;
    // *count is the buffer's capacity going in and the bytes received coming out, on failure too.
    // Asked for 10 when 4 arrive in time, it becomes 4, so a caller that reads again must set it
    // again.
    const auto r = m_serial.Read(std::span<uint8_t>(buffer, *count), got);
    *count = DWORD(got);
    return StatusOf(r);
}

DWORD CCommRS232Mgr::ReadAvailable(std::span<uint8_t> buffer, size_t &got)
{
    got = 0;
    return StatusOf(m_serial.ReadAvailable(buffer, got));
}
