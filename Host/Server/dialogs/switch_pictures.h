// The DIP switch pictures of the dialogs (bitmaps 173 to 177), drawn here
// rather than loaded, and the control that shows one of them.
#ifndef VX_DIALOGS_SWITCH_PICTURES_H
#define VX_DIALOGS_SWITCH_PICTURES_H

#include <QAbstractButton>
#include <QPixmap>

namespace vx::ui {

// The picture of bitmap 173 (a switch the dialog never sets), 174 (switch
// off), 175 (on), 176 (baud switch off) or 177 (on); a blank one for any
// other id.
QPixmap SwitchPixmap(unsigned bitmapId);

// Shows one switch picture; clickable unless made display-only.
class CSwitchPicture final : public QAbstractButton {
public:
    explicit CSwitchPicture(QWidget *parent = nullptr);
    void SetBitmap(unsigned bitmapId);
    unsigned Bitmap() const { return m_bitmap; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    unsigned m_bitmap = 0;
    QPixmap m_pixmap;
};

} // namespace vx::ui

#endif
