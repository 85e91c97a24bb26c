// Serial items: the item definition string and the command frames built from
// it at construction.
#include "product/serial_items.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "product/item_types.h"
#include "product/serial_item_helpers.h"
#include "serial/serial_wire.h"

using vxserial::FrameAddressOf;
using vxserial::NthLowestBit;

namespace {

// With a limit of 10, CountAttempt lets an eleventh general attempt run before it stops.
constexpr WORD kMaxRetries = 10;

// Guards std::stoi in ParseAddress, which would throw on letters and accept signs or blanks.
bool IsDecimal(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The address is parsed in the body because ParseAddress reads what the base constructor has set.
// A bad definition throws, so no half-built item remains.
CVXSerialIOPoint::CVXSerialIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra)
    : CVXIOPoint(std::move(device), std::move(name), record, extra)
{
    ParseAddress();
}

CVXSerialIOPoint::CVXSerialIOPoint(const std::string &commName, const std::string &deviceName, std::string address,
                                   DWORD count, DWORD itemType)
    : CVXIOPoint(commName, deviceName, std::move(address), count, itemType)
{
    ParseAddress();
}

// Tells raw definitions from channel definitions by the leading '*', then builds the frames for
// the item's access. The frames depend on the mask, selector and reply length found here, so they
// come last.
void CVXSerialIOPoint::ParseAddress()
{
    if (m_address.empty() || m_requestedType == VT_ERROR || m_count < 1)
        ThrowStatus(HS_INVALID_ITEM_DEFINITION);
    m_statusWord = 0;
    auto *device = dynamic_cast<CVXSerialDevice *>(m_device.get());
    if (!device)
        ThrowStatus(HS_UNKNOWN_ERROR);
    m_retryCount = std::min<WORD>(device->RetryCount(), kMaxRetries);

    if (m_address[0] == '*') {
        // "*dddd*..." or "*????*...": the reply body length, then the command.
        const std::string_view len = std::string_view(m_address).substr(1, 4);
        if (m_address.size() < 7 || m_address[5] != '*' || (len != "????" && !IsDecimal(len)))
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        m_replyHeadLength = len == "????" ? short(-1) : short(std::stoi(std::string(len)));
        m_address.erase(0, 5);
        m_replyDataLength = 0;
        m_raw = true;
    } else {
        if (!device->Module() || device->Module()->IsNetworkModule() || !IsChannelItemType(m_itemType))
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        // Selector items are written "mmmm:ssss". "0005:0003" names channels 0 and 2 and two bytes
        // for each of them, and needs a count of 2.
        const bool selector = m_itemType == VX_CHANNEL_COMMAND || m_itemType == VX_CHANNEL_ATTRIBUTE;
        std::optional<DWORD> mask, sel;
        if (selector) {
            if (m_address.size() != 9 || m_address[4] != ':')
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            mask = ParseHexNumber(std::string_view(m_address).substr(0, 4));
            sel = ParseHexNumber(std::string_view(m_address).substr(5, 4));
            // A command or attribute selector names at most four bytes.
            if (!sel || *sel == 0 || std::popcount(*sel) > 4)
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            m_selector = WORD(*sel);
        } else {
            if (m_address.size() != 4)
                ThrowStatus(HS_INVALID_ITEM_DEFINITION);
            mask = ParseHexNumber(m_address);
        }
        if (!mask || *mask == 0)
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
        m_mask = WORD(*mask);
        m_channelCount = WORD(std::popcount(m_mask));
        // Discrete items are exempt from the count check because their channels share one 16-bit
        // word.
        const bool perChannel = m_itemType >= VX_ANALOG_INPUT && m_itemType <= VX_COUNT_OUTPUT;
        if ((perChannel || selector) && m_count != m_channelCount)
            ThrowStatus(HS_INVALID_ITEM_DEFINITION);
    }
    // Both builders set m_replyHeadLength. For the types that are read and written the two values
    // agree, so the order of the calls does not matter.
    if (m_access == VX_ACCESS_READ || m_access == VX_ACCESS_READ_WRITE)
        BuildReadFrame();
    if (m_access == VX_ACCESS_WRITE || m_access == VX_ACCESS_READ_WRITE)
        BuildWriteFrame();
}

// An empty mask also gives 0, so the result alone does not show that channel 0 is selected.
DWORD CVXSerialIOPoint::GetFirstChannel() const
{
    const int b = NthLowestBit(m_mask, 0);
    return b < 0 ? 0 : DWORD(b);
}

void CVXSerialIOPoint::BuildReadFrame()
{
    std::string content = ">" + ::AddressDigits(FrameAddressOf(m_device.get()));
    if (m_raw) {
        m_readFrame = CSerialWire::Frame(content + m_address.substr(1));
        return;
    }
    const std::string first4 = m_address.substr(0, 4);
    switch (m_itemType) {
    // The command carries no mask: the reply holds one word for the module, and DecodeValues picks
    // out the item's channels.
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT:
        content += "!K";
        m_replyDataLength = 4;
        m_replyHeadLength = 4;
        break;
    case VX_CHANNEL_COMMAND:
        ThrowStatus(HS_ITEM_WRITE_ONLY);
    case VX_CHANNEL_ATTRIBUTE: {
        const std::string last4 = m_address.substr(5, 4);
        content += "!E" + first4;
        // The selector is repeated for each element, with the range flag 0 because just the
        // attribute bytes are wanted.
        for (DWORD i = 0; i < m_count; ++i)
            content += last4 + "0";
        // Two hexadecimal digits per selected byte: two channels with selector 0003 give 2 * 2 * 2
        // = 8 characters.
        m_replyDataLength = short(m_count * DWORD(std::popcount(m_selector)) * 2);
        m_replyHeadLength = 0;
        break;
    }
    default:
        content += "!G" + m_address;
        m_replyDataLength = short(m_count * 4);
        m_replyHeadLength = 4;
        break;
    }
    m_readFrame = CSerialWire::Frame(content);
}

// Leaves the frame open: WriteData appends the encoded values and then passes the whole to
// CSerialWire::Frame. EncodeValues relies on command and attribute frames ending with the
// selector, and ResendWrite on the first three characters being '>' and the address.
void CVXSerialIOPoint::BuildWriteFrame()
{
    m_writeFrame = ">" + ::AddressDigits(FrameAddressOf(m_device.get()));
    if (m_raw) {
        m_writeFrame += m_address.substr(1);
        return;
    }
    const std::string first4 = m_address.substr(0, 4);
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT:
        m_writeFrame += "!M" + m_address;
        m_replyHeadLength = 4;
        break;
    case VX_CHANNEL_COMMAND:
        m_writeFrame += "!n" + first4 + m_address.substr(5, 4);
        m_replyHeadLength = 0;
        break;
    case VX_CHANNEL_ATTRIBUTE:
        m_writeFrame += "!D" + first4 + m_address.substr(5, 4) + "0";
        m_replyHeadLength = 0;
        break;
    default:
        m_writeFrame += "!I" + m_address;
        m_replyHeadLength = 4;
        break;
    }
}
