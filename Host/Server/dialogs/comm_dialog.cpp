/*
 * Puts the communication resource form on screen at fixed pixel positions and keeps it in step
 * with its model. The constructor builds the controls, gives the model the layout measures, lets
 * it initialise and draws it for the first time. From then on most user actions run a model
 * handler through Handle, which either closes the dialog or calls Refresh to redraw from the
 * model. The widgets hold no state of their own that matters: Refresh overwrites lists, texts,
 * pictures, visibility and width with what the model reports. The Ethernet and serial controls
 * share the same area, so only one set is shown at a time.
 */
#include "dialogs/comm_dialog.h"

#include <algorithm>
#include <functional>

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <qtui/control_id.h>
#include "dialogs/switch_pictures.h"
#include "dialogs/latin1.h"

namespace vx::ui {

namespace {

// The template's layout, in pixels: the wide form, the "Attributes" group
// and the read interval field right of it, which the narrow form cuts off.
constexpr int kWideWidth = 540;
constexpr int kHeight = 378;
// The right edge handed to the model is kGroup.right() + 1, because QRect::right() is left + width
// - 1: 10 + 340 - 1 = 349, which makes 350.
constexpr QRect kGroup(10, 8, 340, 290);
constexpr int kReadIntervalLeft = 380;
constexpr int kLabelLeft = 20, kFieldLeft = 115, kFieldWidth = 225;
constexpr int kNumberLeft = 230, kNumberWidth = 110;

// The controls shown only for one of the two types.
constexpr UINT kEthernetOnly[] = {IDC_COMM_HOST, IDC_COMM_HOST_LABEL, IDC_COMM_BROWSE, IDC_COMM_CONNECT_TIMEOUT,
                                  IDC_COMM_CONNECT_LABEL};
// Refresh looks up each id in these two arrays and uses the result unchecked, so an id added here
// needs a control registered in BuildControls.
constexpr UINT kSerialOnly[] = {IDC_COMM_PORT, IDC_COMM_PORT_LABEL, IDC_COMM_BAUD, IDC_COMM_BAUD_LABEL,
                                IDC_COMM_SWITCHES_LABEL};
constexpr int kSwitchCount = 8;

} // namespace

CCommDialog::CCommDialog(CCommMgrDialog &model, QWidget *parent) : CVxDialog(model, parent), m_model(model)
{
    setWindowTitle(tr("Comm Resource Configuration"));
    BuildControls();
    // The controls must exist before the first Refresh, and the model gets its measures before
    // OnInitDialog runs.
    m_model.SetLayout(kWideWidth, kGroup.right() + 1, kReadIntervalLeft);
    Guard([this] { m_model.OnInitDialog(); });
    // The types are filled in once, here. Refresh only selects among them by text, so they have to
    // be in the list before it is called.
    for (const char *type : CCommMgrDialog::kTypes)
        m_type->addItem(QString::fromLatin1(type));
    Refresh();
}

// Creates an edit that passes each change typed by the user to the model under its id. The digit
// pattern also accepts an empty text, so the model can receive "" from a number field.
QLineEdit *CCommDialog::AddEdit(UINT id, bool digitsOnly)
{
    auto *edit = AddControl(new QLineEdit(this), id, CCommMgrDialog::TipOf(id));
    if (digitsOnly)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    m_edits[id] = edit;
    // textEdited is emitted for typing but not for setText, so the texts that Refresh writes do
    // not come back to the model as input.
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        Handle([&] { m_model.SetField(id, Latin1(text)); });
    });
    return edit;
}

QComboBox *CCommDialog::AddList(UINT id)
{
    auto *list = AddControl(new QComboBox(this), id, CCommMgrDialog::TipOf(id));
    list->setMaxVisibleItems(12);
    return list;
}

QPushButton *CCommDialog::AddButton(UINT id, const QString &text)
{
    auto *button = AddControl(new QPushButton(text, this), id, CCommMgrDialog::TipOf(id));
    // Push buttons in a QDialog are auto-default unless told otherwise, and the focused one would
    // then take the Enter key from OK.
    button->setAutoDefault(false);
    return button;
}

