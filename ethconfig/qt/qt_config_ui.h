// The configurator's user interface on Qt Widgets: message boxes, the wait
// cursor, the firmware file chooser, progress windows, pauses that keep the
// interface alive, and recorded help requests.
#ifndef VX_ETHCONFIG_QT_CONFIG_UI_H
#define VX_ETHCONFIG_QT_CONFIG_UI_H

#include <ethconfig/dialog_ui.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vxecfg {

inline HWND ToHwnd(QWidget *widget) { return reinterpret_cast<HWND>(widget); }
inline QWidget *FromHwnd(HWND window) { return reinterpret_cast<QWidget *>(window); }

class CQtConfigUi : public IDialogUi {
public:
    // Answers message boxes instead of showing them, for the offscreen tests:
    // (caption, text) → the button.
    using Answerer = std::function<MessageAnswer(const std::string &caption, const std::string &text)>;

    void MessageBox(std::string_view text, std::string_view caption, MessageIcon icon, HWND owner) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::optional<std::string> ChooseOpenFile(std::string_view defaultExtension, std::string_view filter,
                                              HWND owner) override;
    std::unique_ptr<IProgressWindow> CreateProgressWindow() override;
    void Pause(std::chrono::milliseconds time) override;
    MessageAnswer Ask(std::string_view text, std::string_view caption, MessageIcon icon, MessageButtons buttons,
                      HWND owner) override;
    void ShowHelp(std::string_view file, UINT contextId) override { m_lastHelp = {std::string(file), contextId}; }
    void SetCentreReference(HWND window) override { m_centre = FromHwnd(window); }

    const std::optional<std::pair<std::string, UINT>> &LastHelp() const { return m_lastHelp; }
    void SetAnswerer(Answerer answerer) { m_answerer = std::move(answerer); }

private:
    MessageAnswer Show(std::string_view text, std::string_view caption, MessageIcon icon, MessageButtons buttons,
                       HWND owner);

    QPointer<QWidget> m_centre;
    int m_cursorDepth = 0;
    std::optional<std::pair<std::string, UINT>> m_lastHelp;
    Answerer m_answerer;
};

} // namespace vxecfg

#endif
