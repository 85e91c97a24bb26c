/*
 * Chooses folders for generated files, writes texts there, records their paths in the registry and
 * reads such files back. WriteInfoFile tries the folders from GeneratedFileFolders in turn,
 * creating a missing one, and registers the path only once the file is complete. FindGeneratedFile
 * searches the same folders in the same order, so a file that had to go into the second folder is
 * still found.
 */
#include "mis/infofiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "strings/server_strings.h"
#include "strings/string_ids.h"
#include "mis/regkey.h"
#include "strings/status_codes.h"

namespace {

constexpr std::streamoff kMaxInfoFileSize = 16 * 1024 * 1024;

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string &path)
{
    // Makes each parent in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 keeps the leading
    // slash from producing an empty name.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    // mkdir also reports EEXIST for a plain file of that name, so only this check shows that a
    // directory is there.
    return IsDirectory(path);
}

std::string DataFolder()
{
    std::string base;
    const char *xdg = std::getenv("XDG_DATA_HOME");
    // A relative path is ignored, here and for HOME, so the folder does not depend on the current
    // directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/share";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/varnex/";
}

// Writes the whole text to a temporary file beside path and renames it over
// path, so no reader ever sees half a file.
bool WriteFileWhole(const std::string &path, std::string_view text)
{
    // The temporary file has to lie in the same folder, because rename replaces a file in one step
    // only within one file system.
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file for its owner alone; this lets other users read it.
    bool ok = fchmod(fd, 0644) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    // A delayed write error may show up only at close, so the result counts before the rename puts
    // the file in place.
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

} // namespace

std::string InstallFolderOf(std::string_view path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

DWORD GetInstallFolder(std::string &folder)
{
    std::optional<std::string> launch = ReadTextValue(ServerStrings().Text(IDS_VARNEX_KEY), "Launch");
    if (!launch)
        return VX_REGISTRY_ERROR;
    folder = InstallFolderOf(*launch);
    return 0;
}

std::vector<std::string> GeneratedFileFolders()
{
    std::vector<std::string> folders;
    std::string install;
    // Only an absolute path with a leading slash counts; one in drive-letter form is left out and
    // the data folder serves instead.
    if (GetInstallFolder(install) == 0 && !install.empty() && install[0] == '/') {
        if (install.back() != '/')
            install.back() = '/'; // a trailing backslash separates too
        if (IsDirectory(install))
            folders.push_back(install);
    }
    std::string data = DataFolder();
    if (!data.empty() && (folders.empty() || folders.front() != data))
        folders.push_back(data);
    return folders;
}

std::string FindGeneratedFile(std::string_view fileName)
{
    std::vector<std::string> folders = GeneratedFileFolders();
    for (const std::string &folder : folders) {
        std::string path = folder + std::string(fileName);
        if (access(path.c_str(), F_OK) == 0)
            return path;
    }
    return folders.empty() ? std::string() : folders.front() + std::string(fileName);
}

DWORD WriteInfoFile(std::string_view text, std::string_view name, UINT keyId, UINT extensionId)
{
    std::string fileName = std::string(name) + std::string(ServerStrings().Text(extensionId));
    std::string written;
    for (const std::string &folder : GeneratedFileFolders()) {
        if (!IsDirectory(folder) && !MakeDirectories(folder.substr(0, folder.size() - 1)))
            continue;
        std::string path = folder + fileName;
        if (WriteFileWhole(path, text)) {
            written = path;
            break;
        }
    }
    if (written.empty())
        return VX_INFO_FILE_ERROR;

    CRegKey key;
    std::string valueName(name);
    // From here on a failure leaves the written file on disk, where FindGeneratedFile can still
    // find it by name.
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, RegKeyPath(ServerStrings().Text(keyId)).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, key.Receive(), nullptr) != ERROR_SUCCESS)
        return VX_REGISTRY_ERROR;
    // The length of a REG_SZ value includes the terminating null, hence size + 1.
    if (RegSetValueExA(key.Get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(written.c_str()),
                       DWORD(written.size() + 1)) != ERROR_SUCCESS)
        return VX_REGISTRY_ERROR;
    return key.Close() == ERROR_SUCCESS ? 0 : VX_REGISTRY_ERROR;
}

DWORD ReadWholeFile(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return MIS_FILE_ERROR;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    // tellg gives -1 on failure. The limit is tested before the allocation below, which takes its
    // size from the file.
    if (size < 0 || size > kMaxInfoFileSize)
        return MIS_FILE_ERROR;
    in.seekg(0, std::ios::beg);
    std::string content(size_t(size), '\0');
    if (size > 0 && !in.read(content.data(), size))
        return MIS_FILE_ERROR;
    // The caller's text changes only after the entire content has been read.
    text = std::move(content);
    return 0;
}
