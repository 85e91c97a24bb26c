#include "dialogs/switch_pictures.h"

#include <QPainter>

namespace vx::ui {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 30;

} // namespace

QPixmap SwitchPixmap(unsigned bitmapId)
{
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    if (bitmapId < 173 || bitmapId > 177)
        return pixmap;
    const bool fixed = bitmapId == 173;
    const bool on = bitmapId == 175 || bitmapId == 177;
    const bool baud = bitmapId >= 176;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    // The switch's housing, then its slot, then the lever at the top (on)
    // or the bottom (off) of the slot.
    p.setPen(QColor(40, 40, 40));
    p.setBrush(baud ? QColor(150, 40, 40) : QColor(30, 70, 160));
    p.drawRect(0, 0, kWidth - 1, kHeight - 1);
    p.setBrush(QColor(25, 25, 25));
    p.drawRect(4, 3, kWidth - 9, kHeight - 7);
    p.setBrush(QColor(235, 235, 235));
    // A fixed switch gets a dim lever in the middle of its slot.
    if (fixed)
        p.setBrush(QColor(140, 140, 140));
    const int lever = fixed ? kHeight / 4 + 2 : on ? 4 : kHeight / 2;
    p.drawRect(5, lever, kWidth - 11, kHeight / 2 - 5);
    return pixmap;
}

CSwitchPicture::CSwitchPicture(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    SetBitmap(0);
}

void CSwitchPicture::SetBitmap(unsigned bitmapId)
{
    if (bitmapId == m_bitmap && !m_pixmap.isNull())
        return;
    m_bitmap = bitmapId;
    m_pixmap = SwitchPixmap(bitmapId);
    update();
}

QSize CSwitchPicture::sizeHint() const { return {kWidth, kHeight}; }

void CSwitchPicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap((width() - kWidth) / 2, (height() - kHeight) / 2, m_pixmap);
}

} // namespace vx::ui
