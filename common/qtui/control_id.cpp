/*
 * Stores a control's number twice on the widget: as an object name, which FindControl searches
 * for, and as a dynamic property, which ControlIdOf reads back without parsing the name.
 */
#include <qtui/control_id.h>

#include <QVariant>
#include <QWidget>

namespace vx::ui {

QString ControlObjectName(int id) { return QStringLiteral("id%1").arg(id); }

namespace {

const char kControlIdProperty[] = "vxControlId";

} // namespace

void SetControlId(QWidget &control, int id)
{
    control.setObjectName(ControlObjectName(id));
    control.setProperty(kControlIdProperty, unsigned(id));
}

std::optional<unsigned> ControlIdOf(const QObject *control)
{
    const QVariant id = control ? control->property(kControlIdProperty) : QVariant();
    // A null object or one without the property ends here, which keeps id 0 distinct from no id.
    if (!id.isValid())
        return std::nullopt;
    return id.toUInt();
}

QWidget *FindControl(const QWidget &dialog, int id) { return dialog.findChild<QWidget *>(ControlObjectName(id)); }

} // namespace vx::ui
