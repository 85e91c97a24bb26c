/*
 * Lets the user choose between entering a known host and searching for a free address. Clicks and
 * typing go to the model through Guard, and Draw then sets the radio buttons and the host field
 * from the model, so the model alone decides whether the field can be edited.
 */
#include "suggest_view.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vxecfg {

CSuggestSettingsView::CSuggestSettingsView(CSuggestSettingsDialog &model, CQtDialogRunner &runner, QWidget *parent)
    : CConfigView(model, CSuggestSettingsDialog::Tooltips(), runner, parent), m_model(model)
{
    setWindowTitle(Latin1(EConfigText(kIdsSuggestTitle)));
    m_useHost = AddControl(new QRadioButton(QStringLiteral("Use a previously assigned hostname or IP address:"), this),
                           kIdUseHost);
    m_host = AddControl(new QLineEdit(this), kIdHostName);
    auto *editHosts = AddControl(new QPushButton(QStringLiteral("Edit Hosts"), this), kIdEditHosts);
    editHosts->hide(); // there is no hosts editor
    m_search = AddControl(
        new QRadioButton(QStringLiteral("Search for an unused IP address (this may take several minutes)"), this),
        kIdSearchAddress);
    // clicked, unlike toggled, is not emitted by setChecked, so Draw does not lead back here.
    connect(m_useHost, &QRadioButton::clicked, this,
            [this] { Guard([&] { m_model.SetChoice(CSuggestSettingsDialog::kUseHost); }); });
    connect(m_search, &QRadioButton::clicked, this,
            [this] { Guard([&] { m_model.SetChoice(CSuggestSettingsDialog::kSearch); }); });
    connect(m_host, &QLineEdit::textEdited, this,
            [this](const QString &text) { Guard([&] { m_model.SetHostName(text.toLatin1().toStdString()); }); });

    const auto [ok, cancel] = AddOkCancel([this] { return m_model.OnOK(); });
    ok->setDefault(true);

    auto *host = new QHBoxLayout;
    // Indents the host field under its radio button.
    host->addSpacing(20);
    host->addWidget(m_host, 1);
    host->addWidget(editHosts);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_useHost);
    layout->addLayout(host);
    layout->addWidget(m_search);
    layout->addStretch(1);
    layout->addLayout(buttons);
}

void CSuggestSettingsView::Draw()
{
    // The two buttons exclude each other as children of one parent. Qt ignores unchecking the
    // checked button of such a group, so the switch takes effect when the other one is checked.
    m_useHost->setChecked(m_model.Choice() == CSuggestSettingsDialog::kUseHost);
    m_search->setChecked(m_model.Choice() == CSuggestSettingsDialog::kSearch);
    m_host->setEnabled(m_model.HostEditEnabled());
    const QString text = Latin1(m_model.HostName());
    // Setting equal text again would move the cursor to the end while the user types in the
    // middle.
    if (m_host->text() != text)
        m_host->setText(text);
}

} // namespace vxecfg
