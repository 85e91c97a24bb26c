// vxelauncher: browses the Ethernet network modules on the local network.
// Its arguments are ignored.
#include "launcher.h"

#include "qt/icons.h"

#include <ethconfig/econfig_strings.h>
#include <ethconfig/vxeconfig.h>

#include <qtui/application_scope.h>

#include <QApplication>

#include <memory>

int main()
{
    try {
        // The program's own application, for its icon and version; without a
        // display the library says what it can on standard error.
        const auto scope = std::make_unique<vx::ui::ApplicationScope>();
        if (scope->Ok()) {
            char title[64] = {};
            VxeLoadString(vxecfg::kIdsLibraryTitle, title, sizeof title);
            QApplication::setApplicationName(QStringLiteral("vxelauncher"));
            QApplication::setApplicationDisplayName(QString::fromLatin1(title));
            QApplication::setApplicationVersion(QStringLiteral("2.0.0"));
            QApplication::setWindowIcon(vxecfg::ModuleIcon());
        }
        return vxecfg::RunLauncher({InitDLL, DoSelectDialog, ShutdownDLL});
    } catch (...) {
        return 0;
    }
}
