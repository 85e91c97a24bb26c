/*
 * Carries results and reports to the host by one of two routes, which DatabaseMode() picks at each
 * delivery. In database mode, values and messages go straight to the run-time database. Otherwise
 * values wait in the value queue, errors sit in the last-error slot, and an occurrence tells the
 * host to fetch them. Results enter through the completion callback, which decodes the value,
 * translates the status, notes whether the device is offline and then delivers. The mode word must
 * have been queried before anything is reported, or the route rests on its initial zero.
 */
#include "delivery.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include <proxy/ksrtdatabase.h>

#include "error_tables.h"
#include "host_link.h"
#include "proxy_server.h"
#include "time_base.h"
#include "value_queue.h"

namespace {

constexpr uint16_t kRecordFlags = 0x8000;
constexpr int32_t kPostStart = 0x8000;

void PostMessage(double time, const std::string &text, int32_t flags)
{
    KSEPostErrorMessage(&time, text.c_str(), flags);
}

void WriteRecord(int32_t tagRef, uint16_t hostType, double value, double time, int32_t code, const void *text)
{
    const KSEValueRecord record{tagRef, hostType, value, time, code, kRecordFlags};
    int32_t result = 0;
    KSEWriteInputQ(&record, text, &result);
}

// One result of a point: to the database, or queued for a polling host.
void Deliver(CProxyIOPoint &point, double value, double seconds, int32_t code)
{
    if (DatabaseMode()) {
        // A text point's buffer starts with its length word, the layout KSEWriteInputQ expects, so
        // it is passed as it stands.
        WriteRecord(point.tagRef, point.hostType, value, seconds, code,
                    point.IsText() ? point.buffer.data() : nullptr);
        return;
    }
    // Queue first, fire second: a host woken by the occurrence must already find the value.
    TheValueQueue().Push(point.tagRef, value, seconds, code);
    HostFireOccurrence(point.valueOccurrence);
}

std::string ErrorText(const CServerLibrary &lib, DWORD status)
{
    char text[512] = {};
    lib.ErrorMsg(status, text); // takes no lock of the server's
    text[sizeof text - 1] = '\0';
    return text;
}

// Reports changes of a device's state, not each result. The offline marks are kept per device key
// on the server, so tags of one device share them.
void TrackOffline(CProxyIOPoint &point, DWORD status, int result, int32_t code, double seconds)
{
    CProxyServer &server = point.server;
    if (result != 2 && (status == HS_TASK_TERMINATED || status == HS_TASK_PENDING)) {
        // Tasks ending under a shut-down say nothing of the device.
        std::lock_guard lock(server.terminatingLock);
        if (server.terminating)
            return;
    }
    const std::string key = point.DeviceKey();
    // Any other outcome, even a different error, clears the offline mark below. The back-online
    // message still needs a result that is no error, and it goes only to the database.
    if (result == 2 && status == HS_DEVICE_OFFLINE) {
        if (!server.MarkOffline(key))
            return;
        if (DatabaseMode()) {
            PostMessage(seconds, Format("Device '%s' offline! : %s", point.device.c_str(), server.name.c_str()), 0);
        } else {
            TheLastError().Set(server.name, ErrorText(server.lib, status), seconds, code, 0);
            HostFireOccurrence(point.errorOccurrence);
        }
        return;
    }
    const bool wasOffline = server.MarkOnline(key);
    if (result != 2 && wasOffline && DatabaseMode())
        PostMessage(seconds, Format("Device '%s' back online! : %s", point.device.c_str(), server.name.c_str()), 0);
}

} // namespace

std::string Format(const char *format, ...)
{
    // Longer messages are cut to 1023 characters; vsnprintf always ends the text with a zero.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void ReportStart(std::string_view server, const std::string &text, int32_t code, double now)
{
    if (DatabaseMode())
        PostMessage(now, text, kPostStart);
    else
        TheLastError().Set(server, text, now, code, 0);
}

void ReportRunning(std::string_view server, const std::string &text, int32_t code, double now,
                   HostOccurrence errorOccurrence)
{
    if (DatabaseMode()) {
        PostMessage(now, text, 0);
        return;
    }
    TheLastError().Set(server, text, now, code, 0);
    HostFireOccurrence(errorOccurrence);
}

void ReportFailedValue(int32_t tagRef, double now, int32_t code, HostOccurrence valueOccurrence)
{
    if (DatabaseMode()) {
        WriteRecord(tagRef, 0, 0.0, now, code, nullptr);
        return;
    }
    TheValueQueue().Push(tagRef, 0.0, now, code);
    HostFireOccurrence(valueOccurrence);
}

// Runs for both advises and writes; the record passed as user data tells which, and leads to the
// point.
void OnServerCompletion(HSHandle, DWORD status, void *data, DWORD size, DATE stamp, void *userData)
{
    try {
        auto *record = static_cast<CProxyRecord *>(userData);
        if (!record || !record->point ||
            (record->kind != CProxyRecord::kAdvise && record->kind != CProxyRecord::kWrite))
            return;
        CProxyIOPoint &point = *record->point;
        const double seconds = OleDateToHostSeconds(stamp);
        // Null data counts as size 0, so a numeric point then yields 0.0 instead of reading
        // through the pointer.
        const double value = point.IsText() ? double(point.DataSize())
                                            : DecodeValue(point.nativeType, data, data ? size : 0, stamp);
        // The code is translated in place while status keeps the server's own number, which the
        // checks below compare. Status 32801 (0x8021), for example, gives code 0xFF918021 and
        // result 2.
        int32_t code = int32_t(status);
        const int result = TranslateStatus(&code);
        TrackOffline(point, status, result, code, seconds);
        if (record->kind == CProxyRecord::kAdvise) {
            Deliver(point, value, seconds, code);
            return;
        }
        // WriteToDevice holds this lock from issuing the write until its record is stored, so a
        // fast completion waits here until FinishWrite can find the record.
        std::lock_guard lock(WriteLock());
        // Points with access 2 are advised as well, so their successful writes deliver nothing
        // here; failed ones do.
        if (point.access != 2 || status != 0)
            Deliver(point, value, seconds, code);
        point.server.FinishWrite(record); // frees the record
    } catch (...) {
        // Nothing may leave the callback into the server's thread.
    }
}
