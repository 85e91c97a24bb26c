/*
 * Lays out the device form in two columns with a button row and mirrors the model's table of
 * controls onto it. Each widget is entered in m_widgets under its control id, and Refresh walks
 * the model's controls, finds the widget with the same id and copies text, selection, enabled
 * state and visibility to it. User actions go the other way, mostly through Act, which runs the
 * model's handler and then refreshes. The m_refreshing flag separates the two directions: while a
 * redraw is under way, events it causes are not taken for user input.
 */
#include "dialogs/device_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "dialogs/switch_pictures.h"
#include "dialogs/latin1.h"

namespace vx::ui {

// Registers the control twice: with the base class, together with its tip, and in m_widgets,
// through which Refresh and the signal connections find it. A widget missing from the map is not
// updated by the model.
template <class W> W *CDeviceDialogView::Add(W *control, UINT id)
{
    AddControl(control, id, DeviceTipOf(id));
    m_widgets[id] = control;
    return control;
}

// With id 0 the label stays out of m_widgets, so its text and visibility remain as built. With an
// id the model can hide it or replace its text.
QLabel *CDeviceDialogView::Label(const char *text, UINT id)
{
    auto *label = new QLabel(tr(text), this);
    if (id)
        Add(label, id);
    return label;
}

void CDeviceDialogView::Act(const std::function<void()> &action)
{
    // Disabling or hiding the focused widget during a redraw moves the focus and so raises focus
    // events. Without this check they would run model handlers and start another redraw inside the
    // first.
    if (m_refreshing)
        return;
    Guard(action);
    Refresh();
}

CDeviceDialogView::CDeviceDialogView(CDeviceDialog &model, QWidget *parent) : CVxDialog(model, parent), m_model(model)
{
    setWindowTitle(tr("Device Configuration"));
    // One validator serves the address and both delays and belongs to the dialog. Its pattern
    // accepts digits or nothing, so an empty text still reaches the model.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    auto *outer = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    outer->addLayout(columns);

    // The device itself.
    auto *device = new QGridLayout;
    columns->addLayout(device);
    int row = 0;
    QLineEdit *name = AddNameEdit(model, DeviceTipOf(IDC_DEV_NAME));
    // AddNameEdit creates this edit, so it does not pass through Add and has to be entered in the
    // map by hand.
    m_widgets[IDC_DEV_NAME] = name;
    device->addWidget(Label("Device name"), row, 0);
    device->addWidget(name, row++, 1);
    auto *comm = Add(new QLineEdit(this), IDC_DEV_COMM);
    comm->setReadOnly(true);
    device->addWidget(Label("Comm resource"), row, 0);
    device->addWidget(comm, row++, 1);
    auto *type = Add(new QComboBox(this), IDC_DEV_TYPE);
    device->addWidget(Label("Module type"), row, 0);
    device->addWidget(type, row++, 1);
    auto *address = Add(new QLineEdit(this), IDC_DEV_ADDRESS);
    address->setValidator(digits);
    // A limit of 0 in the model counts as not set and gives a maximum of 3 characters.
    address->setMaxLength(int(model.Control(IDC_DEV_ADDRESS).limit ? model.Control(IDC_DEV_ADDRESS).limit : 3));
    device->addWidget(Label("Address"), row, 0);
    device->addWidget(address, row++, 1);
    auto *retry = Add(new QComboBox(this), IDC_DEV_RETRY);
    device->addWidget(Label("Retry count"), row, 0);
    device->addWidget(retry, row++, 1);
    auto *network = Add(new QLineEdit(this), IDC_DEV_NETWORK_MODULE);
    network->setReadOnly(true);
    device->addWidget(Label("Network module", IDC_DEV_NETWORK_MODULE_LABEL), row, 0);
    device->addWidget(network, row++, 1);
    auto *performance = Add(new QComboBox(this), IDC_DEV_PERFORMANCE);
    device->addWidget(performance, row++, 1);
    auto *hidden = Add(new QLineEdit(this), IDC_DEV_HIDDEN_EDIT);
    device->addWidget(hidden, row++, 1);

    // The dual-point slots, labelled by their first channel.
    for (size_t k = 0; k < kDualPointSlotLists.size(); ++k) {
        auto *slot = Add(new QComboBox(this), kDualPointSlotLists[k]);
        auto *label = new QLabel(QStringLiteral("ch %1").arg(2 * k), this);
        // The label has no id, so it is tied to its list and shown or hidden with it. The text
        // counts two channels per slot: k = 0 gives "ch 0", k = 3 gives "ch 6".
        m_buddies[label] = kDualPointSlotLists[k];
        device->addWidget(label, row, 0);
        device->addWidget(slot, row++, 1);
    }
    // The empty row after the last control takes the spare height, which keeps the rows above
    // together at the top.
    device->setRowStretch(row, 1);

    // The watchdogs, the factory flag and the switches.
    auto *settings = new QGridLayout;
    columns->addLayout(settings);
    row = 0;
    auto *watchdog = Add(new QComboBox(this), IDC_DEV_WATCHDOG_MODE);
    settings->addWidget(Label("Watchdog"), row, 0);
    settings->addWidget(watchdog, row++, 1, 1, 2);
    auto *watchdogDelay = Add(new QLineEdit(this), IDC_DEV_WATCHDOG_DELAY);
    watchdogDelay->setValidator(digits);
    watchdogDelay->setMaxLength(10);
    settings->addWidget(Label("Watchdog delay", IDC_DEV_WATCHDOG_DELAY_LABEL), row, 0);
    settings->addWidget(watchdogDelay, row, 1);
    auto *watchdogUnit = new QLabel(tr("ms"), this);
    // This unit label has no id and follows the delay edit, while the unit of the power-up delay
    // has its own id and its own entry in the model.
    m_buddies[watchdogUnit] = IDC_DEV_WATCHDOG_DELAY;
    settings->addWidget(watchdogUnit, row++, 2);
    auto *powerup = Add(new QComboBox(this), IDC_DEV_POWERUP_MODE);
    settings->addWidget(Label("Power-up watchdog", IDC_DEV_POWERUP_MODE_LABEL), row, 0);
    settings->addWidget(powerup, row++, 1, 1, 2);
    auto *powerupDelay = Add(new QLineEdit(this), IDC_DEV_POWERUP_DELAY);
    powerupDelay->setValidator(digits);
    powerupDelay->setMaxLength(10);
    settings->addWidget(Label("Power-up delay", IDC_DEV_POWERUP_DELAY_LABEL), row, 0);
    settings->addWidget(powerupDelay, row, 1);
    settings->addWidget(Label("ms", IDC_DEV_POWERUP_DELAY_UNIT), row++, 2);
    auto *factory = Add(new QCheckBox(tr("Factory configuration"), this), IDC_DEV_FACTORY);
    settings->addWidget(factory, row++, 0, 1, 3);
    auto *note = Label("The module starts with its factory settings\ninstead of the settings it stored.",
                       IDC_DEV_FACTORY_NOTE);
    settings->addWidget(note, row++, 0, 1, 3);

    auto *group = Add(new QGroupBox(tr("Network module switches"), this), IDC_DEV_SWITCH_GROUP);
    auto *switches = new QGridLayout(group);
    for (UINT i = 0; i < 8; ++i) {
        // The switches use two runs of ids: i = 0 to 4 count up from the first address switch, i =
        // 5 to 7 from the first baud switch, so i = 6 is IDC_DEV_BAUD_SWITCH6 + 1. The number
        // labels below them form a single run of eight.
        const UINT id = i < 5 ? IDC_DEV_ADDRESS_SWITCH1 + i : IDC_DEV_BAUD_SWITCH6 + (i - 5);
        auto *picture = Add(new CSwitchPicture(group), id);
        switches->addWidget(picture, 0, int(i), Qt::AlignHCenter);
        auto *label = Add(new QLabel(QString::number(i + 1), group), IDC_DEV_SWITCH_LABEL1 + i);
        label->setAlignment(Qt::AlignHCenter);
        switches->addWidget(label, 1, int(i));
        if (i < 5)
            OnClicked(picture, [this, id] { Act([this, id] { m_model.Click(id); }); });
        else
            picture->setCursor(Qt::ArrowCursor); // the baud rate is shown, not set here
    }
    settings->addWidget(group, row++, 0, 1, 3);
    settings->setRowStretch(row, 1);

    auto *firmware = Add(new QLabel(this), IDC_DEV_FIRMWARE);
    outer->addWidget(firmware);

    // The buttons.
    auto *buttons = new QHBoxLayout;
    outer->addLayout(buttons);
    auto *reset = Add(new QPushButton(tr("Reset !"), this), IDC_DEV_RESET);
    auto *snapshot = Add(new QPushButton(tr("Snapshot!"), this), IDC_DEV_SNAPSHOT);
    auto *channels = Add(new QPushButton(tr("Channel Configuration..."), this), IDC_DEV_CHANNELS);
    auto *ok = Add(new QPushButton(tr("OK"), this), IDC_DEV_OK);
    auto *cancel = Add(new QPushButton(tr("Cancel"), this), IDC_DEV_CANCEL);
    for (QPushButton *b : {reset, snapshot, channels})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {ok, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    for (QPushButton *b : {reset, snapshot, channels})
        b->setAutoDefault(false);
    SetDefaultButton(ok);

    // What the user does goes to the model; the model's state comes back.
    for (const auto &[id, edit] : {std::pair{IDC_DEV_ADDRESS, address}, std::pair{IDC_DEV_WATCHDOG_DELAY, watchdogDelay},
                                   std::pair{IDC_DEV_POWERUP_DELAY, powerupDelay}}) {
        connect(edit, &QLineEdit::textEdited, this,
                [this, id = id](const QString &text) { Act([&] { m_model.SetText(id, Latin1(text)); }); });
        // Leaving an edit is reported apart from typing, so the model can act on the finished
        // text. The flag is tested as in Act, because a redraw that hides or disables the focused
        // edit also takes its focus away.
        OnFocusOut(edit, [this, id = id] {
            if (!m_refreshing) {
                m_model.FocusOut(id);
                Refresh();
            }
        });
    }
    address->installEventFilter(this);
    // No text is handed to the model in this handler; it only redraws, so that controls depending
    // on the name follow while it is typed.
    connect(name, &QLineEdit::textEdited, this, [this] { Refresh(); });
    // Connects the combo boxes found in the map, the dual-point slots included. The loop must stay
    // after the last Add of a list, or that list would not report its choices.
    for (const auto &[id, widget] : m_widgets) {
        if (auto *box = qobject_cast<QComboBox *>(widget))
            connect(box, &QComboBox::activated, this,
                    [this, id = id](int index) { Act([&] { m_model.Select(id, index); }); });
    }
    connect(factory, &QCheckBox::clicked, this,
            [this](bool checked) { Act([&] { m_model.Check(IDC_DEV_FACTORY, checked); }); });
    for (const UINT id : {IDC_DEV_RESET, IDC_DEV_SNAPSHOT, IDC_DEV_CHANNELS})
        OnClicked(qobject_cast<QPushButton *>(m_widgets[id]), [this, id] { Act([this, id] { m_model.Click(id); }); });
    // The redraw follows whatever OkPressed decides, so if the dialog stays open it shows the
    // model's current state.
    OnClicked(ok, [this] {
        OkPressed();
        Refresh();
    });
    OnClicked(cancel, [this] { CancelPressed(); });

    // The lists are still empty at this point; their entries and the model's first values come
    // with this call.
    Refresh();
}

// Copies the model to the widgets by the kind of widget found under each id. Model controls
// without a widget are skipped, so the model may hold more controls than the form draws.
void CDeviceDialogView::Refresh()
{
    m_refreshing = true;
    for (const auto &[id, control] : m_model.Controls()) {
        const auto it = m_widgets.find(id);
        if (it == m_widgets.end())
            continue;
        QWidget *widget = it->second;
        // This silences the widget's signals but not focus events, which is why m_refreshing is
        // needed as well.
        const QSignalBlocker quiet(widget);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (edit->text() != Latin1(control.text))
                edit->setText(Latin1(control.text));
        } else if (auto *box = qobject_cast<QComboBox *>(widget)) {
            ShowEntries(*box, control);
        } else if (auto *check = qobject_cast<QCheckBox *>(widget)) {
            check->setChecked(control.selection != 0);
        } else if (auto *picture = dynamic_cast<CSwitchPicture *>(widget)) {
            // For a switch the selection is the number of the bitmap to show, whereas for the
            // check box any value other than 0 means checked. A label with an empty text in the
            // model keeps the one it was built with.
            picture->SetBitmap(unsigned(control.selection));
        } else if (auto *label = qobject_cast<QLabel *>(widget); label && !control.text.empty()) {
            label->setText(Latin1(control.text));
        }
        widget->setEnabled(control.enabled);
        widget->setVisible(control.visible);
    }
    // These labels come after the loop and take only their buddy's visibility; they are not greyed
    // when it is disabled.
    for (const auto &[label, buddy] : m_buddies)
        label->setVisible(m_model.Control(buddy).visible);
    // The flag is cleared before the focus moves. If the request is for the address, its FocusIn
    // event must get past the checks in eventFilter and Act to reach the model.
    m_refreshing = false;
    // A handler that sent the user back to a control (Channel Configuration
    // to a refused address).
    if (const auto it = m_widgets.find(m_model.TakeFocusRequest()); it != m_widgets.end())
        it->second->setFocus(Qt::OtherFocusReason);
}

// Tells the model when the address gets the focus, before the edit handles the event itself. The
// event then goes on to the base class, whose answer is returned.
bool CDeviceDialogView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && watched == m_widgets[IDC_DEV_ADDRESS] && !m_refreshing)
        Act([this] { m_model.FocusIn(IDC_DEV_ADDRESS); });
    return CVxDialog::eventFilter(watched, event);
}

} // namespace vx::ui
