/*
 * Shows a CConfigureDialog as a Qt dialog. Add enters each control in m_controls under its id;
 * user input is written to the model under that id, the matching model handler runs, and Sync then
 * redraws all registered controls from the model's state. No control keeps state of its own that
 * counts. Two flags hold back unwanted events: m_drawing while Sync changes widgets, and m_closed
 * once the dialog has ended.
 */
#include "dialogs/channel_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/latin1.h"

namespace vx::ui {
namespace {

Qt::CheckState CheckStateOf(int check)
{
    // Mapped by name because Qt has its own numbers for the three states; any other value shows as
    // unchecked.
    return check == kChecked ? Qt::Checked : check == kIndeterminate ? Qt::PartiallyChecked : Qt::Unchecked;
}

} // namespace

template <class W> W *CChannelDialog::Add(W *control, UINT id)
{
    // Sync reaches only the controls in this map, so one created without Add would not follow the
    // model.
    m_controls[id] = control;
    return AddControl(control, id, CConfigureDialog::TipOf(id));
}

CChannelDialog::CChannelDialog(CConfigureDialog &model, QWidget *parent) : CVxDialog(model, parent), m_model(model)
{
    auto *layout = new QVBoxLayout(this);

    // Channel type and channels.
    auto *typeRow = new QHBoxLayout;
    layout->addLayout(typeRow);
    typeRow->addWidget(new QLabel(tr("Channel type:"), this));
    QComboBox *types = List(IDC_CH_TYPE_LIST, [this] { m_model.OnTypeListChange(); });
    // As wide as the names: the channel-type id behind them stays out of sight.
    types->setMinimumContentsLength(24);
    types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    typeRow->addWidget(types);
    typeRow->addStretch();

    auto *channels = new QGroupBox(tr("Channels"), this);
    layout->addWidget(channels);
    auto *grid = new QGridLayout(channels);
    auto *one = Add(new QCheckBox(tr("One channel at a time"), channels), IDC_CH_ONE_AT_A_TIME);
    grid->addWidget(one, 0, 0, 1, 6);
    // clicked comes from the user alone, unlike toggled, so Sync can set the box without starting
    // this handler. The new state goes to the model before the handler that works with it.
    connect(one, &QCheckBox::clicked, this, [this](bool on) {
        Run([this, on] {
            m_model.SetCheck(IDC_CH_ONE_AT_A_TIME, on ? kChecked : kUnchecked);
            m_model.OnOneAtATime();
        });
    });
    auto *all = Add(new QPushButton(tr("All"), channels), IDC_CH_ALL);
    all->setAutoDefault(false);
    grid->addWidget(all, 0, 6, 1, 2);
    // Buttons are connected through OnClicked and not through Run, so each handler calls Sync
    // itself.
    OnClicked(all, [this] {
        m_model.OnAllChannels();
        Sync();
    });
    for (int c = 0; c < kChannelBoxes; ++c) {
        auto *box = Add(new QCheckBox(tr("Channel %1").arg(c), channels), ChannelBox(c));
        // Eight boxes to a row below the first: channel 10 goes to row 2, column 2.
        grid->addWidget(box, 1 + c / 8, c % 8);
        connect(box, &QCheckBox::clicked, this, [this, c](bool on) {
            Run([this, c, on] {
                m_model.SetCheck(ChannelBox(c), on ? kChecked : kUnchecked);
                m_model.OnChannelClick(c);
            });
        });
    }

    // Range, watchdog, power-up value and deadband.
    auto *settings = new QGroupBox(tr("Settings"), this);
    layout->addWidget(settings);
    auto *form = new QGridLayout(settings);
    form->addWidget(new QLabel(tr("Range:"), settings), 0, 0);
    form->addWidget(List(IDC_CH_RANGE, [this] { m_model.OnRangeChange(); }), 0, 1, 1, 2);
    auto *enable = Add(new QCheckBox(tr("Enable "), settings), IDC_CH_WD_ENABLE);
    enable->setTristate(true);
    connect(enable, &QCheckBox::clicked, this, [this] {
        Run([this] {
            // A click moves on as a three-state box does; the model makes
            // the indeterminate state unchecked.
            m_model.SetCheck(IDC_CH_WD_ENABLE, (m_model.Control(IDC_CH_WD_ENABLE).check + 1) % 3);
            m_model.OnWatchdogEnable();
        });
    });
    form->addWidget(enable, 1, 0);
    form->addWidget(Add(new QLabel(settings), IDC_CH_WD_LABEL), 1, 1);
    form->addWidget(Edit(IDC_CH_WD_VALUE, [this] { m_model.OnWatchdogValueDone(); }), 1, 2);
    form->addWidget(Add(new QLabel(settings), IDC_CH_PU_LABEL), 2, 1);
    form->addWidget(Edit(IDC_CH_PU_VALUE, [this] { m_model.OnPowerupValueDone(); }), 2, 2);
    // The deadband pair lies in the same cells as the power-up pair above; the model's visible
    // flags decide which one shows.
    form->addWidget(Add(new QLabel(tr("Percent Deadband"), settings), IDC_CH_DEADBAND_LABEL), 2, 1);
    form->addWidget(Edit(IDC_CH_DEADBAND, [this] { m_model.OnDeadbandDone(); }), 2, 2);
    form->setColumnStretch(2, 1);

    // Attributes.
    auto *attributes = new QGroupBox(tr("Attributes"), this);
    layout->addWidget(attributes);
    auto *attributeGrid = new QGridLayout(attributes);
    attributeGrid->addWidget(List(IDC_CH_ATTR_LIST, [this] { m_model.OnAttributeChange(); }), 0, 0, 1, 2);
    attributeGrid->addWidget(Add(new QLabel(tr("Value"), attributes), IDC_CH_ATTR_LABEL), 1, 0);
    attributeGrid->addWidget(List(IDC_CH_ATTR_VALUES, [this] { m_model.OnAttributeValueChange(); }), 1, 1);
    // Shares its cell with the value list, again by the model's visible flags.
    attributeGrid->addWidget(Edit(IDC_CH_ATTR_EDIT, [this] { m_model.OnAttributeValueDone(); }), 1, 1);
    auto *attributeItem = Add(new QPushButton(tr("Create Item"), attributes), IDC_CH_ATTR_CREATE);
    attributeItem->setAutoDefault(false);
    attributeGrid->addWidget(attributeItem, 2, 1, Qt::AlignRight);
    OnClicked(attributeItem, [this] {
        m_model.OnCreateAttributeItem();
        Sync();
    });
    attributeGrid->setColumnStretch(1, 1);

    // Commands.
    auto *commands = new QGroupBox(tr("Commands"), this);
    layout->addWidget(commands);
    auto *commandGrid = new QGridLayout(commands);
    commandGrid->addWidget(List(IDC_CH_CMD_LIST, [this] { m_model.OnCommandChange(); }), 0, 0, 1, 2);
    commandGrid->addWidget(Add(new QLabel(tr("Action"), commands), IDC_CH_CMD_LABEL), 1, 0);
    // The empty handlers here and below lose nothing: List and Edit have already stored the choice
    // or the text in the model, and a redraw still follows.
    commandGrid->addWidget(List(IDC_CH_CMD_ACTIONS, [] {}), 1, 1);
    commandGrid->addWidget(Edit(IDC_CH_CMD_EDIT, [] {}), 1, 1);
    auto *commandButtons = new QHBoxLayout;
    commandGrid->addLayout(commandButtons, 2, 0, 1, 2);
    commandButtons->addStretch();
    auto *send = Add(new QPushButton(tr("Send"), commands), IDC_CH_SEND);
    auto *commandItem = Add(new QPushButton(tr("Create Item"), commands), IDC_CH_CMD_CREATE);
    for (QPushButton *b : {send, commandItem}) {
        b->setAutoDefault(false);
        commandButtons->addWidget(b);
    }
    OnClicked(send, [this] {
        m_model.OnSend();
        Sync();
    });
    OnClicked(commandItem, [this] {
        m_model.OnCreateCommandItem();
        Sync();
    });
    commandGrid->setColumnStretch(1, 1);

    // OK, Cancel, Apply.
    auto *buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch();
    auto *ok = Add(new QPushButton(tr("OK"), this), IDC_CH_OK);
    auto *cancel = Add(new QPushButton(tr("Cancel"), this), IDC_CH_CANCEL);
    auto *apply = Add(new QPushButton(tr("Apply"), this), IDC_CH_APPLY);
    for (QPushButton *b : {ok, cancel, apply}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    SetDefaultButton(ok);
    OnClicked(ok, [this] {
        OkPressed();
        // A refused OK leaves the dialog open, and it must then show what the model changed.
        if (!m_closed)
            Sync();
    });
    OnClicked(cancel, [this] { CancelPressed(); });
    OnClicked(apply, [this] {
        m_model.OnApply();
        Sync();
    });

    // Runs last, when all controls are registered, because the Sync that follows draws the initial
    // state into them. The title is read only after the model is initialised.
    Run([this] { m_model.OnInitDialog(); });
    setWindowTitle(Latin1(m_model.Title()));
}

void CChannelDialog::Run(const std::function<void()> &handler)
{
    if (m_drawing)
        return; // a signal of the drawing itself
    // The redraw follows after Guard returns, so the controls show what the model made of the
    // input, such as a corrected value.
    Guard(handler);
    Sync();
}

QComboBox *CChannelDialog::List(UINT id, std::function<void()> handler)
{
    // The list starts as a child of the dialog; adding it to the layout of a group moves it into
    // that group.
    auto *list = Add(new QComboBox(this), id);
    // activated fires only on the user's choice, also when the same entry is chosen again. The
    // selection is stored first, since the handler takes no index and has to find it in the model.
    connect(list, &QComboBox::activated, this, [this, id, handler = std::move(handler)](int index) {
        Run([this, id, index, &handler] {
            m_model.Select(id, index);
            handler();
        });
    });
    return list;
}

QLineEdit *CChannelDialog::Edit(UINT id, std::function<void()> done)
{
    auto *edit = Add(new QLineEdit(this), id);
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &text) {
        // Typing only stores the text. There is no Sync here, so the edit is not redrawn under the
        // user's cursor; checks wait for the done handler.
        if (!m_drawing)
            Guard([&] { m_model.SetText(id, Latin1(text)); });
    });
    // done is the parameter here, not the dialog's own done(int). It is moved into the connection
    // because it has to outlive this call.
    OnFocusOut(edit, [this, done = std::move(done)] {
        done();
        Sync();
    });
    return edit;
}

