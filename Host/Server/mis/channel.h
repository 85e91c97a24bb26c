// The parts of a module description below the module: a channel type with its
// ranges, attributes (with settings), command registers (with commands) and
// module-specific error messages. Each reads itself from a CInfoSource; an
// owner holds its parts by value, keyed as the readers enter them.
#ifndef VX_MIS_CHANNEL_H
#define VX_MIS_CHANNEL_H

#include <map>
#include <string>
#include <vector>

#include <platform/wintypes.h>

#include "mis/infosource.h"

class CErrorMsg {
public:
    void Read(CInfoSource &src);
    WORD GetCode() const { return m_code; }
    const std::string &GetText() const { return m_text; }

private:
    WORD m_code = 0;
    std::string m_text;
};

class CRange {
public:
    // width: the channel's value width, which sizes the skipped block.
    void Read(CInfoSource &src, unsigned width);
    WORD GetId() const { return m_id; }
    WORD GetBlockCount() const { return m_blockCount; }
    WORD GetEncoding() const { return m_encoding; }
    float GetMin() const { return m_min; }
    float GetMax() const { return m_max; }

    // A limit's eight digits decoded by the range's encoding.
    static float DecodeLimit(std::string_view digits, unsigned encoding);

private:
    WORD m_id = 0;
    WORD m_blockCount = 0;
    WORD m_encoding = 0;
    float m_min = 0;
    float m_max = 0;
};

// A setting of an attribute or a command of a command register: an id and a
// name, with the id of the attribute or register it belongs to.
class CNamedItem {
public:
    explicit CNamedItem(WORD ownerId = 0) : m_ownerId(ownerId) {}
    void Read(CInfoSource &src);
    WORD GetId() const { return m_id; }
    WORD GetOwnerId() const { return m_ownerId; }
    const std::string &GetName() const { return m_name; }

private:
    WORD m_id = 0;
    WORD m_ownerId = 0;
    std::string m_name;
};

class CAttribute {
public:
    void SetIndex(LONG index) { m_index = index; }
    void Read(CInfoSource &src);
    WORD GetId() const { return m_id; }
    const std::string &GetName() const { return m_name; }
    WORD GetKind() const { return m_kind; }
    bool HasBounds() const { return m_boundsFlag != 0; }
    WORD GetSettingCount() const { return m_settingCount; }
    DWORD GetLowBound() const { return m_lowBound; }
    DWORD GetHighBound() const { return m_highBound; }
    DWORD GetDefault() const { return m_default; }
    LONG GetIndex() const { return m_index; }
    const std::map<WORD, CNamedItem> &Settings() const { return m_settings; }
    const CNamedItem *FindSetting(WORD id) const;

private:
    std::map<WORD, CNamedItem> m_settings;
    WORD m_id = 0;
    std::string m_name;
    WORD m_kind = 0;
    WORD m_boundsFlag = 0;
    WORD m_settingCount = 0;
    DWORD m_lowBound = 0;
    DWORD m_highBound = 0;
    DWORD m_default = 0;
    LONG m_index = 0;
};

class CCommandReg {
public:
    void SetIndex(LONG index) { m_index = index; }
    void Read(CInfoSource &src);
    WORD GetId() const { return m_id; }
    const std::string &GetName() const { return m_name; }
    WORD GetKind() const { return m_kind; }
    bool HasBounds() const { return m_boundsFlag != 0; }
    LONG GetIndex() const { return m_index; }
    WORD GetCommandCount() const { return m_commandCount; }
    WORD GetLowBound() const { return m_lowBound; }
    WORD GetHighBound() const { return m_highBound; }
    const std::map<WORD, CNamedItem> &Commands() const { return m_commands; }
    const CNamedItem *FindCommand(WORD id) const;

private:
    std::map<WORD, CNamedItem> m_commands;
    WORD m_id = 0;
    WORD m_kind = 0;
    WORD m_boundsFlag = 0;
    WORD m_commandCount = 0;
    WORD m_lowBound = 0;
    WORD m_highBound = 0;
    std::string m_name;
    LONG m_index = 0;
};

class CChannel {
public:
    // Reads one channel record. From a text, a dual-point channel type's record
    // is also handed to the channel information table.
    void Read(CInfoSource &src);

    WORD GetType() const { return m_type; }
    WORD GetCount() const { return m_count; }
    WORD GetKind() const { return m_kind; }
    WORD GetWidth() const { return m_width; }
    // The channels that take a deadband: analog and count inputs.
    bool IsAnalogOrCountInput() const { return m_kind == 2 || m_kind == 4; }
    WORD GetRangeCount() const { return m_rangeCount; }
    WORD GetDefaultRangeId() const { return m_defaultRange; }

    const std::map<WORD, CRange> &Ranges() const { return m_ranges; }
    const std::map<WORD, CAttribute> &Attributes() const { return m_attributes; }
    const std::map<WORD, CCommandReg> &CommandRegs() const { return m_commandRegs; }
    // Error messages by position, 0 to error count - 1.
    const std::vector<CErrorMsg> &ErrorMessages() const { return m_errors; }

    const CRange *FindRange(WORD id) const;
    const CAttribute *FindAttribute(WORD id) const;
    const CCommandReg *FindCommandReg(WORD id) const;

private:
    std::map<WORD, CRange> m_ranges;
    std::map<WORD, CAttribute> m_attributes;
    std::map<WORD, CCommandReg> m_commandRegs;
    std::vector<CErrorMsg> m_errors;
    WORD m_defaultRange = 0;
    WORD m_type = 0;
    WORD m_count = 0;
    WORD m_kind = 0;
    WORD m_width = 0;
    WORD m_rangeCount = 0;
};

#endif
