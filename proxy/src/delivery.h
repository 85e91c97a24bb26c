// Values and reports on their way to the host: the completion callback,
// failed values of tags, and the proxy's own messages.
#ifndef VX_PROXY_DELIVERY_H
#define VX_PROXY_DELIVERY_H

#include <cstdint>
#include <string>
#include <string_view>

#include <hsqapi.h>
#include <proxy/host_shapes.h>

class CProxyIOPoint;

// The callback of the instances' completions (the server's callback thread).
void OnServerCompletion(HSHandle item, DWORD status, void *data, DWORD size, DATE stamp, void *userData);

// A failed start or shut-down: the database's log (flags 0x8000), or the
// last error of a polling host (no occurrence fired).
void ReportStart(std::string_view server, const std::string &text, int32_t code, double now);
// A report while running: the database's log (flags 0), or the last error
// and the error occurrence of a polling host.
void ReportRunning(std::string_view server, const std::string &text, int32_t code, double now,
                   HostOccurrence errorOccurrence);
// A value of 0.0 with the code for a tag that does not run.
void ReportFailedValue(int32_t tagRef, double now, int32_t code, HostOccurrence valueOccurrence);

// printf into a string.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
