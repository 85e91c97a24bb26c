/*
 * Provides the QApplication that windows need. An application that already exists is accepted if
 * it can show widgets and belongs to the calling thread; otherwise one is created, on the
 * process's main thread only. Creation first chooses a display platform and looks for its plugin,
 * so that a failure found there becomes a stored reason instead of ending the process.
 */
#include <qtui/application_scope.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QThread>

#include <qtui/display_probe.h>

namespace vx::ui {
namespace {

// On Linux the first thread's id equals the process id, so this needs no Qt object.
bool OnMainThread() { return ::gettid() == ::getpid(); }

// Qt ends the process when the platform asked for has no plugin.
bool HasPlatformPlugin(const std::string &platform)
{
    // For "xcb" the search below looks for platforms/libqxcb*.so in each folder.
    const QString prefix = platform == "wayland" ? QStringLiteral("libqwayland") : "libq" + QString::fromLatin1(platform);
    QStringList folders = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString &folder : folders)
        if (!QDir(folder + "/platforms").entryList({prefix + "*.so"}, QDir::Files).isEmpty())
            return true;
    return false;
}

// QApplication keeps references to argc and argv for its whole life.
struct Arguments {
    int argc = 1;
    char name[8] = "varnex";
    char option[10] = "-platform";
    std::string platform;
    char *argv[4] = {};

    void Set(const std::string &chosen)
    {
        platform = chosen;
        argv[0] = name;
        argc = 1;
        if (!platform.empty()) {
            argv[argc++] = option;
            argv[argc++] = platform.data();
        }
        // argc is 1 without a platform and 3 with one, so the terminating null lands at index 3 at
        // most.
        argv[argc] = nullptr;
    }
};

Arguments g_arguments; // only the main thread touches it, while no application exists

} // namespace

ApplicationScope::ApplicationScope()
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        if (!qobject_cast<QApplication *>(app))
            Fail("the program's application object cannot show widgets");
        else if (app->thread() != QThread::currentThread())
            Fail("windows can only be shown on the application's thread");
        else
            m_ok = true;
        // m_created stays empty on this path, so the scope does not destroy an application it
        // found.
        return;
    }
    if (!OnMainThread()) {
        Fail("windows can only be shown on the main thread");
        return;
    }
    m_ok = Create();
}

ApplicationScope::~ApplicationScope() = default;

bool ApplicationScope::Fail(std::string reason)
{
    m_reason = std::move(reason);
    return false;
}

bool ApplicationScope::Create()
{
    const DisplayChoice choice = ChooseDisplay(DisplayEnvironment::OfProcess());
    if (!choice.usable)
        return Fail(choice.reason);
    // An empty platform leaves the choice to Qt, so there is no plugin name to check.
    if (!choice.platform.empty() && !HasPlatformPlugin(choice.platform))
        return Fail("Qt has no " + choice.platform + " platform plugin");
    g_arguments.Set(choice.platform);
    m_created = std::make_unique<QApplication>(g_arguments.argc, g_arguments.argv);
    return true;
}

} // namespace vx::ui
