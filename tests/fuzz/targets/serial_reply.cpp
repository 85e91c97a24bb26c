// Replies of serial network modules as they come off the line: the first
// byte picks the reader and the lengths, the rest arrives in two chunks.
// Whatever was read also feeds the bad channel evaluation (as status word
// and cause digits) and the status text of the result, into a text buffer
// of exactly the size the callers give.
#include "serial/bad_channels.h"
#include "serial/error_format.h"
#include "serial/wire_codec.h"
#include "server/serial/scripted_port.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t lengths = data[1];
    const uint8_t cut = data[2];
    const std::string line(reinterpret_cast<const char *>(data) + 3, size - 3);

    CScriptedPort port;
    const size_t first = line.empty() ? 0 : cut % (line.size() + 1);
    port.Arrive(line.substr(0, first));
    port.Arrive(line.substr(first));
    CSerialLink link(port, port.Pauser());

    DWORD status = 0;
    std::string text;
    switch (mode % 4) {
    case 0: status = ReadAcknowledge(link); break;
    case 1: {
        CWireReply reply;
        status = ReadReply(link, lengths & 0x0F, lengths >> 4, reply);
        text = reply.status + reply.data;
        break;
    }
    case 2: status = ReadAckAndTerminator(link); break;
    default: status = ReadToTerminator(link, text, 1 + lengths); break;
    }

    // Four hex digits of status word, then the cause digits.
    VXBadChannelReport report;
    report.statusWord = static_cast<WORD>(std::strtoul(text.substr(0, 4).c_str(), nullptr, 16));
    if (text.size() > 4)
        report.causeDigits = std::string_view(text).substr(4);
    const VXBadChannelItem members[] = {{0xFFFF, 16}, {static_cast<WORD>(lengths | lengths << 8), lengths}, {1, 1}};
    std::array<DWORD, 3> memberStatus{};
    (void)EvaluateBadChannels(report, members, memberStatus);

    const auto buffer = std::make_unique<char[]>(VX_ERROR_TEXT_SIZE);
    for (DWORD code : {status, memberStatus[0], memberStatus[1], memberStatus[2]})
        if (FormatErrorMessage(code, buffer.get()) == 0 && std::memchr(buffer.get(), 0, VX_ERROR_TEXT_SIZE) == nullptr)
            std::abort();
    return 0;
}
