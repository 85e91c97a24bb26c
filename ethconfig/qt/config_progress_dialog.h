// The modeless progress window of the configurator's network operations:
// a text and a bar, centred over the window that started the operation,
// whose top-level window stays disabled while it is up.
#ifndef VX_ETHCONFIG_CONFIG_PROGRESS_DIALOG_H
#define VX_ETHCONFIG_CONFIG_PROGRESS_DIALOG_H

#include <ethconfig/config_ui.h>

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;

namespace vxecfg {

class CConfigProgressDialog : public QDialog, public IProgressWindow {
public:
    // centre: the window progress windows are centred over; may be null.
    explicit CConfigProgressDialog(QWidget *centre);
    ~CConfigProgressDialog() override;

    void Start(UINT textId) override;
    void SetRange(int lower, int upper) override;
    void SetStep(int step) override;
    void StepIt() override;
    void Close() override;

    QProgressBar *Bar() const { return m_bar; }

    // Called with each progress window once it shows, for renderings.
    static void SetShownHook(void (*hook)(CConfigProgressDialog &));

private:
    static void HandleWaitingEvents();

    QPointer<QWidget> m_centre;
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_disabledOwner;
    QLabel *m_text;
    QProgressBar *m_bar;
    int m_step = 1;
};

} // namespace vxecfg

#endif
