// The exchange of the serial configurator with one module: a temporary
// device from a device record, and for each command a temporary raw item
// whose address carries it ("*" + reply length + "*!" + letter + data), read
// or written and removed again. Also the writing of read results into the
// appended elements of the caller's device record.
#ifndef VX_CONFIGURATORS_SERIAL_EXCHANGE_H
#define VX_CONFIGURATORS_SERIAL_EXCHANGE_H

#include <cstddef>
#include <string>
#include <string_view>

#include <hsqapi.h>

#include <common/record_ptr.h>

#include "core/export_frame.h"
#include "core/status.h"
#include "mis/modulemap.h"
#include "ui/temp_objects.h"

// The address of a raw command: lengthField is four decimal digits of the
// reply length, "????" (read to the terminator) or "0000" (acknowledged).
std::string RawCommand(std::string_view lengthField, char letter, std::string_view data = {});
// "%.4d" of a reply length.
std::string ReplyLength(size_t length);
// "%.4X" of value (the low 16 bits).
std::string Hex4(unsigned value);

// A temporary device under the given name with the given record, and the name
// its raw items get. A failed add throws its status; the device and every item
// go on every path.
class CTempSerialDevice {
public:
    CTempSerialDevice(HSHandle commResource, const std::string &deviceName, RecordPtr record,
                      std::string itemName);

    // Reads the command into a zeroed buffer of size characters; on success
    // reply is the text the read left there (up to its first NUL, within the
    // buffer). onDataChange only marks the item record.
    DWORD Read(const std::string &address, size_t size, bool onDataChange, std::string &reply);
    // Writes the command with no data: its acknowledgement.
    DWORD Write(const std::string &address);

private:
    vx::ui::CTempServerObject Item(const std::string &address, bool onDataChange) const;

    vx::ui::CTempServerObject m_device;
    std::string m_deviceName;
    std::string m_itemName;
};

// A copy of the caller's device record; throws 32800 when there is none.
RecordPtr CopyDeviceRecord(SAFEARRAY **record);
// The device record of an address found by Find Devices: no module type,
// the given startup configuration, watchdog delay and comm resource name.
RecordPtr NewDeviceRecord(int address, short startupConfig, long watchdogDelayMs, std::string_view commResource);

// Element n-k of the device record (k from 1 to the tail's length); a record
// that does not hold it is refused (false) and left alone.
bool PutTailInteger(SAFEARRAY **record, long k, VARTYPE vt, long value);
bool PutTailText(SAFEARRAY **record, long k, std::string_view text);
// The module of a device record, by its module type id and channel type
// list; null when the map has none or the record is not a device record.
ModulePtr ModuleOf(SAFEARRAY **record);

// Whether the record has a whole appended tail, so that every result fits.
bool HasDeviceTail(SAFEARRAY **record);

#endif
