// Builders of configuration records and the text-element writer.
//
// The comm resource builders replace the record *pp holds with a new one
// from the template. The device and item builders lengthen the record they
// are given by their tail (10 and 1 elements), whatever its length, so only
// the last tail of a record rebuilt on the same array is current; readers
// take the tail from the end. Every element written gets its VARTYPE and
// value together, so a record that was not made from the template keeps no
// stale value.
//
// Results: 0; 1 for a NULL pp; 32835 when memory runs out; 32839 for any
// other failure, including a given record that is not a one-dimensional
// VARIANT array with lower bound 0 and at least the template's elements.
// On failure a record that *pp did not hold before is not handed out.
#ifndef VX_RECORDS_RECORD_BUILDERS_H
#define VX_RECORDS_RECORD_BUILDERS_H

#include <string_view>

#include <platform/oleauto.h>

// Parity 0, data bits 8 and stop bits 0 are fixed.
DWORD BuildSerialCommRecord(SAFEARRAY **pp, SHORT version, LONG timeOutMs, std::string_view type,
                            LONG readIntervalMs, std::string_view port, std::string_view baudRate);

DWORD BuildEthernetCommRecord(SAFEARRAY **pp, SHORT version, LONG timeOutMs, std::string_view type,
                              std::string_view host, LONG readIntervalMs);

DWORD BuildDeviceRecord(SAFEARRAY **pp, SHORT version, LONG moduleTypeId, BOOL canAddIOPoints, double adviseRateMs,
                        LONG timeOutMs, SHORT retryCount, SHORT watchdogMode, LONG watchdogDelayMs,
                        SHORT startupConfig, LONG powerupWatchdogDelayMs, std::string_view address,
                        std::string_view type, std::string_view commResource, std::string_view configurationTable,
                        std::string_view watchdogSettings, std::string_view powerupSettings,
                        std::string_view deadbandConfiguration, std::string_view channelTypeList);

DWORD BuildIOPointRecord(SAFEARRAY **pp, SHORT version, BYTE accessRights, BOOL onDataChange, SHORT clientDataType,
                         SHORT canonicalDataType, double adviseRateMs, LONG count, double maxRange, double minRange,
                         LONG maxLength, SHORT itemType, std::string_view address, std::string_view device,
                         std::string_view unit);

// Puts a byte BSTR of exactly the text's bytes at the index (the array keeps
// its own copy and releases what the element held); the put's HRESULT.
HRESULT PutStringElement(std::string_view text, SAFEARRAY *record, LONG index);

#endif
