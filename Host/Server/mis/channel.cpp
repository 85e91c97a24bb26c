#include "mis/channel.h"

#include "mis/cis.h"
#include "mis/hexcodec.h"

namespace {

template <class Map> auto FindIn(const Map &map, WORD key) -> const typename Map::mapped_type *
{
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

void CErrorMsg::Read(CInfoSource &src)
{
    m_code = src.TakeByte();
    m_text = src.TakeText();
}

float CRange::DecodeLimit(std::string_view digits, unsigned encoding)
{
    if (encoding >= 4)
        return HexToFloat(digits);
    return float(HexToInteger(digits, encoding));
}

void CRange::Read(CInfoSource &src, unsigned width)
{
    m_id = src.TakeByte();
    m_blockCount = src.TakeByte();
    m_encoding = src.TakeByte();
    m_min = DecodeLimit(src.Take(8), m_encoding);
    m_max = DecodeLimit(src.Take(8), m_encoding);
    src.SkipBytes((size_t(m_blockCount) * width + 7) / 8);
}

void CSetting::Read(CInfoSource &src)
{
    m_id = src.TakeByte();
    m_name = src.TakeText();
}

void CAttribute::Read(CInfoSource &src)
{
    m_settings.clear();
    m_id = src.TakeByte();
    m_name = src.TakeText();
    m_kind = src.TakeByte();
    m_boundsFlag = src.TakeByte();
    if (m_boundsFlag == 0) {
        m_settingCount = src.TakeByte();
        m_lowBound = m_highBound = 0;
        for (unsigned i = 0; i < m_settingCount; ++i) {
            CSetting setting(m_id);
            setting.Read(src);
            m_settings.insert_or_assign(setting.GetId(), std::move(setting));
        }
    } else {
        m_lowBound = src.TakeByte();
        m_highBound = src.TakeByte();
        m_settingCount = 0;
    }
    m_default = src.TakeByte();
}

const CSetting *CAttribute::FindSetting(WORD id) const { return FindIn(m_settings, id); }

void CCommand::Read(CInfoSource &src)
{
    m_id = src.TakeByte();
    m_name = src.TakeText();
}

void CCommandReg::Read(CInfoSource &src)
{
    m_commands.clear();
    m_id = src.TakeByte();
    m_name = src.TakeText();
    m_kind = src.TakeByte();
    m_boundsFlag = src.TakeByte();
    if (m_boundsFlag == 0) {
        m_commandCount = src.TakeByte();
        m_lowBound = m_highBound = 0;
        for (unsigned i = 0; i < m_commandCount; ++i) {
            CCommand command(m_id);
            command.Read(src);
            m_commands.insert_or_assign(command.GetId(), std::move(command));
        }
    } else {
        m_commandCount = 0;
        m_lowBound = src.TakeByte();
        m_highBound = src.TakeByte();
    }
}

const CCommand *CCommandReg::FindCommand(WORD id) const { return FindIn(m_commands, id); }

void CChannel::Read(CInfoSource &src)
{
    m_ranges.clear();
    m_attributes.clear();
    m_commandRegs.clear();
    m_errors.clear();
    m_defaultRange = 0;

    size_t start = src.Position();
    m_reserved = src.TakeWord();
    m_type = src.TakeTypeWord();
    m_count = src.TakeByte();
    m_kind = src.TakeByte();
    m_width = src.TakeByte();

    m_errorCount = src.TakeByte();
    for (unsigned i = 0; i < m_errorCount; ++i) {
        CErrorMsg msg;
        msg.Read(src);
        m_errors.push_back(std::move(msg));
    }

    m_rangeCount = src.TakeByte();
    for (unsigned i = 0; i < m_rangeCount; ++i) {
        CRange range;
        range.Read(src, m_width);
        if (i == 0)
            m_defaultRange = range.GetId();
        m_ranges.insert_or_assign(range.GetId(), range);
    }

    m_attributeCount = src.TakeByte();
    for (unsigned i = 0; i < m_attributeCount; ++i) {
        CAttribute attribute;
        attribute.SetIndex(LONG(i));
        attribute.Read(src);
        m_attributes.insert_or_assign(attribute.GetId(), std::move(attribute));
    }

    m_commandRegCount = src.TakeByte();
    for (unsigned i = 0; i < m_commandRegCount; ++i) {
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
