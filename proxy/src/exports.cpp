// The five exports of the proxy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <proxy/vxproxy.h>

#include "delivery.h"
#include "error_tables.h"
#include "host_data.h"
#include "host_link.h"
#include "proxy_server.h"
#include "time_base.h"
#include "value_queue.h"
#include "write_throttle.h"

namespace {

constexpr int32_t kNoInstance = HS_GENERAL_ERROR;

// Call it from a catch block: rethrowing recovers the exception's type, so the exports can hand
// their C callers a status instead of an exception.
int32_t StatusOf(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc &) {
        return HS_OUT_OF_MEMORY;
    } catch (...) {
        return HS_UNKNOWN_ERROR;
    }
}

// The tags of a start, or nothing when the tables do not describe them.
std::optional<std::vector<TagSpec>> ReadTags(HostNameTableHandle commDevices, HostNameTableHandle items,
                                             HostArrayHandle hostTypes, HostArrayHandle access,
                                             HostArrayHandle reportFlags, HostArrayHandle tagRefs)
{
    auto comms = CHostStringArray::From(commDevices);
    auto names = CHostStringArray::From(items);
    // The item table sets the number of tags; the device table may have more rows but not fewer.
    // Null tables read as empty, so they give a start without tags rather than a failure.
    if (!comms || !names || comms->size() < names->size())
        return std::nullopt;
    const auto n = int32_t(names->size());
    // HostElement checks no bounds, so every array must be known to hold n elements before the
    // loop.
    if (HostCount(hostTypes) < n || HostCount(access) < n || HostCount(reportFlags) < n || HostCount(tagRefs) < n)
        return std::nullopt;
    std::vector<TagSpec> tags(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TagSpec &t = tags[size_t(i)];
        t.commDevice = (*comms)[size_t(i)];
        t.item = (*names)[size_t(i)];
        t.hostType = HostElement<uint16_t>(hostTypes, i);
        t.access = HostElement<uint16_t>(access, i);
        t.reportOnChange = HostElement<int32_t>(reportFlags, i);
        t.tagRef = HostElement<int32_t>(tagRefs, i);
    }
    return tags;
}

// Waits for the calls still using the instance, then deletes it and
// reports a failure.
void Retire(const std::shared_ptr<CProxyServer> &server, bool all)
{
    // The caller must already have taken the instance out of the server map and must hold no lease
    // on it, or this wait would include the caller itself.
    server->WaitForCalls();
    if (server->Delete())
        return;
    const double now = HostNow();
    if (server->state == CProxyServer::kServerError) {
        // The server's code is combined with the class word directly here, without the lookup in
        // the error tables.
        ReportRunning(server->name, Format("%s server failed to shutdown", server->name.c_str()),
                      HostCode(0xFFFD, uint32_t(server->code)), now, server->errorOccurrence);
    } else {
        ReportRunning(server->name,
                      Format(all ? "%s reports system error, %d while shuttingdown"
                                 : "%s reports system error, %d while shutting down",
                             server->name.c_str(), server->code),
                      kCodeSystemError, now, server->errorOccurrence);
    }
}

// The text is fetched with the server's own status; only the reported code is translated.
void ReportRefusedWrite(CProxyServer &server, const CProxyIOPoint &point, DWORD status, double now)
{
    char text[512] = {};
    server.lib.ErrorMsg(status, text);
    text[sizeof text - 1] = '\0';
    int32_t code = int32_t(status);
    TranslateStatus(&code);
    ReportRunning(server.name, text, code, now, point.errorOccurrence);
}

// The bytes one tag writes, or nothing when the tag is skipped; a refused
// value is reported.
bool BuildWrite(CProxyServer &server, const CProxyIOPoint &point, double value, uint8_t textFlag,
                std::string_view texts, size_t textStart, std::vector<uint8_t> &data, double now)
{
    data.assign(point.DataSize(), 0);
    if (point.IsText()) {
        // A text must fill the point exactly. With a data size of 8 and 20 bytes of texts, a start
        // at 12 leaves 8 and passes, while 13 leaves 7 and the tag is skipped. The start is
        // compared first so that the subtraction cannot wrap.
        if (textFlag != 1 || value != double(point.DataSize()) || textStart > texts.size() ||
            texts.size() - textStart < data.size())
            return false;
        std::memcpy(data.data(), texts.data() + textStart, data.size());
        return true;
    }
    if (textFlag != 0)
        return false;
    // NaN has no integer value and would slip through the clamping in EncodeValue, so it is
    // refused for all numeric types.
    if (std::isnan(value)) {
        ReportRefusedWrite(server, point, HS_CONVERSION_FAILED, now);
        return false;
    }
    // A type EncodeValue does not know gives false, and the tag is skipped without a report.
    return EncodeValue(point.nativeType, value, data);
}

} // namespace

