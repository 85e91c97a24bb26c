// The framed ASCII protocol of the serial network modules: command frames
// with their checksum, and the reading and checking of acknowledgements,
// error replies and reply bodies.
//
// A command frame is ">" + two upper-case hex digits of the address + "!" +
// the command letter + data + "%.2X" of the sum of every character after ">"
// (modulo 256) + carriage return. A reply is "A" followed by the body (status
// field, data, two checksum digits, terminator "." or carriage return), or
// "N" + two hex digits of the module error code + terminator, which becomes
// 32896 + code.
#ifndef VX_SERIAL_WIRE_CODEC_H
#define VX_SERIAL_WIRE_CODEC_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "serial/serial_link.h"
#include "strings/status_codes.h"

// "%.2X" of the sum of the character codes at first..last (inclusive) modulo
// 256. Indices beyond the text are clamped to it; an empty range sums to 0.
std::string Checksum(std::string_view text, size_t first, size_t last);

// A reply body with its checksum digits and terminator: 0 when the two
// characters before the terminator equal (exactly, upper case) the checksum
// of everything before them; 33155 otherwise, also for a body shorter than
// the checksum and terminator.
DWORD VerifyChecksum(std::string_view bodyWithTerminator);

bool IsTerminator(char c);
// 0 for "." or carriage return, else 33154.
DWORD CheckTerminator(char c);

// A serial device's record keeps its address as decimal text: its value when
// the text is one to three decimal digits and nothing else, from 0 to 249
// (the addresses a frame can carry on a serial network), else nothing.
std::optional<BYTE> ParseDeviceAddress(std::string_view text);
// The two address digits of a frame, "%.2X".
std::string AddressDigits(BYTE address);

// head (beginning with ">") + checksum of everything after ">" + carriage
// return.
std::string FinishFrame(std::string_view head);
// ">" + address digits + "!" + letter + data, checksum, carriage return.
std::string BuildFrame(BYTE address, char letter, std::string_view data = {});
// The power-up clear: ">" + address digits + "A", checksum, carriage return.
std::string BuildPowerUpClear(BYTE address);

// The status of an error reply from the characters that follow its "N":
// 32896 + the value of the leading hex digits (at most two; a terminator ends
// them); 33152 when they are not hex digits.
DWORD ErrorReplyStatus(std::string_view codeChars);

// Reads the first reply character: "A" gives 0; "N" reads the code and its
// terminator (3 characters) and gives 32896 + code; any other character
// 33152. A port failure (32828, 32800) is returned as it is.
DWORD ReadAcknowledge(CSerialLink &link);

// A reply body split into its fields.
struct CWireReply {
    std::string status; // the status field (headLength characters)
    std::string data;   // the data characters
    char terminator = 0;
};

// Reads a reply whose body length is known: the acknowledgement, then
// headLength + dataLength + 3 characters (body, checksum, terminator); checks
// the checksum, splits off the status field and checks the terminator. 33154
// leaves the reply filled in, so that a caller may still evaluate the status
// field before it reports the terminator.
DWORD ReadReply(CSerialLink &link, size_t headLength, size_t dataLength, CWireReply &reply);

// The acknowledgement, then one character that must be a terminator.
DWORD ReadAckAndTerminator(CSerialLink &link);

// Reads a reply whose length is not known, up to and including its
// terminator, at most maxLength characters in all (33154 when no terminator
// came by then). A reply that starts with "A" loses the "A" and has its
// checksum checked (0 or 33155); one that starts with "N" gives its error
// status; any other first character 33152. text holds what was read (for
// "A", the body with its checksum digits and terminator). A port failure is
// returned at once.
DWORD ReadToTerminator(CSerialLink &link, std::string &text, size_t maxLength);

#endif
