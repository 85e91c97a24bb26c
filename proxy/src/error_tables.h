// Server status -> host status code.
#ifndef VX_PROXY_ERROR_TABLES_H
#define VX_PROXY_ERROR_TABLES_H

#include <cstdint>

// Builds the two tables once (later calls do nothing).
void BuildErrorTables();
// Replaces *code by its host code: 0 no error, 1 warning, 2 error.
int TranslateStatus(int32_t *code);

// Host codes of the proxy's own reports.
constexpr int32_t HostCode(uint16_t classWord, uint32_t status)
{
    return int32_t((uint32_t(classWord) << 16) | (status & 0xFFFFu));
}
constexpr int32_t kCodeShutdown = HostCode(0xFFFD, 32811);     // failed value of a tag
constexpr int32_t kCodeNoConfigFile = HostCode(0xFFFD, 32832); // -163776
constexpr int32_t kCodeSystemError = HostCode(0xFFFD, 32836);  // -163772

#endif
