/* The five exports of libvxproxy.so, as the dataflow hosts call them. */
#ifndef VX_PROXY_VXPROXY_H
#define VX_PROXY_VXPROXY_H

#include <proxy/host_shapes.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VX_PROXY_EXPORT __attribute__((visibility("default")))

/* Starts one server instance for a configuration file and its tags (one
 * row of both name tables and one element of each array per tag). TRUE (1)
 * when the instance runs. */
VX_PROXY_EXPORT uint8_t ProxyInitServer(const char *serverName, int32_t serverId, const char *configPath,
                                        HostNameTableHandle commDevices, HostNameTableHandle items,
                                        HostArrayHandle hostTypes /* u16 */, HostArrayHandle access /* u16 */,
                                        void *unused1, void *unused2, HostArrayHandle reportFlags /* i32 */,
                                        HostArrayHandle tagRefs /* i32 */, HostOccurrence valueOccurrence,
                                        HostOccurrence errorOccurrence);
/* Stops the instance serverId, or every instance when all > 0. */
VX_PROXY_EXPORT uint8_t ShutdownServer(int32_t serverId, HostStringHandle name, int32_t all, int32_t *remaining);
/* Writes tag values (doubles; a text-flagged tag's value is its text's
 * length, its text taken in turn from texts). 1, or 32800. */
VX_PROXY_EXPORT int32_t WriteToDevice(int32_t serverId, HostArrayHandle tagRefs /* i32 */,
                                      HostArrayHandle values /* f64 */, HostArrayHandle textFlags /* u8 */,
                                      HostStringHandle texts);
/* Hands the queued values over and empties the queue; 0 or the host's
 * resize error. */
VX_PROXY_EXPORT int32_t TransferToGL(HostArrayHandle tagRefs, HostArrayHandle values, HostArrayHandle times,
                                     HostArrayHandle codes);
/* The last error; 0 or the host's resize error. */
VX_PROXY_EXPORT int32_t SrvErrToGL(HostStringHandle serverName, HostStringHandle message, double *time,
                                   int32_t *code, uint8_t *flag);

typedef uint8_t (*PFN_ProxyInitServer)(const char *, int32_t, const char *, HostNameTableHandle,
                                       HostNameTableHandle, HostArrayHandle, HostArrayHandle, void *, void *,
                                       HostArrayHandle, HostArrayHandle, HostOccurrence, HostOccurrence);

#ifdef __cplusplus
}
#endif

#endif
