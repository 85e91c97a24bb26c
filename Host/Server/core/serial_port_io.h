// What the serial wire codec needs of a port: purge, write, and two kinds of
// bounded reads. The serial communication resource implements it; tests use
// a scripted in-memory port.
#ifndef VX_CORE_SERIAL_PORT_IO_H
#define VX_CORE_SERIAL_PORT_IO_H

#include <cstddef>
#include <cstdint>
#include <span>

#include <platform/serialport.h>

#include <hsqapi.h>

// Abort and clear in both directions: what precedes every exchange.
inline constexpr DWORD VX_PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

class ISerialPortIO {
public:
    virtual ~ISerialPortIO() = default;
    // Discards pending bytes (PURGE_* flags); 32800 on failure.
    virtual DWORD Purge(DWORD flags) = 0;
    // Writes every byte; 32823 when that fails.
    virtual DWORD Write(std::span<const uint8_t> bytes) = 0;
    // Reads exactly *count bytes within the port's time-out: 0; 32828 with
    // *count the bytes that arrived; 32800 on a read error.
    virtual DWORD ReadBytes(uint8_t *buffer, DWORD *count) = 0;
    // Waits up to the time-out for the first bytes, then returns what has
    // arrived (at most the span): 0 with got > 0; 32828 with got 0; 32800.
    virtual DWORD ReadAvailable(std::span<uint8_t> buffer, size_t &got) = 0;
};

#endif
