/*
 * Asks whether the device's or the file's settings are to be used when they differ, and leaves the
 * answer in the model, which the buttons reach by reference and which must therefore outlive the
 * dialog.
 */
#include "dialogs/diff_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vx::ui {

CDiffDialog::CDiffDialog(CDiffModel &model, QWidget *parent) : CVxDialog(model, parent)
{
    setWindowTitle(QString());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The attribute, range, or powerup values do not match the current file settings."),
                                 this));
    layout->addWidget(new QLabel(tr("Which settings would you like to use ?"), this));
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    auto *device = AddControl(new QPushButton(tr("Device"), this), IDC_DIFF_DEVICE, CDiffModel::TipOf(IDC_DIFF_DEVICE));
    auto *file = AddControl(new QPushButton(tr("File"), this), IDC_DIFF_FILE, CDiffModel::TipOf(IDC_DIFF_FILE));
    auto *cancel = AddControl(new QPushButton(tr("Cancel"), this), IDC_CANCEL, CDiffModel::TipOf(IDC_CANCEL));
    for (QPushButton *b : {device, file, cancel})
        buttons->addWidget(b);
    // Enter chooses File, and with the focus there the space bar does too.
    SetDefaultButton(file);
    file->setFocus();

    // The choice is stored before accept() closes the dialog, so the model already holds it when
    // the caller continues.
    OnClicked(device, [this, &model] {
        model.OnDevice();
        accept();
    });
    OnClicked(file, [this, &model] {
        model.OnFile();
        accept();
    });
    // Cancelling calls neither OnDevice nor OnFile, so this handler records no choice.
    OnClicked(cancel, [this] { CancelPressed(); });
}

} // namespace vx::ui
