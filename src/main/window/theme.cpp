#include "main/window/theme.h"

#include <QJSEngine>

namespace easelry::shell {

Theme* Theme::instance() {
    // One look for the whole process; never destroyed, so every engine may hold it.
    static Theme* const theme = new Theme;
    return theme;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*) {
    Theme* theme = instance();
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

void Theme::set_dark(bool dark) {
    if (dark == dark_ && applied_) return;
    dark_ = dark;
    applied_ = true;
    emit darkChanged();
}

}  // namespace easelry::shell
