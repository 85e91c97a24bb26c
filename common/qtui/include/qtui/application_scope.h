// The QApplication a window needs, for the life of one call. The host's is
// used when it has one and the call is on its thread; otherwise one is made
// for the scope when the call is on the process's main thread and a display
// can be reached. Anything else fails, and the caller gives up with its
// dialog's failure status instead of letting Qt end the process.
#ifndef VX_QTUI_APPLICATION_SCOPE_H
#define VX_QTUI_APPLICATION_SCOPE_H

#include <memory>
#include <string>

class QApplication;

namespace vx::ui {

class ApplicationScope {
public:
    ApplicationScope();
    ~ApplicationScope();
    ApplicationScope(const ApplicationScope &) = delete;
    ApplicationScope &operator=(const ApplicationScope &) = delete;

    bool Ok() const { return m_ok; }
    // Whether this scope made the application (and ends it).
    bool Created() const { return m_created != nullptr; }
    const std::string &Reason() const { return m_reason; }

private:
    bool Fail(std::string reason);
    bool Create();

    bool m_ok = false;
    std::string m_reason;
    std::unique_ptr<QApplication> m_created;
};

} // namespace vx::ui

#endif
