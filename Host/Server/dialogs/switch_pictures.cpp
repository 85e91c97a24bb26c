#include "dialogs/switch_pictures.h"

#include <QPainter>
#include <QPalette>

#include "dialogmodels/comm_dialog.h"

namespace vx::ui {

QPixmap SwitchPicture(UINT bitmapId, const QPalette &palette)
{
    if (bitmapId != IDB_SWITCH_ADDRESS && bitmapId != IDB_SWITCH_CLEAR && bitmapId != IDB_SWITCH_SET)
        return {};
    QPixmap picture(kSwitchPictureWidth, kSwitchPictureHeight);
    picture.fill(palette.color(QPalette::Window));
    QPainter p(&picture);
    // The switch body and its slot.
    const QRect body(1, 1, kSwitchPictureWidth - 3, kSwitchPictureHeight - 3);
    p.setPen(palette.color(QPalette::Shadow));
    p.setBrush(palette.color(QPalette::Dark));
    p.drawRect(body);
    const QRect slot = body.adjusted(3, 3, -3, -3);
    p.setBrush(palette.color(QPalette::Shadow));
    p.drawRect(slot);
    // The slider: up for a set switch (ON), down for a clear one; an address
    // switch, which this dialog never sets, a dim slider in the middle.
    const int sliderHeight = slot.height() / 2;
    QRect slider(slot.left(), slot.top(), slot.width(), sliderHeight);
    if (bitmapId == IDB_SWITCH_CLEAR)
        slider.moveBottom(slot.bottom());
    else if (bitmapId == IDB_SWITCH_ADDRESS)
        slider.moveTop(slot.top() + (slot.height() - sliderHeight) / 2);
    p.setPen(palette.color(QPalette::Mid));
    p.setBrush(palette.color(bitmapId == IDB_SWITCH_ADDRESS ? QPalette::Mid : QPalette::Light));
    p.drawRect(slider);
    return picture;
}

} // namespace vx::ui
