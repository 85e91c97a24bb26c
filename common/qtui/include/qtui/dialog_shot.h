// Renderings of dialogs for looking at them: <template id>-<name>.png in the
// folder VARNEX_SHOTS_DIR names (else "shots"), drawn in the Fusion style
// with the fixed font the build installs, so renderings compare across
// machines.
#ifndef VX_QTUI_DIALOG_SHOT_H
#define VX_QTUI_DIALOG_SHOT_H

#include <string>

#include <QString>

class QWidget;

namespace vx::ui {

// Sets the look renderings use on the running application.
void UseShotLook();

// The file of a rendering, its folder made; empty when it cannot be made.
QString ShotPath(unsigned templateId, const std::string &name);

// Renders widget into the file; false when it could not be written.
bool SaveShot(QWidget &widget, const QString &file);

} // namespace vx::ui

#endif
