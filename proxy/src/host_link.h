// What the proxy asks of its host: the mode word, and the graphical host's
// function table (resizing handles, firing occurrences).
#ifndef VX_PROXY_HOST_LINK_H
#define VX_PROXY_HOST_LINK_H

#include <proxy/host_shapes.h>

// Asks the run-time database for the mode word and keeps it.
void QueryHostMode();
// True when the dataflow host's database takes values and messages.
bool DatabaseMode();

// True when the program exports the function table (looked up once).
bool HostTableFound();
// Binds the table; a program without one is ended with exit code 1 after
// the fatal message on standard error.
void BindHostTable();
// 0 or the host's error.
int32_t HostResizeHandle(void **handle, int32_t size);
void HostFireOccurrence(HostOccurrence occurrence);

#endif
