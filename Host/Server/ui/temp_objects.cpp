/*
 * Adds temporary server objects through the exports, ties each handle and its record to one
 * movable owner, and runs operations so that their exceptions become a status and a message box.
 * The factory functions share Added(), which checks the name before the add and throws on failure;
 * destruction and move assignment go through Release().
 */
#include "ui/temp_objects.h"

#include <new>
#include <utility>

#include "core/status.h"
#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "ui/status_text.h"

namespace vx::ui {
namespace {

constexpr DWORD kTemporaryFlags = 1;

template <class Add> HSHandle Added(const std::string &name, Add add)
{
    if (!CTempServerObject::IsTemporaryName(name))
        ThrowStatus(HS_GENERAL_ERROR);
    HSHandle handle = 0;
    if (const DWORD status = add(&handle))
        ThrowStatus(status);
    return handle;
}

} // namespace

CTempServerObject CTempServerObject::CommResource(const std::string &name, RecordPtr record)
{
    // The add gets a bare pointer; ownership moves into the result after it succeeds. If Added()
    // throws, the record parameter still frees the record.
    const HSHandle h = Added(name, [&](HSHandle *out) {
        return AddCommResource(name.c_str(), record.get(), out, kTemporaryFlags, nullptr);
    });
    return {h, std::move(record)};
}

CTempServerObject CTempServerObject::Device(HSHandle commResource, const std::string &name, RecordPtr record)
{
    const HSHandle h = Added(name, [&](HSHandle *out) {
        return AddDevice(commResource, name.c_str(), record.get(), out, kTemporaryFlags, nullptr);
    });
    return {h, std::move(record)};
}

CTempServerObject CTempServerObject::IOPoint(HSHandle device, const std::string &name, RecordPtr record)
{
    const HSHandle h = Added(name, [&](HSHandle *out) {
        return AddIOPoint(device, name.c_str(), record.get(), out, kTemporaryFlags, nullptr);
    });
    return {h, std::move(record)};
}

CTempServerObject::CTempServerObject(CTempServerObject &&other) noexcept
    : m_handle(std::exchange(other.m_handle, 0)), m_record(std::move(other.m_record))
{
}

CTempServerObject &CTempServerObject::operator=(CTempServerObject &&other) noexcept
{
    // Without this test a self-move would destroy the very handle it is meant to keep.
    if (this != &other) {
        Release();
        m_handle = std::exchange(other.m_handle, 0);
        m_record = std::move(other.m_record);
    }
    return *this;
}

CTempServerObject::~CTempServerObject() { Release(); }

void CTempServerObject::Release() noexcept
{
    // The handle is zeroed before the call and destroyed before the record is freed. A moved-from
    // object has handle 0 and skips the call.
    if (m_handle)
        (void)DestroyHandle(std::exchange(m_handle, 0));
    m_record.reset();
}

// The search starts at 3 so that the opening asterisks cannot double as the closing ones:
// "******#" passes, "****#ab" does not. In "***temp comm***#" the mark is found at 12.
bool CTempServerObject::IsTemporaryName(std::string_view name)
{
    // The single-command device carries a suffix: "***command***# device".
    const size_t mark = name.size() >= 7 && name.starts_with("***") ? name.find("***#", 3) : std::string_view::npos;
    return mark != std::string_view::npos;
}

DWORD RunGuarded(UIServices &ui, UINT failedTextId, const std::function<void()> &operation,
                 const std::function<void()> &cleanup) noexcept
{
    DWORD result = 0;
    std::string text;
    try {
        operation();
    } catch (const CHSStatusError &e) {
        result = e.code;
        text = StatusText(e.code);
    } catch (const std::bad_alloc &) {
        result = HS_OUT_OF_MEMORY;
        text = LoadResourceString(failedTextId);
    } catch (...) {
        result = HS_UNKNOWN_ERROR;
        text = LoadResourceString(failedTextId);
    }
    // The box comes before the cleanup, so what the cleanup removes still exists while the message
    // shows. An exception from either is dropped and leaves result as it is.
    if (result) {
        try {
            ui.ShowMessage(text, LoadResourceString(IDS_CAPTION_ERROR), MessageIcon::Stop);
        } catch (...) {
        }
    }
    if (cleanup) {
        try {
            cleanup();
        } catch (...) {
        }
    }
    return result;
}

} // namespace vx::ui
