/*
 * Turns XPM text tables compiled into the program into icons, so no image file has to be found at
 * run time. Each call builds a fresh pixmap from its table and wraps it in a QIcon. Qt needs the
 * GUI application object before a pixmap can be made, so call these functions only once it exists.
 */
#include "icons.h"

#include <QPixmap>

namespace vxecfg {

namespace {

// A DIN-rail module: grey housing, green status lamp, a row of terminals.
const char *const kModule[] = {
    "16 16 6 1",
    "  c None",
    ". c #3C3C3C",
    "g c #B4B8BC",
    "w c #E8ECEE",
    "l c #20C040",
    "t c #2060C0",
    "   ..........   ",
    "   .wwwwwwww.   ",
    "   .wggggggw.   ",
    "   .wgllggtw.   ",
    "   .wgllggtw.   ",
    "   .wggggggw.   ",
    "   .wgwwwwgw.   ",
    "   .wgw..wgw.   ",
    "   .wgw..wgw.   ",
    "   .wgwwwwgw.   ",
    "   .wggggggw.   ",
    "   .w.g.g.gw.   ",
    "   .wggggggw.   ",
    "   .w.g.g.gw.   ",
    "   .wwwwwwww.   ",
    "   ..........   ",
};

// The first string gives width, height, number of colours and characters per pixel: "16 16 2 1"
// means two colour lines, then 16 rows of 16 characters. Change it together with the rows.
const char *const kList[] = {
    "16 16 2 1",
    "  c None",
    ". c #303030",
    "                ",
    "                ",
    " ..  ....  ...  ",
    " ..  ....  ...  ",
    "                ",
    " ..  ....  ...  ",
    " ..  ....  ...  ",
    "                ",
    " ..  ....  ...  ",
    " ..  ....  ...  ",
    "                ",
    " ..  ....  ...  ",
    " ..  ....  ...  ",
    "                ",
    "                ",
    "                ",
};

const char *const kDetails[] = {
    "16 16 2 1",
    "  c None",
    ". c #303030",
    "                ",
    "                ",
    " .. ........... ",
    " .. ........... ",
    "                ",
    " .. ........... ",
    " .. ........... ",
    "                ",
    " .. ........... ",
    " .. ........... ",
    "                ",
    " .. ........... ",
    " .. ........... ",
    "                ",
    "                ",
    "                ",
};

} // namespace

QIcon ModuleIcon() { return QIcon(QPixmap(kModule)); }
QIcon ListViewIcon() { return QIcon(QPixmap(kList)); }
QIcon DetailsViewIcon() { return QIcon(QPixmap(kDetails)); }

} // namespace vxecfg
