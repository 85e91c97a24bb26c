/*
 * Shows a device list whose state lives in the model: widget signals go through Guard to the
 * model, and the redraw that follows copies the model's state back into the widgets. The
 * constructor only builds and wires the controls; Open then starts the delayed first search and
 * initialises the model. Draw refills the rows only when the model's generation number has
 * changed. Each row carries its index into the model's rows, which ties the selection on screen to
 * the model.
 */
#include "network_devices_view.h"

#include "icons.h"

#include <ethconfig/dialog_ids.h>
#include <ethconfig/econfig_strings.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <tuple>

namespace vxecfg {

CNetworkDevicesView::CNetworkDevicesView(CNetworkDevicesDialog &model, CQtDialogRunner &runner, QWidget *parent)
    : CConfigView(model, CNetworkDevicesDialog::Tooltips(), runner, parent), m_model(model)
{
    setWindowTitle(Latin1(EConfigText(kIdsDevicesTitle)));
    setWindowIcon(ModuleIcon());

    auto *lookOn = AddControl(new QComboBox(this), kIdLookOn);
    lookOn->addItem(Latin1(kLookOnEthernet));
    auto *type = AddControl(new QComboBox(this), kIdDevicesOfType);
    type->addItem(ModuleIcon(), Latin1(kDeviceType));
    m_listView = AddControl(new QToolButton(this), kIdListView);
    m_detailsView = AddControl(new QToolButton(this), kIdDetailsView);
    m_listView->setIcon(ListViewIcon());
    m_detailsView->setIcon(DetailsViewIcon());
    for (QToolButton *b : {m_listView, m_detailsView})
        b->setCheckable(true);
    auto *views = new QButtonGroup(this);
    views->addButton(m_listView, CNetworkDevicesDialog::kList);
    views->addButton(m_detailsView, CNetworkDevicesDialog::kDetails);
    views->setExclusive(true);
    // idClicked comes only from a user's click, so the setChecked calls in Draw do not lead back
    // into the model. The button ids are the view modes themselves.
    connect(views, &QButtonGroup::idClicked, this, [this](int mode) { Guard([&] { m_model.SetViewMode(mode); }); });

    m_list = AddControl(new QTreeWidget(this), kIdDeviceList);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setIconSize(QSize(16, 16));
    QStringList titles;
    for (std::string_view t : CNetworkDevicesDialog::ColumnTitles())
        titles << Latin1(t);
    m_list->setHeaderLabels(titles);
    for (int c = 0; c < 4; ++c)
        m_list->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    const QFontMetrics metrics(m_list->font());
    // The first three widths come from sample texts in the list's own font, so they follow the
    // font size; the added pixels leave room around the text.
    m_list->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("000.000.000.000")) + 27);
    m_list->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("00000000")) + 10);
    m_list->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("VX-2400")) + 16);
    m_list->setColumnWidth(3, 230);
    m_list->setMinimumWidth(m_list->columnWidth(0) + m_list->columnWidth(1) + m_list->columnWidth(2) + 230 + 4);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        Guard([&] {
            // An empty selection reaches the model as no value; otherwise the row index that Draw
            // stored under Qt::UserRole is passed on.
            const QList<QTreeWidgetItem *> chosen = m_list->selectedItems();
            m_model.Select(chosen.isEmpty() ? std::nullopt
                                            : std::optional<size_t>(chosen.front()->data(0, Qt::UserRole).toUInt()));
        });
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { Guard([&] { m_model.DoubleClick(); }); });

    m_address = AddControl(new QLineEdit(this), kIdDeviceAddress);
    m_address->setReadOnly(true);
    m_address->setMaxLength(int(CNetworkDevicesDialog::kAddressLimit));

    auto *refresh = AddControl(new QPushButton(QStringLiteral("&Refresh"), this), kIdRefresh);
    m_properties = AddControl(new QPushButton(QStringLiteral("Device &Properties"), this), kIdDeviceProperties);
    std::tie(m_ok, m_cancel) = AddOkCancel([this] { return m_model.OnOK(); });
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press one
    // of them; keyPressEvent decides about Enter here instead.
    for (QPushButton *b : {refresh, m_properties, m_ok, m_cancel})
        b->setAutoDefault(false);
    OnClicked(refresh, [this] {
        m_model.Refresh();
        Notify("refreshed");
    });
    OnClicked(m_properties, [this] { m_model.DeviceProperties(); });

    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Look on:"), this), 0, 0);
    top->addWidget(lookOn, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Devices of type:"), this), 1, 0);
    top->addWidget(type, 1, 1);
    auto *viewButtons = new QHBoxLayout;
    viewButtons->addWidget(m_listView);
    viewButtons->addWidget(m_detailsView);
    top->addLayout(viewButtons, 1, 2);
    top->setColumnStretch(1, 1);
    auto *address = new QHBoxLayout;
    address->addWidget(new QLabel(QStringLiteral("Device address:"), this));
    address->addWidget(m_address, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(refresh);
    buttons->addWidget(m_properties);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(address);
    layout->addLayout(buttons);
    resize(sizeHint().width(), 320);
}

bool CNetworkDevicesView::Open()
{
    // The first search starts once the dialog is up, so the user sees it.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(CNetworkDevicesDialog::kRefreshDelay);
    connect(timer, &QTimer::timeout, this, [this] {
        Guard([&] { m_model.OnTimer(CNetworkDevicesDialog::kRefreshTimer); });
        Notify("refreshed");
    });
    // The timer has to run before OnInit is called, because OnInit is told whether it is active.
    timer->start();
    // If OnInit throws, Guard catches it and this stays false, so the runner gives up without
    // showing the dialog.
    bool opened = false;
    Guard([&] { opened = m_model.OnInit(timer->isActive()); });
    return opened;
}

void CNetworkDevicesView::Draw()
{
    m_ok->setVisible(!m_model.BrowseOnly());
    m_cancel->setText(Latin1(m_model.CancelText()));
    const bool details = m_model.ViewMode() == CNetworkDevicesDialog::kDetails;
    m_detailsView->setChecked(details);
    m_listView->setChecked(!details);
    m_list->setHeaderHidden(!details);
    // Column 0 stays visible in both modes; the plain list shows nothing else.
    for (int c = 1; c < 4; ++c)
        m_list->setColumnHidden(c, !details);

    // Without the blocker, clearSelection and setSelected would emit itemSelectionChanged, whose
    // handler writes to the model and comes back to Draw through Guard.
    const QSignalBlocker block(m_list);
    // m_drawn starts at the largest unsigned value, so the first draw fills the list for any
    // generation but that one. While the number stays the same, the items survive a redraw.
    if (m_drawn != m_model.Generation()) {
        m_drawn = m_model.Generation();
        m_list->clear();
        const auto &rows = m_model.Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            auto *item = new QTreeWidgetItem(m_list);
            for (int c = 0; c < 4; ++c)
                item->setText(c, Latin1(rows[i].columns[c]));
            item->setIcon(0, ModuleIcon());
            // Rows are added in model order and the list is not sorted, so item i also sits at
            // top-level position i; the lookup of the selected item below relies on that.
            item->setData(0, Qt::UserRole, uint(i));
        }
    }
    m_list->clearSelection();
    if (const auto selected = m_model.Selected()) {
        QTreeWidgetItem *item = m_list->topLevelItem(int(*selected));
        item->setSelected(true);
        m_list->setCurrentItem(item);
    }
    m_properties->setEnabled(m_model.PropertiesEnabled());
    m_address->setText(Latin1(m_model.DeviceAddress()));
    if (m_model.TakeFocusRequest())
        m_list->setFocus();
}

// Enter presses the focused push button, so on Cancel it cancels and on Refresh it refreshes. With
// the focus elsewhere, for example in the list, or on OK itself, it goes to OkPressed. Other keys
// are left to the base class.
void CNetworkDevicesView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget()); focused && focused != m_ok)
            focused->click();
        else
            OkPressed(); // nothing in browse-only mode
        return;
    }
    CConfigView::keyPressEvent(event);
}

} // namespace vxecfg
