// Device and item records from outside (configuration files, callers) as the
// serial product builds its objects from them: the input holds a device
// record and an item record in the record stream codec, which become a serial device on a
// resource that opens no port and an item on it; an item that builds then
// decodes the rest of the input as its reply data into a result slot of
// exactly its data size. The fixture modules are in the module map.
#include "core/commmgr.h"
#include "mis/modulemap.h"
#include "product/serial_items.h"

#include <common/record_ptr.h>
#include <common/record_stream.h>

#include "server/store/memory_stream.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void LoadFixtureModules()
{
    for (const char *file : {"vx2100.mis", "vx1104.mis", "vx3108.mis", "vx4216.mis", "vx5412.mis"}) {
        auto module = std::make_shared<CModule>();
        if (module->Open(std::string(VX_TEST_DATA_DIR "/mis/") + file, MIS_SOURCE_FILE) != 0)
            std::abort();
        (void)module->Close({}, MIS_SOURCE_FILE);
        g_ModuleMap.SetAt(CMisMapKey(module->GetTypeId(), module->GetChannelTypeList()), module);
    }
}

RecordPtr Decode(std::string_view bytes)
{
    MemoryStream stream{std::string(bytes)};
    RecordPtr record;
    if (ReadRecordStream(&stream, record.put()) != 0)
        return {};
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaded = (LoadFixtureModules(), true);
    static const auto resource = std::make_shared<CCommMgr>("COM1", nullptr, 0);
    (void)loaded;
    // Two 16-bit little-endian lengths, the device and item streams, then
    // the reply data.
    if (size < 4)
        return 0;
    const std::string_view input(reinterpret_cast<const char *>(data) + 4, size - 4);
    const size_t deviceLength = std::min<size_t>(data[0] | data[1] << 8, input.size());
    const size_t itemLength = std::min<size_t>(data[2] | data[3] << 8, input.size() - deviceLength);
    RecordPtr deviceRecord = Decode(input.substr(0, deviceLength));
    RecordPtr itemRecord = Decode(input.substr(deviceLength, itemLength));
    const std::string_view reply = input.substr(deviceLength + itemLength);
    if (!deviceRecord)
        return 0;
    std::shared_ptr<CVXSerialDevice> device;
    try {
        device = std::make_shared<CVXSerialDevice>(resource, "dev", deviceRecord.get(), 0);
    } catch (...) { // a record that cannot be used is refused with its status
        return 0;
    }
    if (!itemRecord)
        return 0;
    std::shared_ptr<CVXSerialIOPoint> item;
    try {
        item = std::make_shared<CVXSerialIOPoint>(device, "item", itemRecord.get(), 0);
    } catch (...) {
        return 0;
    }
    const DWORD slot = item->DataSize();
    if (slot > (1u << 16))
        std::abort();
    std::vector<uint8_t> buffer(slot);
    (void)item->DecodeValues(reply, *device, buffer.data(), slot);
    return 0;
}
