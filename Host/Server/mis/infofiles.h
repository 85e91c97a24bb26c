// Where generated module and channel information files live, and how they
// are written, registered and read back.
#ifndef VX_MIS_INFOFILES_H
#define VX_MIS_INFOFILES_H

#include <string>
#include <string_view>
#include <vector>

#include <platform/wintypes.h>

// The folder part of a path, with its trailing separator ("/" or "\"); empty
// when the path has none.
std::string InstallFolderOf(std::string_view path);

// The folder of the server library's registered path (HKLM "Launch"), with
// its trailing separator; 33156 when the registry cannot be read.
DWORD GetInstallFolder(std::string &folder);

// Folders for generated files, in order of preference: the install folder
// when it is an existing directory, then $XDG_DATA_HOME/varnex (else
// ~/.local/share/varnex). Each ends with "/".
std::vector<std::string> GeneratedFileFolders();
// The first of those folders that holds fileName, else the path in the first
// folder (so opening it fails plainly); empty when there is no folder at all.
std::string FindGeneratedFile(std::string_view fileName);

// Writes the text as name + the extension string into the first folder that
// takes it (replacing any earlier file whole) and registers the path as the
// value name under HKLM key string keyId. 33157 when no folder takes the
// file, 33156 when the registry refuses the value.
DWORD WriteInfoFile(std::string_view text, std::string_view name, UINT keyId, UINT extensionId);

// The file's whole content; 40000 when it cannot be read (or is implausibly
// large for an information file).
DWORD ReadWholeFile(const std::string &path, std::string &text);

#endif
