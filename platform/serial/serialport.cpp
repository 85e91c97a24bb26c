#include "platform/serialport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "linesettings.h"
#include "platform/registry_key.h"
#include "platform/unique_fd.h"

namespace {

using namespace vx::serial;

constexpr char kPortsKey[] = "SOFTWARE\\Korvalen\\Varnex\\2.0\\Ports";
// A zero time-out still gives the device one chance to answer, never an
// unbounded wait.
constexpr DWORD kMinTimeoutMs = 1;
// VMIN is one byte: longer replies are waited for in parts.
constexpr size_t kMaxWakeCount = 255;

// The n of "COMn": decimal, from 1, without leading zeros (one spelling per
// port, so two texts never name the same device under different values).
std::optional<unsigned> ParseComNumber(std::string_view text)
{
    if (text.size() < 4)
        return std::nullopt;
    for (size_t i = 0; i < 3; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != "COM"[i])
            return std::nullopt;
    }
    std::string_view digits = text.substr(3);
    unsigned n = 0;
    if (digits.front() == '0' || !ParseDecimal(digits, n) || n < 1)
        return std::nullopt;
    return n;
}

enum class CLookup { Found, Absent, Failed };

CLookup QueryPortValue(const std::string &valueName, std::string &path)
{
    CRegKey key;
    LONG rc = key.Open(HKEY_LOCAL_MACHINE, kPortsKey, KEY_QUERY_VALUE);
    if (rc == ERROR_SUCCESS)
        rc = key.QueryText(valueName.c_str(), path);
    if (rc == ERROR_FILE_NOT_FOUND)
        return CLookup::Absent;
    return rc == ERROR_SUCCESS && !path.empty() ? CLookup::Found : CLookup::Failed;
}

using Clock = std::chrono::steady_clock;

enum class CWait { Ready, Timeout, Error };

// Sleeps until the events or the deadline, to the microsecond. Once the
// deadline has passed, one last look without waiting still catches what
// arrived just in time.
CWait WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::max(deadline - Clock::now(), Clock::duration::zero());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        const timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
        pollfd p{fd, events, 0};
        const int rc = ::ppoll(&p, 1, &ts, nullptr);
        if (rc < 0) {
            if (errno == EINTR)
                continue;
            return CWait::Error;
        }
        if (rc > 0)
            return (p.revents & events) ? CWait::Ready : CWait::Error; // POLLERR, POLLHUP or POLLNVAL alone
        if (ns == 0)
            return CWait::Timeout;
    }
}

Clock::time_point DeadlineAfter(DWORD ms)
{
    return Clock::now() + std::chrono::milliseconds(std::max(ms, kMinTimeoutMs));
}

} // namespace

CSerialPort::CSerialPort() = default;

CSerialPort::~CSerialPort() { Close(); }

std::optional<std::string> CSerialPort::MapPortName(std::string_view portText)
{
    auto n = ParseComNumber(portText);
    if (!n)
        return std::nullopt;
    std::string path;
    switch (QueryPortValue(std::string(portText), path)) {
    case CLookup::Found: return path;
    case CLookup::Absent: return "/dev/ttyS" + std::to_string(*n - 1);
    case CLookup::Failed: break;
    }
    return std::nullopt;
}

bool CSerialPort::Open(std::string_view portText, const Settings &settings)
{
    Close();
    auto path = MapPortName(portText);
    return path && OpenDevice(*path, settings);
}

bool CSerialPort::OpenDevice(const std::string &devicePath, const Settings &settings)
{
    Close();
    // Settings this code cannot express fail before the device is touched.
    termios wanted{};
    if (!MakeLineSettings(settings, wanted))
        return false;

    vx::UniqueFd fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0 || !::isatty(fd.Get()))
        return false;
    // flock first: it also holds against a privileged opener, whom TIOCEXCL
    // does not stop.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    if (::ioctl(fd.Get(), TIOCEXCL) != 0)
        return false;
    // From here on we own the device; a failure must not leave it exclusive.
    auto fail = [&] {
        ::ioctl(fd.Get(), TIOCNXCL);
        return false;
    };

    struct stat st {};
    termios tio{};
    if (::fstat(fd.Get(), &st) != 0 || ::tcgetattr(fd.Get(), &tio) != 0)
        return fail();
    if (!MakeLineSettings(settings, tio) || ::tcsetattr(fd.Get(), TCSANOW, &tio) != 0)
        return fail();
    termios actual{};
    if (::tcgetattr(fd.Get(), &actual) != 0 || !LineSettingsTaken(tio, actual, IsPseudoTerminal(st)))
        return fail();

    m_line = std::make_unique<termios>(actual);
    m_wakeCount = actual.c_cc[VMIN];
    m_fd = fd.Release();
    m_path = devicePath;
    m_timeoutMs = settings.timeoutMs;
    return true;
}

