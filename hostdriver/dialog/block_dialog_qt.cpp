/*
 * Shows the block dialog with Qt widgets and leaves its rules to the model. RunBlockDialog builds
 * the model and the dialog and runs it modally. Each user action goes through Command: Take copies
 * the widgets into the model, Send passes the message through CreateVarnxProc, and then the dialog
 * either closes with the model's result or Show copies the model back. Text crosses as Latin-1,
 * one byte per character, so the model's length limits count characters.
 */
#include "dialog/block_dialog_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <qtui/application_scope.h>
#include <qtui/control_id.h>

extern "C" intptr_t CreateVarnxProc(void *window, uint32_t message, uintptr_t wParam, intptr_t lParam);

namespace varnx {
namespace {

class CQtBlockDialogUi : public IBlockDialogUi {
public:
    // Null until RunBlockDialog sets it. The dialog's constructor already sends the init message,
    // but only Browse opens a file dialog, and that needs a click.
    QWidget *parent = nullptr;
    void Beep() override { QApplication::beep(); }
    std::optional<std::string> OpenFile(const FileDialogRequest &r) override
    {
        QFileDialog dialog(parent, QString::fromLatin1(r.title));
        dialog.setNameFilter(QString::fromLatin1(r.filterName));
        dialog.setDefaultSuffix(QString::fromLatin1(r.defaultExtension));
        dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().front().toLatin1().toStdString();
    }
};

class CBlockDialog : public QDialog {
public:
    explicit CBlockDialog(CBlockDialogModel &model) : m_model(model)
    {
        auto *form = new QFormLayout;
        for (auto [id, label] : {std::pair{kIdTag, "Tag:"}}) {
            form->addRow(label, Edit(id));
        }
        m_port = Control(new QComboBox, kIdPort);
        m_rate = Control(new QComboBox, kIdRate);
        for (const auto &r : CBlockDialogModel::RateTexts())
            m_rate->addItem(QString::fromLatin1(r));
        form->addRow("Serial port:", m_port);
        form->addRow("Data rate:", m_rate);
        form->addRow("Phone number:", Edit(kIdPhone));
        form->addRow("PollRate:", Edit(kIdPollRate));
        form->addRow("Poll:", Edit(kIdPoll));
        form->addRow("Alarm priority:", Edit(kIdPriority));
        form->addRow("Retry attempts:", Edit(kIdRetries));
        form->addRow("Receive timeout (ms):", Edit(kIdTimeout));
        form->addRow("Polls skipped after failure:", Edit(kIdSkip));

        auto *file = new QGroupBox("Configuration file");
        auto *fileLayout = new QVBoxLayout(file);
        m_import = Control(new QCheckBox("Import alias information"), kIdImport);
        auto *pathRow = new QHBoxLayout;
        pathRow->addWidget(Edit(kIdPath));
        m_browse = Control(new QPushButton("Browse"), kIdBrowse);
        pathRow->addWidget(m_browse);
        fileLayout->addWidget(m_import);
        fileLayout->addLayout(pathRow);

        auto *buttons = new QDialogButtonBox;
        auto *ok = Control(buttons->addButton(QDialogButtonBox::Ok), kIdOk);
        auto *cancel = Control(buttons->addButton(QDialogButtonBox::Cancel), kIdCancel);
        ok->setDefault(true);

        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(file);
        layout->addWidget(buttons);

        connect(ok, &QPushButton::clicked, this, [this] { Command(kIdOk); });
        connect(cancel, &QPushButton::clicked, this, [this] { Command(kIdCancel); });
        connect(m_browse, &QPushButton::clicked, this, [this] { Command(kIdBrowse); });
        connect(m_import, &QCheckBox::toggled, this, [this] { Command(kIdImport); });

        setMinimumWidth(420);
        // The widgets must all exist by now, because Show writes to them; the model has no ports
        // or defaults until this message.
        Send(kMsgInitDialog, 0);
        Show();
    }

    // Escape and the window's close button arrive here, so they too give the model a result of 0.
    void reject() override { Command(kIdCancel); }

private:
    template <class W> W *Control(W *w, int id)
    {
        // The id is what lets Show find the widget to focus.
        vx::ui::SetControlId(*w, id);
        return w;
    }
    QLineEdit *Edit(int id)
    {
        auto *e = Control(new QLineEdit, id);
        // Take and Show reach the edits through this map, so an edit made any other way would not
        // be exchanged with the model.
        m_edits[id] = e;
        return e;
    }

    void Send(uint32_t message, uintptr_t wParam)
    {
        // Exceptions stop here because they must not pass through Qt's event handling. Command
        // then goes on with the model as it stands.
        try {
            CreateVarnxProc(&m_model, message, wParam, 0);
        } catch (...) {
        }
    }

    void Command(int id)
    {
        // When Show changes the check box, as the first Show does in create mode, toggled arrives
        // here. Taking the half-filled widgets at that point would overwrite the model.
        if (m_showing)
            return;
        Take();
        // Clears the last refusal, so focus moves only if this command refuses a field.
        m_model.focus = 0;
        Send(kMsgCommand, uintptr_t(id));
        if (auto r = m_model.Result())
            return done(*r);
        Show();
    }

    void Take()
    {
        for (auto [id, edit] : m_edits)
            m_model.text[id] = edit->text().toLatin1().toStdString();
        m_model.portIndex = m_port->currentIndex();
        m_model.rateIndex = m_rate->currentIndex();
        m_model.importChecked = m_import->isChecked();
    }

    void Show()
    {
        m_showing = true;
        setWindowTitle(QString::fromLatin1(m_model.title));
        for (auto [id, edit] : m_edits)
            edit->setText(QString::fromLatin1(m_model.text[id]));
        m_port->clear();
        for (const auto &p : m_model.ports)
            m_port->addItem(QString::fromLatin1(p));
        // Set after the items are added: clear() dropped the selection, and an index needs its
        // item to exist.
        m_port->setCurrentIndex(m_model.portIndex);
        m_rate->setCurrentIndex(m_model.rateIndex);
        m_import->setChecked(m_model.importChecked);
        m_edits[kIdPath]->setEnabled(m_model.PathEnabled());
        m_browse->setEnabled(m_model.PathEnabled());
        if (m_model.focus)
            if (QWidget *w = vx::ui::FindControl(*this, m_model.focus))
                w->setFocus();
        m_showing = false;
    }

    CBlockDialogModel &m_model;
    std::map<int, QLineEdit *> m_edits;
    QComboBox *m_port = nullptr;
    QComboBox *m_rate = nullptr;
    QCheckBox *m_import = nullptr;
    QPushButton *m_browse = nullptr;
    bool m_showing = false;
};

bool g_running = false;

} // namespace

int RunBlockDialog(BlockDialogMode mode, void *oldBlock, void *newBlock)
{
    // The dialog's mode and blocks are the model's; one dialog at a time.
    if (g_running)
        return 0;
    // Qt needs an application object before any widget. Declared first, the scope also outlives
    // the dialog.
    vx::ui::ApplicationScope scope;
    if (!scope.Ok())
        return 0;
    g_running = true;
    CQtBlockDialogUi ui;
    // The model refers to ui and the dialog to the model, so this order of declaration destroys
    // each user before what it uses.
    CBlockDialogModel model(ui, mode, oldBlock, newBlock);
    CBlockDialog dialog(model);
    ui.parent = &dialog;
    dialog.exec();
    g_running = false;
    // No result counts as Cancel.
    return model.Result().value_or(0);
}

} // namespace varnx
