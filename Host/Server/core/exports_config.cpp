// The configuration dialogs: built through the product hooks in the caller's
// thread, without the server-state lock (the dialogs reach the server through
// the exports themselves). The export checks what the caller hands in before
// any window exists, runs the dialog the hook builds and copies the confirmed
// name back, bounded by the caller's 256-byte buffer. 32837 while no dialog
// is wired in.
#include <algorithm>
#include <cstring>

#include <common/record_access.h>
#include <common/record_tables.h>

#include "core/export_frame.h"
#include "core/product_hooks.h"

namespace {

constexpr size_t kNameBuffer = 256;

bool Terminated(const char *buffer) { return std::memchr(buffer, '\0', kNameBuffer) != nullptr; }

// Whether the elements of record from first on carry the VARTYPEs of elements.
bool TypesMatch(const CRecordReader &reader, long first, std::span<const RecordElementInfo> elements)
{
    for (size_t i = 0; i < elements.size(); ++i)
        if (!reader.Typed(first + long(i), elements[i].vt))
            return false;
    return true;
}

// Whether the typed record reader can read record as a record of kind: at
// least its template and tail, each with its VARTYPE.
bool FitsKind(SAFEARRAY *record, int kind)
{
    const CRecordReader reader(record);
    const auto head = RecordTemplateElements(kind);
    const auto tail = RecordTailElements(kind);
    if (!reader.Valid() || reader.Count() < long(head.size() + tail.size()))
        return false;
    return TypesMatch(reader, 0, head) && TypesMatch(reader, reader.Count() - long(tail.size()), tail);
}

// A comm resource record of either kind, told apart by its type text.
bool FitsCommRecord(SAFEARRAY *record)
{
    const auto type = CRecordReader(record).Text(kCommType);
    if (!type)
        return false;
    return FitsKind(record, *type == "Ethernet" ? kEthernetCommRecord : kSerialCommRecord);
}

// The caller's record variable: NULL (a new object) or a readable record.
bool NewOrFits(SAFEARRAY *record, int kind) { return !record || FitsKind(record, kind); }

// Runs what the hook built; the name is copied back only on OK.
DWORD RunDialog(DWORD built, std::unique_ptr<CConfigDialog> dialog, char *name)
{
    if (built || !dialog)
        return built;
    if (!dialog->DoModal())
        return HS_CANCELLED;
    const std::string confirmed = dialog->Name();
    dialog.reset();
    const size_t n = std::min(confirmed.size(), kNameBuffer - 1);
    std::memcpy(name, confirmed.data(), n);
    name[n] = '\0';
    return 0;
}

} // namespace

VX_API DWORD ConfigureCommResource(char *name, SAFEARRAY **record, SAFEARRAY **foundTree)
{
    return CatchAll([&]() -> DWORD {
        // The found tree is set only by Find Devices; one held on entry would
        // be overwritten.
        if (!name || !record || !foundTree || *foundTree || !Terminated(name))
            return HS_GENERAL_ERROR;
        if (*record && !FitsCommRecord(*record))
            return HS_GENERAL_ERROR;
        const auto build = ProductHooks().CreateCommResourceDialog;
        if (!build)
            return HS_NOT_IMPLEMENTED;
        std::unique_ptr<CConfigDialog> dialog;
        const DWORD built = build(name, record, foundTree, &dialog);
        return RunDialog(built, std::move(dialog), name);
    });
}

VX_API DWORD ConfigureDevice(const char *commName, SAFEARRAY *commRecord, char *deviceName, SAFEARRAY **deviceRecord,
                             SAFEARRAY **itemTree)
{
    return CatchAll([&]() -> DWORD {
        // A NULL item tree pointer means the device has no item tree.
        if (!commName || !commRecord || !deviceName || !deviceRecord || !Terminated(deviceName))
            return HS_GENERAL_ERROR;
        if (!FitsCommRecord(commRecord) || !NewOrFits(*deviceRecord, kDeviceRecord))
            return HS_GENERAL_ERROR;
        const auto build = ProductHooks().CreateDeviceDialog;
        if (!build)
            return HS_NOT_IMPLEMENTED;
        std::unique_ptr<CConfigDialog> dialog;
        const DWORD built = build(commName, commRecord, deviceName, deviceRecord, itemTree, &dialog);
        return RunDialog(built, std::move(dialog), deviceName);
    });
}

VX_API DWORD ConfigureIOPoint(const char *commName, SAFEARRAY *commRecord, const char *deviceName,
                              SAFEARRAY *deviceRecord, char *itemName, SAFEARRAY **itemRecord, DWORD reserved)
{
    return CatchAll([&]() -> DWORD {
        if (!commName || !commRecord || !deviceName || !deviceRecord || !itemName || !itemRecord ||
            !Terminated(itemName))
            return HS_GENERAL_ERROR;
        if (!FitsCommRecord(commRecord) || !FitsKind(deviceRecord, kDeviceRecord) ||
            !NewOrFits(*itemRecord, kItemRecord))
            return HS_GENERAL_ERROR;
        const auto build = ProductHooks().CreateIOPointDialog;
        if (!build)
            return HS_NOT_IMPLEMENTED;
        std::unique_ptr<CConfigDialog> dialog;
        const DWORD built =
            build(commName, commRecord, deviceName, deviceRecord, itemName, itemRecord, reserved, &dialog);
        return RunDialog(built, std::move(dialog), itemName);
    });
}