void CCommDialog::BuildControls()
{
    // The group first, so the controls over it are drawn above it.
    AddControl(new QGroupBox(tr("Attributes"), this), IDC_COMM_ATTRIBUTES)->setGeometry(kGroup);
    // An id of 0 leaves the label unregistered: FindControl cannot reach it, and it stays visible
    // for both types.
    const auto label = [this](const QString &text, UINT id, QRect where) {
        auto *l = new QLabel(text, this);
        if (id)
            AddControl(l, id);
        l->setGeometry(where);
        return l;
    };

    label(tr("Name"), 0, {kLabelLeft, 30, 90, 22});
    AddNameEdit(m_model, CCommMgrDialog::TipOf(IDC_COMM_NAME))->setGeometry(kFieldLeft, 30, kFieldWidth, 22);
    label(tr("Type"), 0, {kLabelLeft, 62, 90, 22});
    m_type = AddList(IDC_COMM_TYPE);
    m_type->setGeometry(kFieldLeft, 61, kFieldWidth, 24);

    // Serial: port and baud rate.
    label(tr("Port"), IDC_COMM_PORT_LABEL, {kLabelLeft, 94, 90, 22});
    m_port = AddList(IDC_COMM_PORT);
    m_port->setGeometry(kFieldLeft, 93, kFieldWidth, 24);
    label(tr("Baud Rate"), IDC_COMM_BAUD_LABEL, {kLabelLeft, 126, 90, 22});
    m_baud = AddList(IDC_COMM_BAUD);
    m_baud->setGeometry(kFieldLeft, 125, kFieldWidth, 24);
    // Ethernet: host and connect time-out, in the same place.
    label(tr("Hostname or IP Address"), IDC_COMM_HOST_LABEL, {kLabelLeft, 92, 300, 18});
    AddEdit(IDC_COMM_HOST, false)->setGeometry(kLabelLeft, 112, 225, 22);
    auto *browse = AddButton(IDC_COMM_BROWSE, tr("Browse..."));
    browse->setGeometry(250, 111, 90, 24);
    label(tr("Connect Timeout (msec)"), IDC_COMM_CONNECT_LABEL, {kLabelLeft, 144, 200, 22});
    AddEdit(IDC_COMM_CONNECT_TIMEOUT, true)->setGeometry(kNumberLeft, 144, kNumberWidth, 22);

    label(tr("Timeout (msec)"), 0, {kLabelLeft, 176, 200, 22});
    AddEdit(IDC_COMM_TIMEOUT, true)->setGeometry(kNumberLeft, 176, kNumberWidth, 22);

    // The baud rate switches: 1 to 5 set the module address, 6 to 8 the baud rate.
    label(tr("Baud Rate Dip Settings"), IDC_COMM_SWITCHES_LABEL, {kLabelLeft, 208, 200, 18});
    for (int i = 0; i < kSwitchCount; ++i) {
        // Switch and number ids run consecutively from their first id, and Refresh walks them the
        // same way. The pictures are 26 pixels apart, so the eighth (i = 7) starts at x = 33 + 182
        // = 215 and its number at 30 + 182 = 212.
        const UINT id = IDC_COMM_SWITCH_FIRST + UINT(i);
        auto *picture = AddControl(new CSwitchPicture(this), id, CCommMgrDialog::TipOf(id));
        picture->setGeometry(QRect(QPoint(33 + i * 26, 228), picture->sizeHint()));
        m_switches[id] = picture;
        connect(picture, &QAbstractButton::clicked, this, [this, id] { Handle([&] { m_model.OnSwitchClick(id); }); });
        auto *number = label(QString::number(i + 1), IDC_COMM_SWITCH_NUMBER_FIRST + UINT(i), {30 + i * 26, 262, 22, 16});
        number->setAlignment(Qt::AlignHCenter);
    }

    // The wide form's part.
    label(tr("Read Interval (msec)"), IDC_COMM_READ_INTERVAL_LABEL, {kReadIntervalLeft, 30, 150, 18});
    AddEdit(IDC_COMM_READ_INTERVAL, true)->setGeometry(kReadIntervalLeft, 50, kNumberWidth, 22);

    m_findDevices = AddButton(IDC_COMM_FIND_DEVICES, tr("Find Devices!"));
    m_findDevices->setGeometry(10, 308, 110, 26);
    auto *firmware = AddButton(IDC_COMM_UPDATE_FIRMWARE, tr("Update Firmware"));
    firmware->setGeometry(125, 308, 120, 26);
    m_advanced = AddButton(IDC_COMM_ADVANCED, QString());
    m_advanced->setGeometry(250, 308, 100, 26);
    auto *ok = AddButton(IDC_COMM_OK, tr("OK"));
    ok->setGeometry(160, 342, 92, 26);
    auto *cancel = AddButton(IDC_COMM_CANCEL, tr("Cancel"));
    cancel->setGeometry(258, 342, 92, 26);
    SetDefaultButton(ok);

    // activated reports only choices made by the user, also when the same entry is picked again.
    // Setting the index in Refresh therefore starts no handler.
    connect(m_type, &QComboBox::activated, this,
            [this](int index) { Handle([&] { m_model.OnTypeChange(Latin1(m_type->itemText(index))); }); });
    connect(m_port, &QComboBox::activated, this,
            [this](int index) { Handle([&] { m_model.OnPortChange(Latin1(m_port->itemText(index))); }); });
    connect(m_baud, &QComboBox::activated, this, [this](int index) { Handle([&] { m_model.OnBaudChange(index); }); });
    // The model is told of both ends of the baud list's focus: eventFilter reports its arrival,
    // the OnFocusOut handler its loss.
    m_baud->installEventFilter(this);
    OnFocusOut(m_baud, [this] { m_model.OnBaudKillFocus(); });
    OnClicked(m_advanced, [this] { Handle([this] { m_model.OnAdvanced(); }); });
    OnClicked(m_findDevices, [this] { Handle([this] { m_model.OnFindDevices(); }); });
    OnClicked(firmware, [this] { Handle([this] { m_model.OnUpdateFirmware(); }); });
    OnClicked(browse, [this] { Handle([this] { m_model.OnBrowse(); }); });
    // Here the result of OnOK decides, not Confirmed(): true closes the dialog, false keeps it
    // open and redraws it, which also serves a focus request left by the model.
    OnClicked(ok, [this] {
        if (m_model.OnOK())
            accept();
        else
            Refresh();
    });
    OnClicked(cancel, [this] { CancelPressed(); });
}

