#pragma once

#include <QString>

// The system's modal error box: error icon, one OK button, no owner window. It may
// be asked for from any thread; it waits until the user closes it.
namespace easelry::shell::desktop {

void show_error_box(const QString& caption, const QString& text);

}  // namespace easelry::shell::desktop
