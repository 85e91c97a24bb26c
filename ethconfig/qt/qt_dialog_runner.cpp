#include "qt_dialog_runner.h"

#include "network_devices_view.h"
#include "properties_view.h"
#include "suggest_view.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace vxecfg {

namespace {

// Modal over the active window; the observer hears "shown" once the dialog's
// own events run.
template <class View> bool Exec(CQtDialogRunner &runner, View &view)
{
    QPointer<View> alive(&view);
    QTimer::singleShot(0, &view, [&runner, alive] {
        if (alive)
            runner.Notify(*alive, "shown");
    });
    return view.exec() == QDialog::Accepted;
}

} // namespace

bool CQtDialogRunner::RunDevices(CNetworkDevicesDialog &dialog)
{
    CNetworkDevicesView view(dialog, *this, QApplication::activeWindow());
    if (!view.Open())
        return false;
    view.Draw();
    return Exec(*this, view);
}

bool CQtDialogRunner::RunProperties(CVX2400Properties &sheet)
{
    CVX2400PropertiesView view(sheet, *this, QApplication::activeWindow());
    if (!sheet.OnInit())
        return false;
    view.Draw();
    return Exec(*this, view);
}

bool CQtDialogRunner::RunSuggest(CSuggestSettingsDialog &dialog)
{
    CSuggestSettingsView view(dialog, *this, QApplication::activeWindow());
    if (!dialog.OnInit())
        return false;
    view.Draw();
    return Exec(*this, view);
}

} // namespace vxecfg
