#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

// The window's pages: the seven of the navigation rail in its order, then the page of
// the interface's colours, type and controls, which no rail entry opens. QML reads
// them as Pages.Tv, ...
namespace easelry::shell::Pages {
Q_NAMESPACE
QML_ELEMENT

// Int-sized, as StatusKind::Value is.
enum Page : int {
    Tv = 0,
    Collections = 1,
    TvArt = 2,
    Automation = 3,
    Activity = 4,
    Settings = 5,
    About = 6,
    Interface = 7,
};
Q_ENUM_NS(Page)

}  // namespace easelry::shell::Pages