bool CChannelDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The edits' "done" handlers run when the user leaves an edit inside the
    // dialog, not when a message box or another window takes the focus
    // (Apply finishes an edit left that way), nor once the dialog has ended.
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // Going straight to QDialog keeps the event from CVxDialog's filter. The m_drawing test
        // matters because Sync can disable or hide the focused edit, which makes Qt move the focus
        // in the middle of a redraw.
        if (m_closed || m_drawing || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return QDialog::eventFilter(watched, event);
    }
    return CVxDialog::eventFilter(watched, event);
}

void CChannelDialog::done(int result)
{
    // Set before the base call: closing hides the dialog and takes the focus from an edit, and its
    // done handler must not run then.
    m_closed = true;
    CVxDialog::done(result);
}

void CChannelDialog::Sync()
{
    if (m_closed)
        return;
    // Stays set for the whole loop, so that Run, the edits' slots and the event filter ignore what
    // the changes below set off.
    m_drawing = true;
    for (const auto &[id, widget] : m_controls) {
        const ControlState &c = m_model.Control(id);
        if (auto *list = qobject_cast<QComboBox *>(widget)) {
            ShowEntries(*list, c);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // An unchanged text is not set again, as that would move the cursor to the end.
            if (edit->text() != Latin1(c.text))
                edit->setText(Latin1(c.text));
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            // An empty model text means that the caption given in the constructor stays; the
            // labels below follow the same rule.
            if (!c.text.empty())
                box->setText(Latin1(c.text));
            box->setCheckState(CheckStateOf(c.check));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            if (!c.text.empty())
                label->setText(Latin1(c.text));
        }
        // Push buttons match none of the casts above, so only these two settings reach them.
        widget->setEnabled(c.enabled);
        widget->setVisible(c.visible);
    }
    m_drawing = false;
    // Comes after m_drawing is cleared, so an edit that loses the focus through this counts as
    // left and is finished. An id without a control here is ignored.
    if (const UINT focus = m_model.TakeFocusRequest())
        if (const auto it = m_controls.find(focus); it != m_controls.end())
            it->second->setFocus(Qt::OtherFocusReason);
}

} // namespace vx::ui
