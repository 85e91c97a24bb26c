// A serial port on a terminal device (termios), as the serial communication
// resource drives it from its worker thread. One object is used by one thread
// at a time.
//
// Port texts are Win32 device names: "COMn" (n a decimal number from 1, no
// leading zeros, "COM" in any case) maps to the registry value of that name
// under HKEY_LOCAL_MACHINE\SOFTWARE\Korvalen\Varnex\2.0\Ports (a device path),
// and to /dev/ttyS<n-1> where that value is absent.
//
// Time-outs follow the Win32 "total constant" model: one call of Read,
// ReadAvailable or Write ends at most the configured number of milliseconds
// after it started. A time-out of 0 is clamped to 1 ms, so no call waits
// without limit. Waits for input or room sleep in ppoll until the deadline.
// A Read that still needs n bytes asks the line discipline (VMIN) to report
// input only once n are queued, so a reply arriving a character at a time
// wakes the reader once, not once per character.
#ifndef VX_PLATFORM_SERIALPORT_H
#define VX_PLATFORM_SERIALPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

struct termios;

// Purge actions, with their Win32 values. Aborting pending operations is a
// no-op here: no operation is pending between calls.
#ifndef PURGE_TXABORT
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u
#endif

// Win32 parity codes.
#ifndef NOPARITY
#define NOPARITY 0u
#define ODDPARITY 1u
#define EVENPARITY 2u
#define MARKPARITY 3u
#define SPACEPARITY 4u
#endif

// Win32 stop-bit codes. One and a half stop bits are sent as two.
#ifndef ONESTOPBIT
#define ONESTOPBIT 0u
#define ONE5STOPBITS 1u
#define TWOSTOPBITS 2u
#endif

class VX_EXPORT CSerialPort {
public:
    struct Settings {
        std::string baud = "9600"; // decimal text, one of the standard rates 110 to 921600
        DWORD dataBits = 8;        // 5 to 8
        DWORD parity = NOPARITY;   // Win32 parity code
        DWORD stopBits = ONESTOPBIT; // Win32 stop-bit code
        DWORD timeoutMs = 1000;    // per call of Read, ReadAvailable and Write
    };

    enum class Result {
        Ok,      // everything asked for was transferred
        Timeout, // the deadline passed; the count tells how much arrived
        Error,   // the device failed (or no port is open)
    };

    CSerialPort();
    // Purges both directions and closes the port.
    ~CSerialPort();
    CSerialPort(const CSerialPort &) = delete;
    CSerialPort &operator=(const CSerialPort &) = delete;

    // The device path for a port text, or nothing when the text is not a COM
    // port name or its registry value is unusable (not a non-empty text, or the
    // store cannot be read).
    static std::optional<std::string> MapPortName(std::string_view portText);

    // Maps the port text and opens the device it names (see OpenDevice).
    bool Open(std::string_view portText, const Settings &settings);

    // Opens a terminal device for exclusive use in raw mode with the given
    // settings. Any failing step (not a terminal, already in use, a setting the
    // device or this code does not know) closes the device again and returns
    // false; an open port is closed first.
    bool OpenDevice(const std::string &devicePath, const Settings &settings);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string &DevicePath() const { return m_path; }

    // Discards pending input and output and releases the port.
    void Close();

    void SetTimeout(DWORD ms) { m_timeoutMs = ms; }
    DWORD Timeout() const { return m_timeoutMs; }

    // PURGE_* flags; false when no port is open or discarding failed.
    bool Purge(DWORD flags);

    // Reads until the whole buffer is filled or the deadline passes; got is
    // the number of bytes stored. An empty buffer is Ok at once.
    Result Read(std::span<uint8_t> buffer, size_t &got);

    // Waits up to the deadline for input, then stores what is already waiting
    // (at most the buffer's size) without waiting for more: Ok with got > 0,
    // or Timeout with got == 0.
    Result ReadAvailable(std::span<uint8_t> buffer, size_t &got);

    // Writes every byte before the deadline; a failed or short write is false.
    bool Write(std::span<const uint8_t> data);

private:
    // Sets how many queued characters make the line readable, unless that
    // is already in force.
    bool WakeWhenQueued(size_t count);

    int m_fd = -1;
    std::string m_path;
    DWORD m_timeoutMs = 1000;
    std::unique_ptr<termios> m_line; // the settings in force
    int m_wakeCount = -1;            // their VMIN, or -1 when not known
};

#endif
