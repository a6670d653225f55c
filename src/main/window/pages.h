#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

// The window's pages: the seven of the navigation rail in its order, then the page of
// the interface's colours, type and controls, which no rail entry opens. QML reads
// them as Pages.Tv, ... A new page goes before Interface, which stays last: kPageCount
// follows it.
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

// How many pages there are: each has a status, and a number outside 0 to kPageCount - 1
// names none.
inline constexpr int kPageCount = Interface + 1;

// Work or a report that is no page's: what the window is told then writes no page's
// status.
inline constexpr std::optional<Page> kNoPage = std::nullopt;

}  // namespace easelry::shell::Pages
