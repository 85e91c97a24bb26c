/*
 * Reads the description of a channel, with its error texts, ranges, attributes and command
 * registers, from a CInfoSource. The source is a forward-only stream without field names, so the
 * order of the Take calls is the record format: one call added, dropped or moved misreads what
 * follows. CChannel::Read takes the counts and lets each part read itself, then files the parts by
 * id for the Find methods. A record from a text source may also be passed on to CCis.
 */
#include "mis/channel.h"

#include "mis/cis.h"
#include "mis/hexcodec.h"

namespace {

template <class Map> auto FindIn(const Map &map, WORD key) -> const typename Map::mapped_type *
{
    // The pointer leads into the map and is valid only until the next Read of the owner clears it.
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

struct BoundsOrItems {
    WORD flag = 0;
    WORD count = 0;
    WORD low = 0;
    WORD high = 0;
};

// The tail shared by attributes and command registers: a bounds flag, then
// either the count and the named items (entered under their ids, owned by
// ownerId) or the low and high bound.
BoundsOrItems ReadBoundsOrItems(CInfoSource &src, WORD ownerId, std::map<WORD, CNamedItem> &items)
{
    // Starts at zero, so the pair the record does not carry stays 0: the bounds when items are
    // listed, the count when bounds are given.
    BoundsOrItems b;
    b.flag = src.TakeByte();
    if (b.flag == 0) {
        b.count = src.TakeByte();
        for (unsigned i = 0; i < b.count; ++i) {
            CNamedItem item(ownerId);
            item.Read(src);
            // A repeated id replaces the earlier item but still counts, so the stored count can
            // exceed the size of the map.
            items.insert_or_assign(item.GetId(), std::move(item));
        }
    } else {
        b.low = src.TakeByte();
        b.high = src.TakeByte();
    }
    return b;
}

} // namespace

void CErrorMsg::Read(CInfoSource &src)
{
    m_code = src.TakeByte();
    m_text = src.TakeText();
}

float CRange::DecodeLimit(std::string_view digits, unsigned encoding)
{
    // Encodings from 4 up hold the digits of a float. Lower ones are integers, and HexToInteger
    // gets the encoding to interpret them.
    if (encoding >= 4)
        return HexToFloat(digits);
    return float(HexToInteger(digits, encoding));
}

void CRange::Read(CInfoSource &src, unsigned width)
{
    m_id = src.TakeByte();
    m_blockCount = src.TakeByte();
    m_encoding = src.TakeByte();
    // The encoding has to be read before the limits, since it decides how both groups of eight
    // digits are decoded.
    m_min = DecodeLimit(src.Take(8), m_encoding);
    m_max = DecodeLimit(src.Take(8), m_encoding);
    // Skips a table of blockCount times width bits, rounded up to whole bytes: 3 blocks of width
    // 12 are 36 bits, and (36 + 7) / 8 gives 5 bytes. Without the skip the next range would start
    // inside the table.
    src.SkipBytes((size_t(m_blockCount) * width + 7) / 8);
}

void CNamedItem::Read(CInfoSource &src)
{
    m_id = src.TakeByte();
    m_name = src.TakeText();
}

void CAttribute::Read(CInfoSource &src)
{
    // Read may run again on the same object, and inserting alone would leave settings of the
    // previous record behind.
    m_settings.clear();
    m_id = src.TakeByte();
    m_name = src.TakeText();
    m_kind = src.TakeByte();
    // m_id must be read by now, as it becomes the owner id of the settings.
    const BoundsOrItems b = ReadBoundsOrItems(src, m_id, m_settings);
    m_boundsFlag = b.flag;
    m_settingCount = b.count;
    m_lowBound = b.low;
    m_highBound = b.high;
    // Follows the shared tail. A command register record has no such byte, which is why the helper
    // does not read it.
    m_default = src.TakeByte();
}

const CNamedItem *CAttribute::FindSetting(WORD id) const { return FindIn(m_settings, id); }

void CCommandReg::Read(CInfoSource &src)
{
    m_commands.clear();
    m_id = src.TakeByte();
    m_name = src.TakeText();
    m_kind = src.TakeByte();
    const BoundsOrItems b = ReadBoundsOrItems(src, m_id, m_commands);
    m_boundsFlag = b.flag;
    m_commandCount = b.count;
    m_lowBound = b.low;
    m_highBound = b.high;
}

const CNamedItem *CCommandReg::FindCommand(WORD id) const { return FindIn(m_commands, id); }

void CChannel::Read(CInfoSource &src)
{
    m_ranges.clear();
    m_attributes.clear();
    m_commandRegs.clear();
    m_errors.clear();
    m_defaultRange = 0;

    // Taken before the reserved word, so the span passed to CCis covers the whole record.
    size_t start = src.Position();
    src.TakeWord(); // reserved
    m_type = src.TakeTypeWord();
    m_count = src.TakeByte();
    m_kind = src.TakeByte();
    // Needed before the ranges, which use it to work out the size of their tables.
    m_width = src.TakeByte();

    const unsigned errorCount = src.TakeByte();
    for (unsigned i = 0; i < errorCount; ++i) {
        CErrorMsg msg;
        msg.Read(src);
        m_errors.push_back(std::move(msg));
    }

    m_rangeCount = src.TakeByte();
    for (unsigned i = 0; i < m_rangeCount; ++i) {
        CRange range;
        range.Read(src, m_width);
        // The first range in the record is the default, whatever its id. The map is sorted by id,
        // so this cannot be recovered from it later. With no ranges the default stays 0.
        if (i == 0)
            m_defaultRange = range.GetId();
        m_ranges.insert_or_assign(range.GetId(), range);
    }

    const unsigned attributeCount = src.TakeByte();
    for (unsigned i = 0; i < attributeCount; ++i) {
        CAttribute attribute;
        // Keeps the position in the record, which the map, ordered by id, loses.
        attribute.SetIndex(LONG(i));
        attribute.Read(src);
        m_attributes.insert_or_assign(attribute.GetId(), std::move(attribute));
    }

    const unsigned commandRegCount = src.TakeByte();
    for (unsigned i = 0; i < commandRegCount; ++i) {
        CCommandReg reg;
        reg.SetIndex(LONG(i));
        reg.Read(src);
        m_commandRegs.insert_or_assign(reg.GetId(), std::move(reg));
    }

    // Records of dual-point channel types that arrive in text (from a module)
    // become channel information texts; what the table cannot save is kept
    // in memory, so the reading goes on either way.
    if (src.IsText() && IsCisChannelType(m_type))
        CCis::AddCisText(m_type, src.Span(start, src.Position()));
}

const CRange *CChannel::FindRange(WORD id) const { return FindIn(m_ranges, id); }

const CAttribute *CChannel::FindAttribute(WORD id) const { return FindIn(m_attributes, id); }

const CCommandReg *CChannel::FindCommandReg(WORD id) const { return FindIn(m_commandRegs, id); }
