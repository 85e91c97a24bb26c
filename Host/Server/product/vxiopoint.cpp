/*
 * Sets up the common part of an item, either from a checked configuration record or from plain
 * arguments for a temporary item, and turns a module's status field into a result code. Both
 * constructors end by copying the device address and the definition string, which derived classes
 * can then parse.
 */
#include "product/vxiopoint.h"

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/device.h"
#include "core/status.h"
#include "mis/hexcodec.h"
#include "product/item_types.h"
#include "strings/status_codes.h"

namespace {

// An item record: the template elements and at least one appended item type.
SAFEARRAY *CheckedItemRecord(SAFEARRAY *record, const std::string &name)
{
    if (name.empty() || !record)
        ThrowStatus(HS_UNKNOWN_ERROR);
    CRecordReader rec(record);
    // The item type is addressed from the end of the record, so its position is converted to an
    // index from the start for the type check.
    const bool ok = rec.Valid() && rec.Count() >= kItemRecordMinCount &&
                    rec.Typed(kItemAccessRights, VT_UI1) && rec.Typed(kItemOnDataChange, VT_BOOL) &&
                    rec.Typed(kItemClientDataType, VT_I2) && rec.Typed(kItemCanonicalDataType, VT_I2) &&
                    rec.Typed(kItemAdviseRate, VT_R8) && rec.Typed(kItemCount, VT_I4) && rec.Text(kItemAddress) &&
                    rec.Typed(rec.Count() - kItemType, VT_I2);
    if (!ok)
        ThrowStatus(HS_UNKNOWN_ERROR);
    return record;
}

} // namespace

CVXIOPoint::CVXIOPoint(std::shared_ptr<CDevice> device, std::string name, SAFEARRAY *record, DWORD extra)
    : CIOPoint(std::move(device), name, CheckedItemRecord(record, name), extra)
{
    CRecordReader rec(record);
    m_access = WORD(*rec.Integer(kItemAccessRights));
    m_requestedType = VARTYPE(*rec.Integer(kItemClientDataType));
    m_itemType = WORD(*rec.IntegerFromEnd(kItemType));
    m_deviceAddress = m_device->Address();
    m_definition = m_address;
}

CVXIOPoint::CVXIOPoint(const std::string &commName, const std::string &deviceName, std::string address, DWORD count,
                       DWORD itemType)
    : CIOPoint(commName, deviceName, std::move(address), count, VARTYPE(itemType)), m_itemType(WORD(itemType))
{
    m_access = VX_ACCESS_READ_WRITE;
    // Read-write access is only the default; a channel item type brings its own access and value
    // type from the traits table.
    if (IsChannelItemType(itemType)) {
        const auto traits = ItemTypeTraits(itemType);
        m_access = traits.access;
        m_requestedType = traits.vt;
        m_nativeType = traits.vt;
    }
    m_deviceAddress = m_device->Address();
    m_definition = m_address;
}

DWORD CVXIOPoint::CheckStatusWord(std::string_view statusText)
{
    // Exactly four digits are accepted. "0005" stores 5 and reports bad channels, "0000" stores 0
    // and succeeds, and "05" fails and leaves the previous status word in place.
    const auto word = statusText.size() == 4 ? ParseHexNumber(statusText) : std::nullopt;
    if (!word)
        return VX_UNKNOWN_SERVER_ERROR;
    m_statusWord = WORD(*word);
    return m_statusWord ? VX_BAD_CHANNEL_STATUS : 0;
}
