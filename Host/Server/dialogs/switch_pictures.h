// The switch pictures of the dialogs, drawn here rather than stored: an
// address switch (bitmap 173), a clear baud switch (174) and a set one (175),
// in the colours of the palette they are drawn for.
#ifndef VX_DIALOGS_SWITCH_PICTURES_H
#define VX_DIALOGS_SWITCH_PICTURES_H

#include <QPixmap>

#include <platform/wintypes.h>

class QPalette;

namespace vx::ui {

// The size every switch picture has.
inline constexpr int kSwitchPictureWidth = 16;
inline constexpr int kSwitchPictureHeight = 30;

// The picture of bitmap id (173, 174 or 175); a null pixmap for any other id.
QPixmap SwitchPicture(UINT bitmapId, const QPalette &palette);

} // namespace vx::ui

#endif