extern "C" {

uint8_t ProxyInitServer(const char *serverName, int32_t serverId, const char *configPath,
                        HostNameTableHandle commDevices, HostNameTableHandle items, HostArrayHandle hostTypes,
                        HostArrayHandle access, void *, void *, HostArrayHandle reportFlags, HostArrayHandle tagRefs,
                        HostOccurrence valueOccurrence, HostOccurrence errorOccurrence)
{
    try {
        const std::string name = serverName ? serverName : "";
        // The time base comes before the first HostNow(), and the mode word before the first
        // report, since reports choose their route by it.
        InitTimeBase();
        const double now = HostNow();
        BuildErrorTables();
        QueryHostMode();

        // A start under a running id replaces that instance.
        if (auto old = TheServers().Take(serverId))
            Retire(old, false);

        auto tags = ReadTags(commDevices, items, hostTypes, access, reportFlags, tagRefs);
        // Opened only to learn whether it can be read; the instance itself receives the path.
        std::FILE *file = configPath ? std::fopen(configPath, "rb") : nullptr;
        if (file) {
            std::fclose(file);
            if (!tags) {
                ReportStart(name, Format("Fatal system error launching %s", name.c_str()), kCodeSystemError, now);
            } else {
                auto server = std::make_shared<CProxyServer>(serverId, name, configPath, valueOccurrence,
                                                             errorOccurrence);
                server->Create(*tags);
                if (server->state == CProxyServer::kRunning) {
                    server->AdviseAll(now);
                    // The instance becomes visible to the other exports only now, created and
                    // advised. Enter hands back an instance that took the same id in the meantime,
                    // and that one is retired.
                    if (auto other = TheServers().Enter(server))
                        Retire(other, false);
                    return 1;
                }
                if (server->state == CProxyServer::kServerError) {
                    int32_t code = server->code;
                    TranslateStatus(&code);
                    ReportStart(name, Format("%s server failed to launch", name.c_str()), code, now);
                } else {
                    ReportStart(name, Format("System error, %d launching %s", server->code, name.c_str()),
                                kCodeSystemError, now);
                }
                // This instance was never entered in the map, so no other export can be using it
                // and there are no calls to wait for.
                server->Delete();
            }
        } else {
            ReportStart(name, "Unable to open Varnex configuration file", kCodeNoConfigFile, now);
        }
        // Every tag of a failed start gets a failed value. With readable tables the count is
        // capped by the tags: 12 references and 10 items give 10 values. Without them, the
        // references alone decide.
        const int32_t n = std::min(HostCount(tagRefs), tags ? int32_t(tags->size()) : HostCount(tagRefs));
        for (int32_t i = 0; i < n; ++i)
            ReportFailedValue(HostElement<int32_t>(tagRefs, i), now, kCodeShutdown, valueOccurrence);
        return 0;
    } catch (...) {
        return 0;
    }
}

uint8_t ShutdownServer(int32_t serverId, HostStringHandle name, int32_t all, int32_t *remaining)
{
    try {
        // This takes precedence over serverId, and it succeeds even when no instance exists.
        if (all > 0) {
            for (auto &server : TheServers().TakeAll())
                Retire(server, true);
            if (remaining)
                *remaining = 0;
            return 1;
        }
        {
            // The lease lives only in this block. Held any longer, it would make the wait in
            // Retire wait for this very call.
            CServerLease server = TheServers().Find(serverId);
            if (!server)
                return 0;
            // Only a host with the function table can take the name.
            if (name && HostTableFound())
                FillHostString(name, server->name);
        }
        auto server = TheServers().Take(serverId);
        // Another call may have taken the instance since the lookup; the shutdown still counts as
        // done.
        if (server)
            Retire(server, false);
        // A flag, not a count: 1 means that at least one instance is left.
        if (remaining)
            *remaining = TheServers().Empty() ? 0 : 1;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Handles each tag on its own: a skipped, dropped or refused one does not stop the rest, and the
// call still returns 1. The outcome of an accepted write arrives later through OnServerCompletion.
int32_t WriteToDevice(int32_t serverId, HostArrayHandle tagRefs, HostArrayHandle values, HostArrayHandle textFlags,
                      HostStringHandle texts)
{
    try {
        InitTimeBase();
        const double now = HostNow();
        // The lease keeps the instance from being deleted by a shutdown while the loop uses its
        // points.
        CServerLease server = TheServers().Find(serverId);
        if (!server || !server->HasPoints() || server->state != CProxyServer::kRunning)
            return kNoInstance;
        const int32_t n = std::min(HostCount(tagRefs), HostCount(values));
        const int32_t flags = HostCount(textFlags);
        const std::string_view text = HostText(texts);
        size_t textOffset = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t ref = HostElement<int32_t>(tagRefs, i);
            const double value = HostElement<double>(values, i);
            const uint8_t flag = i < flags ? HostElement<uint8_t>(textFlags, i) : 0;
            // The offset advances for every flagged tag, even one skipped further down, so later
            // tags still find their own text. Two flagged values 3 and 4 take bytes 0 to 2 and 3
            // to 6.
            const size_t textStart = textOffset;
            if (flag == 1 && value > 0) // saturates past the end: later texts then lie outside
                textOffset = std::min(text.size() + 1,
                                      textOffset + (value < double(text.size() + 1) ? size_t(value) : text.size() + 1));
            CProxyIOPoint *point = server->Point(ref);
            if (!point || point->creationStatus != 0)
                continue;
            // Asked only for tags that exist and were bound, so that unknown references take no
            // part in the throttle.
            const CWriteThrottle::Decision admit = TheWriteThrottle().Admit();
            if (!admit.write) {
                // Only the write that begins a period of dropping is reported; the others are
                // dropped silently.
                if (admit.episodeBegins) {
                    int32_t code = HS_TASK_OVERFLOW;
                    TranslateStatus(&code);
                    ReportRunning(server->name,
                                  Format("%s: 500 writes are outstanding; further writes are dropped until "
                                         "no more than 100 are",
                                         server->name.c_str()),
                                  code, now, point->errorOccurrence);
                }
                continue;
            }
            // The record owns the bytes being written, and the server gets raw pointers into it.
            // It must therefore outlive the write: on success it passes to the instance, otherwise
            // it is freed at the end of this pass.
            auto record = std::make_unique<CProxyRecord>();
            record->point = point;
            record->kind = CProxyRecord::kWrite;
            if (!BuildWrite(*server, *point, value, flag, text, textStart, record->data, now))
                continue;
            DWORD status = 0;
            {
                // Issuing and recording form one step for the completion callback, which takes the
                // same lock before it finishes a write.
                std::lock_guard lock(WriteLock());
                CProxyRecord *r = record.get();
                status = server->lib.WriteA(point->handle, r->data.data(), DWORD(r->data.size()), server->completion,
                                            r, &r->task);
                if (status == 0)
                    server->RecordWrite(std::move(record));
            }
            // Reported after the lock is released, so the calls into the host do not hold up
            // completions.
            if (status)
                ReportRefusedWrite(*server, *point, status, now);
        }
        return 1;
    } catch (...) {
        return StatusOf(std::current_exception());
    }
}

int32_t TransferToGL(HostArrayHandle tagRefs, HostArrayHandle values, HostArrayHandle times, HostArrayHandle codes)
{
    try {
        return TheValueQueue().TransferTo(tagRefs, values, times, codes);
    } catch (...) {
        return StatusOf(std::current_exception());
    }
}

int32_t SrvErrToGL(HostStringHandle serverName, HostStringHandle message, double *time, int32_t *code, uint8_t *flag)
{
    try {
        return TheLastError().CopyTo(serverName, message, time, code, flag);
    } catch (...) {
        return StatusOf(std::current_exception());
    }
}

} // extern "C"
