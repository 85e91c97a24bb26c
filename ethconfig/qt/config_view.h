// The base of the configurator's thin Qt dialogs: controls named "id<N>"
// with the tooltips of their ids, help by control id (What's This and F1),
// and every handler inside a catch-all, then a redraw from the model.
#ifndef VX_ETHCONFIG_CONFIG_VIEW_H
#define VX_ETHCONFIG_CONFIG_VIEW_H

#include <ethconfig/dialog_context.h>

#include <functional>
#include <span>
#include <utility>

#include <QDialog>

class QAbstractButton;
class QPushButton;

namespace vxecfg {

class CQtDialogRunner;

class CConfigView : public QDialog {
public:
    CConfigView(CConfigDialogModel &model, std::span<const ControlTip> tips, CQtDialogRunner &runner,
                QWidget *parent);

    template <class W> W *AddControl(W *control, UINT id)
    {
        Register(*control, id);
        return control;
    }
    // Runs handler inside the catch-all, then redraws.
    void Guard(const std::function<void()> &handler) noexcept;
    void OnClicked(QAbstractButton *button, std::function<void()> handler);
    // OK and Cancel: OK closes the dialog when onOk allows it.
    std::pair<QPushButton *, QPushButton *> AddOkCancel(std::function<bool()> onOk);
    void OkPressed();

    virtual void Draw() = 0;

protected:
    // Tells the runner's observer (tests, renderings) what happened.
    void Notify(const char *event);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Register(QWidget &control, UINT id);
    void Help(const QWidget *control);

    CConfigDialogModel &m_model;
    std::span<const ControlTip> m_tips;
    CQtDialogRunner &m_runner;
    std::function<bool()> m_onOk;
};

QString Latin1(std::string_view text);

} // namespace vxecfg

#endif
