// The product item: an item of the module family with its item type, access,
// item definition string and the module's last status word.
#ifndef VX_PRODUCT_VXIOPOINT_H
#define VX_PRODUCT_VXIOPOINT_H

#include <memory>
#include <string>

#include "core/iopoint.h"

class CVXIOPoint : public CIOPoint {
public:
    // From an item record; throws 32839 for a NULL or malformed record or an
    // empty name.
    CVXIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra);
    // A temporary item of the device found by name.
    CVXIOPoint(const std::string &commName, const std::string &deviceName, std::string address, DWORD count,
               DWORD itemType);

    // Read results are handed out in the native VARTYPE.
    bool NeedsReadConversion() const override { return false; }
    // The item definition string as given, before any parsing.
    std::string DefinitionString() const override { return m_definition; }

    // Parses the 4 hexadecimal digits of a status field into the status
    // word: 0, 33436 for a non-zero word, 33152 for a damaged field.
    DWORD CheckStatusWord(std::string_view statusText);

    WORD ItemType() const { return m_itemType; }
    WORD ChannelCount() const { return m_channelCount; }

protected:
    std::string m_definition;
    WORD m_statusWord = 0;
    std::string m_badChannelCodes;
    WORD m_itemType = 0;
    WORD m_channelCount = 0;
    std::string m_deviceAddress;
    WORD m_retryCount = 0;
};

#endif