void CSerialPort::Close()
{
    if (m_fd < 0)
        return;
    // Discarding unsent output first also keeps close from waiting for a
    // slow line to drain.
    ::tcflush(m_fd, TCIOFLUSH);
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd); // releases the flock
    m_fd = -1;
    m_path.clear();
    m_line.reset();
    m_wakeCount = -1;
}

bool CSerialPort::Purge(DWORD flags)
{
    if (m_fd < 0)
        return false;
    const bool rx = (flags & PURGE_RXCLEAR) != 0;
    const bool tx = (flags & PURGE_TXCLEAR) != 0;
    if (!rx && !tx)
        return true;
    return ::tcflush(m_fd, rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) == 0;
}

bool CSerialPort::WakeWhenQueued(size_t count)
{
    const int wanted = static_cast<int>(std::clamp<size_t>(count, 1, kMaxWakeCount));
    // With VTIME 0, a VMIN of 0 also reports the first character.
    if (m_wakeCount == wanted || (wanted == 1 && m_wakeCount == 0))
        return true;
    m_line->c_cc[VMIN] = static_cast<cc_t>(wanted);
    if (::tcsetattr(m_fd, TCSANOW, m_line.get()) != 0) {
        m_wakeCount = -1;
        return false;
    }
    m_wakeCount = wanted;
    return true;
}

CSerialPort::Result CSerialPort::Read(std::span<uint8_t> buffer, size_t &got)
{
    got = 0;
    if (m_fd < 0)
        return Result::Error;
    const auto deadline = DeadlineAfter(m_timeoutMs);
    while (got < buffer.size()) {
        // The descriptor stays non-blocking: VMIN only decides when poll
        // reports the line readable.
        if (!WakeWhenQueued(buffer.size() - got))
            return Result::Error;
        switch (WaitFor(m_fd, POLLIN, deadline)) {
        case CWait::Ready: break;
        case CWait::Timeout: {
            // Fewer than the count came: what did is still the caller's.
            const ssize_t n = ::read(m_fd, buffer.data() + got, buffer.size() - got);
            if (n > 0)
                got += static_cast<size_t>(n);
            return got == buffer.size() ? Result::Ok : Result::Timeout;
        }
        case CWait::Error: return Result::Error;
        }
        ssize_t n = ::read(m_fd, buffer.data() + got, buffer.size() - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Readable but nothing to read: the line was hung up.
        return Result::Error;
    }
    return Result::Ok;
}

CSerialPort::Result CSerialPort::ReadAvailable(std::span<uint8_t> buffer, size_t &got)
{
    got = 0;
    if (m_fd < 0)
        return Result::Error;
    if (buffer.empty())
        return Result::Ok;
    const auto deadline = DeadlineAfter(m_timeoutMs);
    if (!WakeWhenQueued(1))
        return Result::Error;
    for (;;) {
        switch (WaitFor(m_fd, POLLIN, deadline)) {
        case CWait::Ready: break;
        case CWait::Timeout: return Result::Timeout;
        case CWait::Error: return Result::Error;
        }
        ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n > 0) {
            got = static_cast<size_t>(n);
            return Result::Ok;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return Result::Error;
    }
}

bool CSerialPort::Write(std::span<const uint8_t> data)
{
    if (m_fd < 0)
        return false;
    const auto deadline = DeadlineAfter(m_timeoutMs);
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(m_fd, data.data() + done, data.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The driver's buffer is full: wait for room, within the deadline.
        if (WaitFor(m_fd, POLLOUT, deadline) != CWait::Ready)
            return false;
    }
    return true;
}
