/*
 * Gives the Qt version found at run time, not build time.
 */
#include "main/window/toolkit_info.h"

#include <QtGlobal>

namespace easelry::shell {

QString ToolkitInfo::version() const { return QString::fromLatin1(qVersion()); }

}  // namespace easelry::shell
