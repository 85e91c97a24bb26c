/*
 * Builds the controls of the item dialog from its model and passes the user's input back to that
 * model. Changes to the type, the mask or a channel box go to the model first, and Refresh then
 * copies the resulting state into those controls. Advise rate and on-change are shown once at
 * construction and afterwards only sent to the model. The terminal pictures are painted by one
 * function and serve both the strip, which picks them by the board's current roles, and the key.
 * Model and board are held by reference, so they must outlive the dialog.
 */
#include "dialogs/item_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <qtui/control_id.h>
#include "dialogs/latin1.h"

namespace vx::ui {
namespace {

// The natural size of a picture, and of a terminal's place on the strip.
constexpr int kPictureWidth = 18;
constexpr int kPictureHeight = 26;
constexpr int kStripGap = 3;
// The strip's height has room for two rows, so twice this number must cover kTerminalCount.
constexpr int kTerminalsPerRow = 16;

// Indexed by picture number, like the pixmaps and kPictureLetters, so the order must follow the
// kPicture constants. A missing entry at the end would be a null pointer here.
constexpr std::array<const char *, kPictureCount> kLegend{
    "Voltage", "Common", "Current", "Power", "Inactive", "Positive", "Negative",
    "E",       "S",      "W",       "X",     "Terminal A", "Terminal B"};

QColor MarkColour(int picture)
{
    switch (picture) {
    case kPictureVoltage:
        return QColor(0x1f, 0x4e, 0xb4);
    case kPictureCommon:
        return QColor(0x1c, 0x7c, 0x2c);
    case kPictureCurrent:
        return QColor(0xb0, 0x30, 0x20);
    case kPicturePower:
        return QColor(0xd0, 0x7a, 0x00);
    case kPicturePositive:
        return QColor(0xc0, 0x10, 0x10);
    case kPictureNegative:
        return QColor(0x10, 0x10, 0x90);
    case kPictureInactive:
        return QColor(0x90, 0x90, 0x90);
    default:
        // The roles that DrawMark shows as a letter share this colour; both switches name the same
        // cases, and a new role needs a look at both.
        return QColor(0x60, 0x20, 0x80);
    }
}

// The role mark in the lower part of a terminal, in a box of 12 by 10.
void DrawMark(QPainter &p, int picture, const QRectF &box)
{
    const QColor colour = MarkColour(picture);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // With the box from TerminalPixmap, l is 3, t 14, r 15, b 23.5, cx 9 and cy 18.75, so the V
    // runs from (4, 14) down to (9, 23.5) and up to (14, 14).
    const qreal l = box.left(), t = box.top(), r = box.right(), b = box.bottom(), cx = box.center().x(),
                cy = box.center().y();
    switch (picture) {
    case kPictureVoltage: // a V
        p.drawPolyline(QPolygonF({QPointF(l + 1, t), QPointF(cx, b), QPointF(r - 1, t)}));
        break;
    case kPictureCommon: // the earth sign
        p.drawLine(QPointF(cx, t), QPointF(cx, t + 3));
        p.drawLine(QPointF(l, t + 4), QPointF(r, t + 4));
        p.drawLine(QPointF(l + 2.5, t + 6.5), QPointF(r - 2.5, t + 6.5));
        p.drawLine(QPointF(cx - 1.5, b), QPointF(cx + 1.5, b));
        break;
    case kPictureCurrent: { // an arrow into the terminal
        p.drawLine(QPointF(cx, b), QPointF(cx, t + 1));
        QPainterPath head;
        head.moveTo(cx, t);
        head.lineTo(cx - 3, t + 4);
        head.lineTo(cx + 3, t + 4);
        head.closeSubpath();
        // The painter has no brush, so the head gets its colour here; drawing the path would give
        // an outline only.
        p.fillPath(head, colour);
        break;
    }
    case kPicturePower: // a flash
        p.drawPolyline(QPolygonF({QPointF(r - 2, t), QPointF(l + 3, cy + 1), QPointF(r - 3, cy - 1),
                                  QPointF(l + 2, b)}));
        break;
    case kPicturePositive:
        p.drawLine(QPointF(cx, t + 1), QPointF(cx, b - 1));
        // A plus is the upright stroke and then the minus sign's level stroke.
        [[fallthrough]];
    case kPictureNegative:
        p.drawLine(QPointF(l + 1, cy), QPointF(r - 1, cy));
        break;
    // An inactive terminal has no mark; the grey body and screw from TerminalPixmap tell it apart.
    case kPictureInactive:
        break;
    default: { // the role's letter
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        font.setBold(true);
        p.setFont(font);
        // The box grows by 2 on each side, here to 16 by 13.5, to give the bold letter room.
        // kPictureLetters must have an entry at the number of each picture that ends up in this
        // case.
        p.drawText(box.adjusted(-2, -2, 2, 2), Qt::AlignCenter, QString(QChar(kPictureLetters[size_t(picture)])));
        break;
    }
    }
}

} // namespace

QPixmap TerminalPixmap(int picture)
{
    // The pixmap is 36 by 52 pixels, while the scaled painter lets all the drawing below keep to
    // coordinates within 18 by 26.
    const qreal scale = 2; // drawn finer, shown stretched
    QPixmap pixmap(int(kPictureWidth * scale), int(kPictureHeight * scale));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const bool inactive = picture == kPictureInactive;
    // The terminal's body and its screw.
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1));
    p.setBrush(inactive ? QColor(0xd8, 0xd8, 0xd8) : QColor(0xf4, 0xf0, 0xe0));
    // The pen is 1 wide and centred on the outline, so the half-unit inset keeps the whole border
    // inside the picture, from 0 to 18 across and 0 to 26 down.
    p.drawRoundedRect(QRectF(0.5, 0.5, kPictureWidth - 1, kPictureHeight - 1), 2, 2);
    p.setBrush(inactive ? QColor(0xb8, 0xb8, 0xb8) : QColor(0xc8, 0xc8, 0xd0));
    const QPointF screw(kPictureWidth / 2.0, 7.5);
    p.drawEllipse(screw, 5, 5);
    // The slot ends about 4.95 from the screw's centre, just within its radius of 5.
    p.drawLine(screw + QPointF(-3.5, 3.5), screw + QPointF(3.5, -3.5));
    DrawMark(p, picture, QRectF(3, 14, 12, 9.5));
    return pixmap;
}

