#include <qtui/control_id.h>

#include <QWidget>

namespace vx::ui {

QString ControlObjectName(int id) { return QStringLiteral("id%1").arg(id); }

void SetControlId(QWidget &control, int id) { control.setObjectName(ControlObjectName(id)); }

QWidget *FindControl(const QWidget &dialog, int id) { return dialog.findChild<QWidget *>(ControlObjectName(id)); }

} // namespace vx::ui
