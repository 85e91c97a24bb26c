/*
 * Turns a reply into the characters for the line, intact or altered by one fault. The plain Render
 * builds the text and its checksum; the other starts from that text and edits it, or renders a
 * different reply in its place.
 */
#include "simreply.h"

#include <algorithm>
#include <cctype>

#include "simframe.h"

namespace vxsim {

std::string SimReply::Render() const
{
    switch (kind) {
    case Kind::Ack:
        return std::string("A") + kCarriageReturn;
    case Kind::Body:
        return "A" + body + Checksum(body) + kCarriageReturn;
    case Kind::Error:
        break;
    }
    return "N" + Hex(code, 2) + kCarriageReturn;
}

std::optional<std::string> SimReply::Render(const Fault &fault) const
{
    std::string text = Render();
    // Checksum faults only touch a reply that carries a checksum.
    const bool hasChecksum = kind == Kind::Body;
    // The last three characters of a body reply are two checksum digits and the carriage return.
    // An acknowledgement has just two characters, so this index is used only behind hasChecksum.
    const size_t checksumAt = text.size() - 3;
    switch (fault.kind) {
    case FaultKind::Silence:
        return std::nullopt;
    case FaultKind::Delay:
        break;
    case FaultKind::BadChecksum:
        if (hasChecksum) {
            const DWORD sum = ParseHexNumber(text.substr(checksumAt, 2)).value_or(0);
            text.replace(checksumAt, 2, Hex(sum + 1, 2));
        }
        break;
    case FaultKind::LowerCaseChecksum:
        if (hasChecksum)
            std::transform(text.begin() + long(checksumAt), text.begin() + long(checksumAt) + 2,
                           text.begin() + long(checksumAt), [](char c) { return char(std::tolower(c)); });
        break;
    case FaultKind::Terminator:
        text.back() = fault.character;
        break;
    case FaultKind::FirstChar:
        text.front() = fault.character;
        break;
    case FaultKind::Truncate:
        // A count beyond the length leaves an empty string, which is still a reply and not the
        // same as silence.
        text.resize(text.size() - std::min<size_t>(fault.count, text.size()));
        break;
    case FaultKind::ErrorReply:
        return Error(uint8_t(fault.code)).Render();
    case FaultKind::WrongModuleId:
        // The new reply gets its own correct checksum, so only the id is wrong: 0192 gives
        // A0192CC.
        if (kind == Kind::Body)
            return Data(Hex(fault.moduleId, 4)).Render();
        break;
    case FaultKind::Body:
        return Data(fault.body).Render();
    }
    return text;
}

} // namespace vxsim
