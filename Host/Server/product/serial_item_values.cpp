// Serial items: decoding reply data into the caller's values and encoding
// values into the data of a write command.
#include "product/serial_items.h"

#include <bit>
#include <cstring>

#include "core/status.h"
#include "mis/hexcodec.h"
#include "product/item_types.h"
#include "product/scaling.h"
#include "product/serial_item_helpers.h"

using vxserial::Hex4;
using vxserial::NthLowestBit;

// Replies list the highest channel first, while element 0 of the buffer is the lowest selected
// channel; the cases below reverse the order. Fields that are missing or do not parse become 0.
DWORD CVXSerialIOPoint::DecodeValues(std::string_view data, CVXSerialDevice &device, uint8_t *buffer,
                                     DWORD size) const
{
    // Elements beyond the end of the buffer are dropped without an error.
    auto put = [&](DWORD index, const auto &value) {
        if ((index + 1) * sizeof value <= size)
            std::memcpy(buffer + index * sizeof value, &value, sizeof value);
    };
    // Takes the last four characters of what is left.
    auto takeLast4 = [&data]() -> std::string_view {
        if (data.size() < 4)
            return {};
        auto v = data.substr(data.size() - 4);
        data.remove_suffix(4);
        return v;
    };
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_DISCRETE_OUTPUT: {
        // With mask 0006, the reply "0007" gives 6, the bits staying in place. With the
        // single-channel mask 0004, the reply "0006" leaves 4, which is stored as 1.
        const WORD v = WORD(ParseHexNumber(data.substr(0, 4)).value_or(0) & m_mask);
        put(0, WORD(m_channelCount == 1 ? (v ? 1 : 0) : v));
        return 0;
    }
    case VX_ANALOG_INPUT:
    case VX_ANALOG_OUTPUT:
        for (DWORD i = 0; i < m_count; ++i) {
            // With mask 0005 and "8000FFFF", element 0 is channel 0 and takes "FFFF"; element 1 is
            // channel 2 and takes "8000". Scaling is indexed by channel, not by element.
            const int c = NthLowestBit(m_mask, i);
            const auto field = takeLast4();
            float value = 0.0f;
            // A field that starts with '?' holds no number and is stored as 0.0.
            if (c >= 0 && !field.empty() && field[0] != '?') {
                const auto raw = ParseHexNumber(field);
                const auto &scale = device.Scaling()[size_t(c)];
                value = raw ? float(RawToScaled(scale.low, scale.high, WORD(*raw))) : 0.0f;
            }
            put(i, value);
        }
        return 0;
    case VX_COUNT_INPUT:
    case VX_COUNT_OUTPUT:
        for (DWORD i = 0; i < m_count; ++i)
            put(i, WORD(ParseHexNumber(takeLast4()).value_or(0)));
        return 0;
    case VX_CHANNEL_ATTRIBUTE: {
        const int bytes = std::popcount(m_selector);
        // Reads from the front, so the elements are filled from the last to the first.
        for (DWORD k = m_count; k-- > 0;) {
            DWORD value = 0;
            for (int b = 0; b < bytes; ++b) {
                // Bytes arrive high byte first: "0102" gives 1 * 256 + 2 = 258. ParseAddress
                // limits the selector to four bytes, which is what a DWORD can hold.
                value = value * 256 + ParseHexNumber(data.substr(0, 2)).value_or(0);
                // The bound keeps remove_prefix within what is left of a short reply.
                data.remove_prefix(std::min<size_t>(2, data.size()));
            }
            put(k, value);
        }
        return 0;
    }
    case VX_CHANNEL_COMMAND:
        return HS_ITEM_WRITE_ONLY;
    default:
        return HS_UNKNOWN_ERROR;
    }
}

// The counterpart of DecodeValues: builds the text that WriteData appends to m_writeFrame. After
// an error the text may be partly filled and must not be used.
DWORD CVXSerialIOPoint::EncodeValues(std::string &text, CVXSerialDevice &device, const uint8_t *buffer,
                                     DWORD size) const
{
    // Unlike the decoder, a buffer that is too short is an error here, so no made-up value is
    // written to an output.
    auto get = [&](DWORD index, auto &value) {
        if ((index + 1) * sizeof value > size)
            return false;
        std::memcpy(&value, buffer + index * sizeof value, sizeof value);
        return true;
    };
    text.clear();
    switch (m_itemType) {
    case VX_DISCRETE_INPUT:
    case VX_ANALOG_INPUT:
    case VX_COUNT_INPUT:
        return HS_ITEM_READ_ONLY;
    case VX_DISCRETE_OUTPUT: {
        WORD v = 0;
        if (!get(0, v))
            return HS_CONVERSION_FAILED;
        // One channel takes zero or nonzero and sends a full word, since the mask in the frame
        // selects the channel; several channels send their bits in place.
        text = m_channelCount == 1 ? (v ? "FFFF" : "0000") : Hex4(v);
        return 0;
    }
    case VX_ANALOG_OUTPUT:
        // Element i belongs to the i-th lowest channel, as in the decoder; the
        // highest channel's value leads the text.
        for (DWORD i = 0; i < m_count; ++i) {
            float value = 0;
            const int c = NthLowestBit(m_mask, i);
            if (!get(i, value) || c < 0)
                return HS_CONVERSION_FAILED;
            const auto &scale = device.Scaling()[size_t(c)];
            long raw = 0;
            if (DWORD st = ScaledToRaw(scale.low, scale.high, value, raw); st != 0)
                return st;
            // Putting later elements in front gives the module's order: raw values 1 and 2 become
            // "00020001".
            text = Hex4(unsigned(raw)) + text;
        }
        return 0;
    case VX_COUNT_OUTPUT:
        for (DWORD i = 0; i < m_count; ++i) {
            WORD v = 0;
            if (!get(i, v))
                return HS_CONVERSION_FAILED;
            text = Hex4(v) + text;
        }
        return 0;
    case VX_CHANNEL_COMMAND:
    case VX_CHANNEL_ATTRIBUTE: {
        // Length of the selector at the end of m_writeFrame: four digits, and for attributes the
        // range flag after them.
        const size_t lead = m_itemType == VX_CHANNEL_COMMAND ? 4 : 5;
        const std::string selector = m_writeFrame.substr(m_writeFrame.size() - lead);
        const int bytes = std::popcount(m_selector);
        // For a command with selector 0003 and the values 0x0102 and 0x0304, the loop builds
        // "0003030400030102": last element first, with the selector ahead of each value.
        for (DWORD k = m_count; k-- > 0;) {
            DWORD v = 0;
            if (!get(k, v))
                return HS_CONVERSION_FAILED;
            text += selector;
            // High byte first, as DecodeValues expects. Bytes of v above the selected number are
            // not sent.
            for (int b = bytes; b-- > 0;)
                PutHexByte(text, (v >> (8 * b)) & 0xFFu);
        }
        text.erase(0, lead); // the frame already ends with the first selector
        return 0;
    }
    default:
        return HS_UNKNOWN_ERROR;
    }
}
