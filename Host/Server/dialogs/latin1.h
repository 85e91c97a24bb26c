// The dialogs' texts are ISO-8859-1 bytes on the model side; these convert
// them to and from Qt's strings.
#ifndef VX_DIALOGS_LATIN1_H
#define VX_DIALOGS_LATIN1_H

#include <string>
#include <string_view>

#include <QString>

namespace vx::ui {

inline QString Latin1(std::string_view text) { return QString::fromLatin1(text.data(), qsizetype(text.size())); }
inline std::string Latin1(const QString &text) { return text.toLatin1().toStdString(); }

} // namespace vx::ui

#endif