// Hidden statics in two rows of 16 mark the terminals' places; the strip
// paints each terminal's picture stretched into its static's rectangle and
// tells the terminal number over it.
class CTerminalStrip final : public QWidget {
public:
    // Paints each picture once, so that a repaint only has to stretch finished pixmaps. The places
    // get consecutive control ids, terminal 1 having IDC_ITEM_TERMINAL_FIRST.
    CTerminalStrip(const CTerminalBoard &board, QWidget *parent) : QWidget(parent), m_board(board)
    {
        for (int p = 0; p < kPictureCount; ++p)
            m_pictures[size_t(p)] = TerminalPixmap(p);
        for (int t = 1; t <= kTerminalCount; ++t) {
            auto *place = new QWidget(this);
            SetControlId(*place, int(IDC_ITEM_TERMINAL_FIRST) + t - 1);
            const int index = t - 1;
            // Terminal 18 has index 17, thus column 1 of row 1: its left edge is 3 + 21 = 24 and
            // its top 3 + 44 = 47. The 12 in the row height is the space for the number under the
            // picture.
            place->setGeometry(kStripGap + (index % kTerminalsPerRow) * (kPictureWidth + kStripGap),
                               kStripGap + (index / kTerminalsPerRow) * (kPictureHeight + 2 * kStripGap + 12),
                               kPictureWidth, kPictureHeight);
            // A hidden widget keeps its geometry but takes no mouse or tooltip events, so these
            // arrive at the strip itself.
            place->hide();
            m_places[size_t(index)] = place;
        }
        // This gives 3 + 16 * 21 = 339 by 2 * 44 = 88, the two full rows with their numbers.
        setFixedSize(kStripGap + kTerminalsPerRow * (kPictureWidth + kStripGap),
                     2 * (kPictureHeight + 2 * kStripGap + 12));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(9);
        p.setFont(font);
        for (int t = 1; t <= kTerminalCount; ++t) {
            // The rectangle is read from the static at each repaint and not computed again, so a
            // static that is moved or resized takes its picture, number and tooltip area along.
            const QRect rect = m_places[size_t(t - 1)]->geometry();
            p.drawPixmap(rect, m_pictures[size_t(m_board.Picture(t))]);
            p.setPen(palette().color(QPalette::WindowText));
            // For terminal 1 the picture ends at y 28 and the number stands from 30 to 41, clear
            // of the second row at 47. The rectangle is 4 wider than the picture to give two
            // digits more room.
            p.drawText(QRect(rect.left() - 2, rect.bottom() + 2, rect.width() + 4, 12), Qt::AlignHCenter,
                       QString::number(t));
        }
    }

    // Finds the terminal under the pointer from the same rectangles that paintEvent uses, since
    // the hidden statics cannot show tips themselves.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto *help = static_cast<QHelpEvent *>(event);
            for (int t = 1; t <= kTerminalCount; ++t) {
                if (m_places[size_t(t - 1)]->geometry().contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), QString::number(t), this);
                    return true;
                }
            }
            // Between terminals an earlier number must not stay on show. The event is left
            // unaccepted, so Qt offers it to the parent widget next.
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QWidget::event(event);
    }

