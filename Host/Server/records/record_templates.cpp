/*
 * Keeps one default-filled record per kind and hands out copies of it. The first request builds
 * all templates together under the table's lock, and later requests only copy. Clearing empties
 * the table, and the next request builds it again.
 */
#include "records/record_templates.h"

#include <array>
#include <mutex>

#include <common/record_ptr.h>
#include <common/record_tables.h>

namespace {

// Kinds 0..7 get a template; kind 8 none.
constexpr int kTemplateKinds = 8;

struct TemplateTable {
    std::mutex lock;
    std::array<RecordPtr, kTemplateKinds> slots;
};

// Kept until the library unloads.
TemplateTable &Templates()
{
    static TemplateTable table;
    return table;
}

// Gives each element its proper type with a neutral value by converting from an empty VARIANT, so
// the types come from the element table alone.
HRESULT BuildTemplate(int kind, RecordPtr *out)
{
    const auto elements = RecordTemplateElements(kind);
    RecordPtr record(SafeArrayCreateVector(VT_VARIANT, 0, ULONG(elements.size())));
    if (!record)
        return E_OUTOFMEMORY;
    for (LONG i = 0; i < LONG(elements.size()); ++i) {
        VARIANT empty;
        VariantInit(&empty);
        VARIANT value;
        VariantInit(&value);
        // From VT_EMPTY: 0, 0.0, FALSE or an empty text.
        if (HRESULT hr = VariantChangeType(&value, &empty, 0, elements[size_t(i)].vt); FAILED(hr))
            return hr;
        const HRESULT hr = SafeArrayPutElement(record.get(), &i, &value);
        VariantClear(&value);
        if (FAILED(hr))
            return hr;
    }
    *out = std::move(record);
    return S_OK;
}

// All templates or none.
HRESULT BuildAll(std::array<RecordPtr, kTemplateKinds> &slots)
{
    // Built in a local array first, so a failure leaves the table unchanged and the next request
    // tries again.
    std::array<RecordPtr, kTemplateKinds> built;
    for (int kind = 0; kind < kTemplateKinds; ++kind) {
        if (HRESULT hr = BuildTemplate(kind, &built[size_t(kind)]); FAILED(hr))
            return hr;
    }
    slots = std::move(built);
    return S_OK;
}

} // namespace

HRESULT GetRecordTemplate(int kind, SAFEARRAY **out)
{
    if (kind < 0 || kind >= kRecordKindCount)
        return STG_E_INVALIDFLAG;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // This is success with a null record, so callers must test the pointer as well as the HRESULT.
    if (kind >= kTemplateKinds)
        return S_OK;
    TemplateTable &table = Templates();
    std::lock_guard hold(table.lock);
    if (!table.slots[size_t(kind)]) {
        if (HRESULT hr = BuildAll(table.slots); FAILED(hr))
            return hr;
    }
    // The caller owns the copy and may change, resize or destroy it without touching the template.
    return SafeArrayCopy(table.slots[size_t(kind)].get(), out);
}

// Records handed out earlier are separate copies and stay valid.
void ClearRecordTemplates()
{
    TemplateTable &table = Templates();
    std::lock_guard hold(table.lock);
    for (RecordPtr &slot : table.slots)
        slot.reset();
}
