/*
 * Runs each dialog through one template: build the view on the stack, open it, draw it once, then
 * block in exec until it is closed. The result is true only for an accepted dialog, so a failed
 * opening and a cancel look the same to the caller.
 */
#include "qt_dialog_runner.h"

#include "network_devices_view.h"
#include "properties_view.h"
#include "suggest_view.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace vxecfg {

namespace {

// Modal over the active window once open gave true; the observer hears
// "shown" once the dialog's own events run.
template <class View, class Model, class Open> bool Run(CQtDialogRunner &runner, Model &model, Open open)
{
    View view(model, runner, QApplication::activeWindow());
    if (!open(view))
        return false;
    view.Draw();
    QPointer<View> alive(&view);
    // A zero timer fires only when an event loop runs, normally the one in exec below, so the
    // observer is not called from here directly.
    QTimer::singleShot(0, &view, [&runner, alive] {
        if (alive)
            runner.Notify(*alive, "shown");
    });
    return view.exec() == QDialog::Accepted;
}

} // namespace

bool CQtDialogRunner::RunDevices(CNetworkDevicesDialog &dialog)
{
    return Run<CNetworkDevicesView>(*this, dialog, [](CNetworkDevicesView &view) { return view.Open(); });
}

bool CQtDialogRunner::RunProperties(CVX2400Properties &sheet)
{
    return Run<CVX2400PropertiesView>(*this, sheet, [&](QDialog &) { return sheet.OnInit(); });
}

bool CQtDialogRunner::RunSuggest(CSuggestSettingsDialog &dialog)
{
    return Run<CSuggestSettingsView>(*this, dialog, [&](QDialog &) { return dialog.OnInit(); });
}

} // namespace vxecfg
