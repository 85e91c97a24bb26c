// Temporary server objects that dialogs and configurators make through the
// library's own exports for one operation, and the guard such an operation
// runs in.
#ifndef VX_UI_TEMP_OBJECTS_H
#define VX_UI_TEMP_OBJECTS_H

#include <functional>
#include <string>

#include <hsqapi.h>

#include <common/record_ptr.h>

#include "ui/ui_services.h"

namespace vx::ui {

// A comm resource, device or item added with flags 1 under a name that no
// user gives ("***temp comm***#"), destroyed with DestroyHandle, and its
// record with it, on every path. A failed add throws its status.
class CTempServerObject {
public:
    static CTempServerObject CommResource(const std::string &name, RecordPtr record);
    static CTempServerObject Device(HSHandle commResource, const std::string &name, RecordPtr record);
    static CTempServerObject IOPoint(HSHandle device, const std::string &name, RecordPtr record);

    CTempServerObject(CTempServerObject &&other) noexcept;
    CTempServerObject &operator=(CTempServerObject &&other) noexcept;
    ~CTempServerObject();

    HSHandle Handle() const { return m_handle; }
    SAFEARRAY *Record() const { return m_record.get(); }

    // Whether a name is one of a temporary object: "***...***#", with an
    // optional suffix.
    static bool IsTemporaryName(std::string_view name);

private:
    CTempServerObject(HSHandle handle, RecordPtr record) : m_handle(handle), m_record(std::move(record)) {}
    void Release() noexcept;

    HSHandle m_handle = 0;
    RecordPtr m_record;
};

// Runs operation. A status it throws shows that status's text, anything
// else it throws the operation's fixed text failedTextId, each with caption
// 1206 and the stop icon; cleanup runs after it on every path. Returns 0, or
// the status of the failure (32835 for memory, 32839 for anything else).
DWORD RunGuarded(UIServices &ui, UINT failedTextId, const std::function<void()> &operation,
                 const std::function<void()> &cleanup = {}) noexcept;

} // namespace vx::ui

#endif