private:
    // Read at each repaint and never copied, so a change on the board shows after an update().
    const CTerminalBoard &m_board;
    std::array<QPixmap, kPictureCount> m_pictures;
    // The statics are children of the strip, which deletes them; these pointers own nothing.
    std::array<QWidget *, kTerminalCount> m_places{};
};

// Builds the controls, connects them and calls Refresh last, because the type, mask and channel
// boxes have no state of their own until then.
CIOPointDialogView::CIOPointDialogView(CIOPointDialog &model, QWidget *parent)
    : CVxDialog(model, parent), m_model(model)
{
    setWindowTitle(tr("Item Configuration"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left);

    auto *fields = new QGridLayout;
    left->addLayout(fields);
    fields->addWidget(new QLabel(tr("Name:"), this), 0, 0);
    fields->addWidget(AddNameEdit(model, CIOPointDialog::TipOf(IDC_IOPOINT_NAME)), 0, 1);
    fields->addWidget(new QLabel(tr("Device:"), this), 1, 0);
    auto *device = AddControl(new QLineEdit(Latin1(model.DeviceName()), this), IDC_ITEM_DEVICE,
                              CIOPointDialog::TipOf(IDC_ITEM_DEVICE));
    device->setReadOnly(true);
    fields->addWidget(device, 1, 1);
    fields->addWidget(new QLabel(tr("Advise Rate (msec):"), this), 2, 0);
    auto *advise = AddControl(new QLineEdit(QString::number(model.AdviseRate()), this), IDC_ITEM_ADVISE_RATE,
                              CIOPointDialog::TipOf(IDC_ITEM_ADVISE_RATE));
    auto *number = new QDoubleValidator(0, 1e9, 3, advise);
    // With the C locale the decimal sign is a point whatever the user's settings are; a comma
    // locale would let through text that the model cannot read.
    number->setLocale(QLocale::c()); // the model reads the C form
    advise->setValidator(number);
    advise->setEnabled(model.AdviseEnabled());
    fields->addWidget(advise, 2, 1);
    auto *onChange = AddControl(new QCheckBox(tr("On data change"), this), IDC_ITEM_ON_CHANGE,
                                CIOPointDialog::TipOf(IDC_ITEM_ON_CHANGE));
    onChange->setChecked(model.OnDataChange());
    onChange->setEnabled(model.AdviseEnabled());
    fields->addWidget(onChange, 3, 1);
    fields->addWidget(new QLabel(tr("Item Type:"), this), 4, 0);
    m_type = AddControl(new QComboBox(this), IDC_ITEM_TYPE, CIOPointDialog::TipOf(IDC_ITEM_TYPE));
    // The order of the entries matters: the combo box index is what OnTypeChange receives and what
    // SelectedEntry must return.
    for (const std::string &entry : model.TypeEntries())
        m_type->addItem(Latin1(entry));
    fields->addWidget(m_type, 4, 1);
    fields->addWidget(new QLabel(tr("Channel Bit Mask (hex):"), this), 5, 0);
    m_mask = AddControl(new QLineEdit(this), IDC_ITEM_MASK, CIOPointDialog::TipOf(IDC_ITEM_MASK));
    // Four hex digits hold at most 16 channel bits, FFFF.
    m_mask->setMaxLength(4);
    fields->addWidget(m_mask, 5, 1);

    auto *boxes = new QGridLayout;
    left->addLayout(boxes);
    for (int c = 0; c < kItemChannels; ++c) {
        QCheckBox *box = AddControl(new QCheckBox(tr("Channel %1").arg(c), this), IDC_ITEM_CHANNEL_FIRST + UINT(c));
        // Eight boxes go into a column: channel 11 is in row 3 of column 1.
        boxes->addWidget(box, c % 8, c / 8);
        m_channels[size_t(c)] = box;
        OnClicked(box, [this, c, box] {
            // The box has already flipped when the model hears of it. Refresh then shows what the
            // model made of the click, in the mask and in all channel boxes.
            m_model.OnChannelClick(c, box->isChecked());
            Refresh();
        });
    }
    left->addStretch();
    auto *buttons = new QHBoxLayout;
    left->addLayout(buttons);
    buttons->addStretch();
    auto *ok = AddControl(new QPushButton(tr("OK"), this), IDC_ITEM_OK, CIOPointDialog::TipOf(IDC_ITEM_OK));
    auto *cancel =
        AddControl(new QPushButton(tr("Cancel"), this), IDC_ITEM_CANCEL, CIOPointDialog::TipOf(IDC_ITEM_CANCEL));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    SetDefaultButton(ok);
    OnClicked(ok, [this] { OkPressed(); });
    OnClicked(cancel, [this] { CancelPressed(); });

    // The drawing and its key, or the description of a channel item.
    auto *right = new QVBoxLayout;
    layout->addLayout(right);
    auto *connections = AddControl(new QGroupBox(tr("Terminal Connections"), this), IDC_ITEM_CONNECTIONS);
    auto *strip = new QVBoxLayout(connections);
    m_strip = new CTerminalStrip(model.Board(), connections);
    strip->addWidget(m_strip);
    right->addWidget(connections);
    auto *key = AddControl(new QGroupBox(tr("Key"), this), IDC_ITEM_KEY);
    auto *legend = new QGridLayout(key);
    for (int p = 0; p < kPictureCount; ++p) {
        auto *picture = new QLabel(key);
        picture->setPixmap(TerminalPixmap(p).scaled(kPictureWidth, kPictureHeight, Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
        // Five pictures go into a column pair, picture and text side by side: picture 7 is in row
        // 2, with its drawing in column 2 and its text in column 3.
        legend->addWidget(picture, p % 5, 2 * (p / 5));
        legend->addWidget(new QLabel(tr(kLegend[size_t(p)]), key), p % 5, 2 * (p / 5) + 1);
    }
    // The first column after the last pair takes the spare width, so the pairs stay together. For
    // 13 pictures that is 2 * (17 / 5) = 6, after columns 0 to 5.
    legend->setColumnStretch(2 * ((kPictureCount + 4) / 5), 1);
    right->addWidget(key);
    auto *description = AddControl(new QLabel(this), IDC_ITEM_DESCRIPTION);
    // The texts break their lines with CR LF, as the string table has them.
    description->setText(Latin1(model.Description()).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    right->addWidget(description);
    right->addStretch();
    connections->setVisible(model.ShowsDrawing());
    key->setVisible(model.ShowsDrawing());
    description->setVisible(model.IsChannelItem());

    // This signal also comes for text the validator holds to be incomplete, such as an empty
    // field, so the model must cope with that.
    connect(advise, &QLineEdit::textEdited, this, [this](const QString &text) {
        Guard([&] { m_model.SetField(IDC_ITEM_ADVISE_RATE, text.toStdString()); });
    });
    // Unlike textEdited, toggled also fires on setChecked, so it is connected only after the
    // initial state has been set.
    connect(onChange, &QCheckBox::toggled, this, [this](bool on) { Guard([&] { m_model.SetOnDataChange(on); }); });
    // The activated signal comes from the user's choice only, so setCurrentIndex in Refresh does
    // not return here as another type change.
    connect(m_type, &QComboBox::activated, this, [this](int entry) {
        Guard([&] {
            m_model.OnTypeChange(entry);
            Refresh();
        });
    });
    // Since setText does not emit textEdited, Refresh can rewrite the mask from within this
    // handler without calling it again.
    connect(m_mask, &QLineEdit::textEdited, this, [this](const QString &text) {
        Guard([&] {
            m_model.OnMaskChange(Latin1(text));
            Refresh();
        });
    });
    m_mask->installEventFilter(this);
    OnFocusOut(m_mask, [this] {
        m_model.OnMaskKillFocus();
        Refresh();
    });
    Refresh();
}

// Tells the model that mask editing begins, the counterpart of OnMaskKillFocus. The event is only
// watched here; the base class decides whether it goes on to the edit.
bool CIOPointDialogView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mask && event->type() == QEvent::FocusIn) {
        Guard([this] { m_model.OnMaskFocus(); });
        // Typing replaces the mask, whichever way the edit got the focus (a
        // click then places the cursor).
        m_mask->selectAll();
    }
    return CVxDialog::eventFilter(watched, event);
}

void CIOPointDialogView::Refresh()
{
    m_type->setCurrentIndex(m_model.SelectedEntry());
    const QString mask = Latin1(m_model.MaskText());
    // Even with equal text, setText moves the cursor to the end, which would disturb typing in the
    // middle of the mask. The text is therefore replaced only when the model's form differs.
    if (m_mask->text() != mask)
        m_mask->setText(mask);
    for (int c = 0; c < kItemChannels; ++c) {
        m_channels[size_t(c)]->setChecked(m_model.Checked(c));
        m_channels[size_t(c)]->setEnabled(m_model.Enabled(c));
    }
    // The strip keeps no copy of the roles, so a repaint is enough to show the board as it is now.
    m_strip->update();
}

} // namespace vx::ui
