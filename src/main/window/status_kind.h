#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The tone of the window's status line. QML reads it as StatusKind.Idle, ...
namespace easelry::shell::StatusKind {
Q_NAMESPACE
QML_ELEMENT

// Int-sized: Qt 6.4 copies a smaller enum property into an int binding with the
// upper bytes undefined.
enum Value : int { Idle = 0, Working = 1, Done = 2, Failed = 3 };
Q_ENUM_NS(Value)

}  // namespace easelry::shell::StatusKind
