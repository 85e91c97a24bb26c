// One hive file of the registry store: reading it when it changed, and
// writing every change at once under the file's lock. Internal.
#ifndef VX_PLATFORM_REGISTRY_HIVEFILE_H
#define VX_PLATFORM_REGISTRY_HIVEFILE_H

#include "regtree.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace vx::reg {

enum class Hive { ClassesRoot, CurrentUser, LocalMachine };

// The folder of the hive files, from VARNEX_REGISTRY_DIR, XDG_CONFIG_HOME or
// the home folder, looked up on every call; "" when none can be found.
std::string RegistryDir();

// Not thread-safe: the registry serialises all calls.
class CHiveFile {
public:
    explicit CHiveFile(Hive hive);

    // Brings the tree up to date with the file (a missing file is an empty
    // hive). ERROR_SUCCESS or ERROR_ACCESS_DENIED.
    LONG Refresh();

    // Under the file's exclusive lock: brings the tree up to date, runs
    // change on it and, when change succeeds and sets its flag, writes the
    // file. change must leave the tree as it was when it fails. A file that
    // holds lines the tree cannot keep is never rewritten: a change to it
    // gives ERROR_REGISTRY_CORRUPT (and a line on standard error naming it).
    using Change = std::function<LONG(RegKey &root, bool &changed)>;
    LONG Update(const Change &change);

    // The tree as of the last successful Refresh or Update.
    [[nodiscard]] const RegKey &Root() const { return *m_root; }

private:
    struct Stamp {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        uint64_t generation = 0;
        bool operator==(const Stamp &o) const;
    };

    LONG LoadIfChanged(const std::string &path, int lockFd);
    LONG Write(const std::string &dir, const std::string &path, int lockFd);

    Hive m_hive;
    std::unique_ptr<RegKey> m_root;
    bool m_loaded = false;
    bool m_whole = true;  // the tree holds every line of its file
    std::string m_path;  // file the tree was read from
    Stamp m_stamp;
};

} // namespace vx::reg

#endif
