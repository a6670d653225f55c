#pragma once

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace easelry::testing {

// The Flickable that scrolls the page the window shows: the page itself where it is
// one, else its scroll view's content item. Null while no page shows or where the page
// does not scroll as a whole.
inline QQuickItem* shown_page_view(QQuickWindow& window) {
    auto* page = window.property("page").value<QQuickItem*>();
    if (!page) return nullptr;
    auto* view = page->inherits("QQuickFlickable") ? page : page->property("contentItem").value<QQuickItem*>();
    return view && view->inherits("QQuickFlickable") ? view : nullptr;
}

}  // namespace easelry::testing
