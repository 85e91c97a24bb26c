/*
 * Frees a one-dimensional record together with the strings in its cells; null counts as done.
 */
#include <common/record_ptr.h>

HRESULT DestroyRecord(SAFEARRAY *record)
{
    if (!record)
        return S_OK;
    if (SafeArrayGetDim(record) != 1)
        return 1;
    if (record->fFeatures & FADF_VARIANT) {
        void *data = nullptr;
        if (FAILED(SafeArrayAccessData(record, &data)))
            return 1;
        auto *cells = static_cast<VARIANT *>(data);
        for (ULONG i = 0; i < record->rgsabound[0].cElements; ++i) {
            if (cells[i].vt == VT_BSTR) {
                SysFreeString(cells[i].bstrVal);
                // Cleared so that SafeArrayDestroy, which clears the cells itself, does not free
                // the string twice.
                cells[i].bstrVal = nullptr;
            }
        }
        // SafeArrayDestroy refuses an array that is still locked.
        if (FAILED(SafeArrayUnaccessData(record)))
            return 1;
    }
    return SafeArrayDestroy(record);
}
