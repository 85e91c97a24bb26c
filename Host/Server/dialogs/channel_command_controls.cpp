/*
 * Builds the command group of a dialog and keeps it in step with a CCommandSection. User input
 * goes into the section first; a new command then runs the commandChanged handler and redraws
 * everything from the section. The two buttons only call their handlers, so all three handlers
 * must be set. The connections capture this object, which therefore has to live as long as its
 * controls can send signals.
 */
#include "dialogs/channel_command_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace vx::ui {
namespace {

QString Latin1(const std::string &text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }

void Fill(QComboBox &box, const std::vector<std::string> &entries, int selected)
{
    // Clearing and refilling a box emits currentIndexChanged. Unblocked, Draw would select
    // commands by itself and call itself again through the slot.
    const QSignalBlocker quiet(box);
    box.clear();
    for (const std::string &entry : entries)
        box.addItem(Latin1(entry));
    box.setCurrentIndex(selected);
}

} // namespace

CCommandControls::CCommandControls(CVxDialog &dialog, CCommandSection &section, Handlers handlers)
    : m_dialog(dialog), m_section(section), m_handlers(std::move(handlers))
{
    m_group = new QGroupBox(QObject::tr("Commands"), &dialog);
    auto *grid = new QGridLayout(m_group);
    grid->addWidget(new QLabel(QObject::tr("Command"), m_group), 0, 0);
    m_commands = dialog.AddControl(new QComboBox(m_group), IDC_COMMAND_LIST, 1307);
    grid->addWidget(m_commands, 0, 1);
    m_label = dialog.AddControl(new QLabel(m_group), IDC_COMMAND_LABEL);
    grid->addWidget(m_label, 1, 0);
    m_actions = dialog.AddControl(new QComboBox(m_group), IDC_COMMAND_ACTION, 1308);
    m_value = dialog.AddControl(new QLineEdit(m_group), IDC_COMMAND_VALUE, 1309);
    // The action list and the value edit share one grid cell; Draw shows one of them at a time.
    grid->addWidget(m_actions, 1, 1);
    grid->addWidget(m_value, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_send = dialog.AddControl(new QPushButton(QObject::tr("Send"), m_group), IDC_COMMAND_SEND, 1310);
    m_create = dialog.AddControl(new QPushButton(QObject::tr("Create Item"), m_group), IDC_COMMAND_CREATE_ITEM, 1311);
    for (QPushButton *b : {m_send, m_create}) {
        // Otherwise Qt would let Return press one of these buttons instead of the dialog's default
        // one.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, 2, 0, 1, 2);

    QObject::connect(m_commands, &QComboBox::currentIndexChanged, &dialog, [this](int index) {
        m_dialog.Guard([&] {
            // The choice is stored before the handler runs, and the drawing comes last so that it
            // includes what the handler changed.
            m_section.SelectCommand(index);
            m_handlers.commandChanged();
            Draw();
        });
    });
    QObject::connect(m_actions, &QComboBox::currentIndexChanged, &dialog,
                     [this](int index) { m_section.SelectAction(index); });
    // textEdited reports only the user's typing, so the setText in Draw does not come back here.
    QObject::connect(m_value, &QLineEdit::textEdited, &dialog,
                     [this](const QString &text) { m_section.SetValueText(text.toLatin1().toStdString()); });
    dialog.OnClicked(m_send, [this] { m_handlers.send(); });
    dialog.OnClicked(m_create, [this] { m_handlers.createItem(); });
    Draw();
}

void CCommandControls::Draw()
{
    const bool enabled = m_section.Enabled();
    Fill(*m_commands, m_section.CommandNames(), m_section.SelectedCommand());
    Fill(*m_actions, m_section.ActionNames(), m_section.SelectedAction());
    m_label->setText(Latin1(m_section.Label()));
    m_actions->setVisible(!m_section.ShowsValueEdit());
    m_value->setVisible(m_section.ShowsValueEdit());
    // Setting an equal text would still move the cursor to the end, so it is left alone.
    if (m_value->text() != Latin1(m_section.ValueText()))
        m_value->setText(Latin1(m_section.ValueText()));
    for (QWidget *w : std::initializer_list<QWidget *>{m_commands, m_actions, m_value, m_label, m_send, m_create})
        w->setEnabled(enabled);
}

void CCommandControls::FocusValue()
{
    // The edit is hidden while the command offers a list of actions, and then the focus stays
    // where it is.
    if (m_value->isVisible())
        m_value->setFocus(Qt::OtherFocusReason);
}

} // namespace vx::ui