// The filter runs before the list handles the event itself, so the model learns of the focus
// first. Nothing is redrawn here, and the base class decides whether the event goes on.
bool CCommDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_baud && event->type() == QEvent::FocusIn)
        m_model.OnBaudSetFocus();
    return CVxDialog::eventFilter(watched, event);
}

// Once the model is confirmed the dialog is accepted and not redrawn. Otherwise a redraw follows
// every handler, so handlers need not say what they changed.
void CCommDialog::Handle(const std::function<void()> &handler)
{
    Guard(handler);
    if (m_model.Confirmed()) {
        accept();
        return;
    }
    Refresh();
}

void CCommDialog::Refresh()
{
    // Signals are blocked while the list is changed, so clearing and refilling it is not reported
    // to listeners. A selection of -1 leaves the list without a current entry.
    const auto fill = [](QComboBox *list, const std::vector<std::string> &entries, int selected) {
        const QSignalBlocker block(list);
        if (list->count() != int(entries.size())) {
            list->clear();
            for (const std::string &e : entries)
                list->addItem(Latin1(e));
        }
        list->setCurrentIndex(selected);
    };
    const auto &ports = m_model.Ports();
    // The model names its port by text while the list needs an index. With ports COM1 and COM3,
    // port COM3 gives 1; a port that is not among them gives -1 and nothing is selected.
    const auto port = std::find(ports.begin(), ports.end(), m_model.Port());
    fill(m_port, ports, port == ports.end() ? -1 : int(port - ports.begin()));
    fill(m_baud, m_model.BaudRates(), m_model.BaudIndex());
    {
        const QSignalBlocker block(m_type);
        m_type->setCurrentIndex(m_type->findText(Latin1(m_model.Type())));
    }
    // The map holds pointers to the model's own strings, not copies, so it is good only for this
    // call.
    const std::map<UINT, const std::string *> texts{
        {IDC_COMM_TIMEOUT, &m_model.TimeOutText()},
        {IDC_COMM_READ_INTERVAL, &m_model.ReadIntervalText()},
        {IDC_COMM_CONNECT_TIMEOUT, &m_model.ConnectTimeOutText()},
        {IDC_COMM_HOST, &m_model.Host()},
    };
    // setText moves the cursor to the end. As a redraw follows each keystroke, equal texts are
    // skipped so that the user can type in the middle of a field.
    for (const auto &[id, text] : texts)
        if (QLineEdit *edit = m_edits[id]; edit->text() != Latin1(*text))
            edit->setText(Latin1(*text));
    for (const auto &[id, picture] : m_switches)
        picture->SetBitmap(m_model.SwitchBitmap(id));

    m_advanced->setText(Latin1(m_model.LoadText(m_model.AdvancedTextId())));
    m_advanced->setEnabled(m_model.AdvancedEnabled());
    m_findDevices->setEnabled(m_model.FindDevicesEnabled());

    const bool ethernet = m_model.IsEthernet();
    for (const UINT id : kEthernetOnly)
        FindControl(*this, int(id))->setVisible(ethernet);
    for (const UINT id : kSerialOnly)
        FindControl(*this, int(id))->setVisible(!ethernet);
    for (int i = 0; i < kSwitchCount; ++i) {
        FindControl(*this, int(IDC_COMM_SWITCH_FIRST) + i)->setVisible(!ethernet);
        FindControl(*this, int(IDC_COMM_SWITCH_NUMBER_FIRST) + i)->setVisible(!ethernet);
    }
    // The narrow form is the same form with its right part cut off: an amount of 180 would leave
    // 540 - 180 = 360 pixels, which hides the read interval field at 380. The fixed size also
    // keeps the user from resizing the window.
    setFixedSize(kWideWidth - (m_model.IsWide() ? 0 : m_model.NarrowingAmount()), kHeight);

    // This comes last because a disabled control does not accept the focus, and the steps above
    // may just have enabled or shown the one asked for. A request of 0 means none.
    if (const UINT focus = m_model.TakeFocusRequest())
        if (QWidget *control = FindControl(*this, int(focus)))
            control->setFocus(Qt::OtherFocusReason);
}

} // namespace vx::ui
