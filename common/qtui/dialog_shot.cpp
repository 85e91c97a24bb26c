/*
 * Gives dialog renderings a fixed look, picks their file and grabs the widget into a PNG.
 * UseShotLook has to run before the grab to affect it, and an empty path from ShotPath makes
 * SaveShot fail without rendering.
 */
#include <qtui/dialog_shot.h>

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPixmap>
#include <QStyleFactory>
#include <QWidget>

namespace vx::ui {

void UseShotLook()
{
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

QString ShotPath(unsigned templateId, const std::string &name)
{
    const char *dir = std::getenv("VARNEX_SHOTS_DIR");
    // An empty variable counts as unset, so the fallback folder is used.
    const QString folder = QFile::decodeName(dir && *dir ? dir : "shots");
    if (!QDir().mkpath(folder))
        return {};
    return folder + QStringLiteral("/%1-%2.png").arg(templateId).arg(QString::fromLatin1(name.c_str()));
}

bool SaveShot(QWidget &widget, const QString &file)
{
    return !file.isEmpty() && widget.grab().save(file, "PNG");
}

} // namespace vx::ui
