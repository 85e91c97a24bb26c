// The "att" record codec and the typed record reader: an accepted stream
// gives a record that encodes to bytes which decode and encode again to the
// same bytes; every typed read of every element is bounded.
#include <common/record_access.h>
#include <common/record_ptr.h>
#include <common/record_stream.h>

#include "server/store/memory_stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void ReadEveryWay(SAFEARRAY *record)
{
    const CRecordReader reader(record);
    if (!reader.Valid())
        std::abort();
    for (long i = -1; i <= reader.Count(); ++i) {
        (void)reader.At(i);
        (void)reader.FromEnd(i);
        (void)reader.Typed(i, VT_BSTR);
        (void)reader.Text(i);
        (void)reader.Integer(i);
        (void)reader.Real(i);
        (void)reader.VariantArray(i);
        (void)reader.TextFromEnd(i);
        (void)reader.IntegerFromEnd(i);
    }
}

std::string Encode(SAFEARRAY *record)
{
    MemoryStream stream;
    if (WriteRecordStream(&stream, record) != 0)
        std::abort();
    return stream.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MemoryStream in(std::string(reinterpret_cast<const char *>(data), size));
    RecordPtr record;
    if (ReadRecordStream(&in, record.put()) != 0) {
        if (record)
            std::abort();
        return 0;
    }
    // An empty stream is an empty record, which has nothing to write.
    if (!record || record.get()->rgsabound[0].cElements == 0)
        return 0;
    ReadEveryWay(record.get());
    const std::string once = Encode(record.get());
    MemoryStream again(once);
    RecordPtr decoded;
    if (ReadRecordStream(&again, decoded.put()) != 0 || Encode(decoded.get()) != once)
        std::abort();
    return 0;
}
