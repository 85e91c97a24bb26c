/*
 * Presents a module's settings as a page of label and edit pairs built from a table, with action
 * buttons below them and OK, Cancel and Apply under the tabs. Typing sends the text to the model
 * at once through Guard, and the redraw that follows brings the edits and the Apply and Firmware
 * buttons in line with the model. The constructor puts no values in the edits; the first Draw does
 * that.
 */
#include "properties_view.h"

#include "icons.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <qtui/control_id.h>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vxecfg {

namespace {

struct EditRow {
    UINT control;
    const char *label;
    bool readOnly;
};

// The order here is the order on the page. Each control id is also the key in m_edits and the key
// for the model's Text and SetText, so it must be unique.
constexpr EditRow kRows[] = {
    {kIdSerial, "Serial Number:", true},
    {kIdMacAddress, "MAC Address:", true},
    {kIdIpAddress, "IP Address:", false},
    {kIdSubnetMask, "Subnet Mask:", false},
    {kIdGateway, "Gateway:", false},
    {kIdDnsServer, "DNS Server:", false},
    {kIdHistoryServer, "Historical Database Server:", false},
    {kIdTimeServer, "Time Server:", false},
    {kIdComment, "Comment:", false},
};

} // namespace

CVX2400PropertiesView::CVX2400PropertiesView(CVX2400Properties &model, CQtDialogRunner &runner, QWidget *parent)
    : CConfigView(model, CVX2400Properties::Tooltips(), runner, parent), m_model(model)
{
    setWindowTitle(Latin1(EConfigText(kIdsPropertiesTitle)));
    setWindowIcon(ModuleIcon());

    auto *tabs = new QTabWidget(this);
    auto *page = new QWidget(tabs);
    vx::ui::SetControlId(*page, int(kGeneralTemplate));
    tabs->addTab(page, Latin1(EConfigText(kIdsGeneralPage)));

    auto *grid = new QGridLayout(page);
    int row = 0;
    for (const EditRow &r : kRows) {
        auto *label = new QLabel(QString::fromLatin1(r.label), page);
        auto *edit = AddControl(new QLineEdit(page), r.control);
        edit->setReadOnly(r.readOnly);
        if (!r.readOnly) {
            edit->setMaxLength(r.control == kIdComment ? CVX2400Properties::kCommentLimit
                                                       : CVX2400Properties::kAddressLimit);
            const UINT id = r.control;
            // textEdited is emitted for typing but not for setText, so Draw can refresh an edit
            // without calling SetText.
            connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &text) {
                Guard([&] { m_model.SetText(id, text.toLatin1().toStdString()); });
            });
        }
        // The hidden edit still goes into the grid and into m_edits, so Draw keeps it filled like
        // the others.
        if (r.control == kIdHistoryServer) { // kept, but not shown
            AddControl(label, kIdHistoryLabel);
            label->hide();
            edit->hide();
        }
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        m_edits[r.control] = edit;
        ++row;
    }
    auto *suggest = AddControl(new QPushButton(QStringLiteral("&Suggest Values..."), page), kIdSuggestValues);
    auto *reset = AddControl(new QPushButton(QStringLiteral("&Reset Module"), page), kIdResetModule);
    m_firmware = AddControl(new QPushButton(QStringLiteral("&Firmware..."), page), kIdFirmware);
    auto *actions = new QHBoxLayout;
    actions->addWidget(suggest);
    actions->addWidget(reset);
    actions->addStretch(1);
    actions->addWidget(m_firmware);
    // The nine table rows take grid rows 0 to 8, so row is 9 here: the buttons span both columns
    // of row 9, and row 10 takes up the spare height.
    grid->addLayout(actions, row, 0, 1, 2);
    grid->setRowStretch(row + 1, 1);
    OnClicked(suggest, [this] { m_model.SuggestValues(); });
    OnClicked(reset, [this] { m_model.ResetModule(); });
    OnClicked(m_firmware, [this] { m_model.Firmware(); });

    const auto [ok, cancel] = AddOkCancel([this] { return m_model.OnOK(); });
    m_apply = AddControl(new QPushButton(QStringLiteral("&Apply"), this), kIdApply);
    ok->setDefault(true);
    OnClicked(m_apply, [this] { m_model.Apply(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(m_apply);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    setMinimumWidth(380);
}

void CVX2400PropertiesView::Draw()
{
    for (auto &[control, edit] : m_edits) {
        const QString text = Latin1(m_model.Text(control));
        // setText moves the cursor to the end, so it is called only when the text differs;
        // otherwise typing in the middle of an edit would throw the cursor to the end at each key.
        if (edit->text() != text)
            edit->setText(text);
    }
    m_apply->setEnabled(m_model.Modified());
    m_firmware->setEnabled(m_model.FirmwareEnabled());
}

} // namespace vxecfg
