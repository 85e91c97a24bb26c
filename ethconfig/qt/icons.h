// The configurator's own pictures, drawn as XPM: the module (window and list
// icon) and the two view buttons.
#ifndef VX_ETHCONFIG_ICONS_H
#define VX_ETHCONFIG_ICONS_H

#include <QIcon>

namespace vxecfg {

QIcon ModuleIcon();
QIcon ListViewIcon();
QIcon DetailsViewIcon();

} // namespace vxecfg

#endif
