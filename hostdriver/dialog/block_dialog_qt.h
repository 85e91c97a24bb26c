// The block dialog on the screen: a thin Qt dialog over the model, run
// modally. 0 (Cancel) when no window can be shown.
#ifndef VX_HOSTDRIVER_BLOCK_DIALOG_QT_H
#define VX_HOSTDRIVER_BLOCK_DIALOG_QT_H

#include "dialog/block_dialog_model.h"

namespace varnx {

int RunBlockDialog(BlockDialogMode mode, void *oldBlock, void *newBlock);

} // namespace varnx

#endif
