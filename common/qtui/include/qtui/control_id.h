// Controls carry their control id as object name "id<N>", so dialogs, tests
// and help find them by the number the system uses.
#ifndef VX_QTUI_CONTROL_ID_H
#define VX_QTUI_CONTROL_ID_H

#include <optional>

#include <QString>

class QObject;
class QWidget;

namespace vx::ui {

QString ControlObjectName(int id);
// Names control "id<N>" and keeps the id with it for ControlIdOf.
void SetControlId(QWidget &control, int id);
// The id SetControlId gave; nothing for another object or none.
std::optional<unsigned> ControlIdOf(const QObject *control);
// The control of that id among dialog's children; nullptr when none.
QWidget *FindControl(const QWidget &dialog, int id);

} // namespace vx::ui

#endif
