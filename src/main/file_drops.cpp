/*
 * Turns drags onto the main window into lists of local paths. install_file_drops creates a
 * DropFilter that is parented to the window and installs it as the window's event filter. The
 * filter accepts a drag only when dropped_local_paths finds a local file in its data. On a drop it
 * hands those paths to the handler through a zero-delay timer, so the handler runs from the event
 * loop after the drop event has returned.
 */
#include "main/file_drops.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include "main/qt_text.h"

namespace easelry::shell {

namespace {

class DropFilter : public QObject {
public:
    DropFilter(QWindow& window, DropHandler on_drop) : QObject(&window), on_drop_(std::move(on_drop)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto* drag = static_cast<QDropEvent*>(event);
                // Returning false passes the event on unaccepted, so a drag that carries only text
                // or web addresses gets no drop cursor.
                if (!drag->mimeData() || dropped_local_paths(*drag->mimeData()).empty()) return false;
                drag->acceptProposedAction();
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                auto paths =
                    drop->mimeData() ? dropped_local_paths(*drop->mimeData()) : std::vector<std::filesystem::path>{};
                if (paths.empty()) return false;
                drop->acceptProposedAction();
                // The timer is tied to the filter as its context, so if the filter is destroyed
                // first the handler is not called; the paths are moved into the lambda and on into
                // the handler.
                QTimer::singleShot(0, this, [this, paths = std::move(paths)]() mutable { on_drop_(std::move(paths)); });
                return true;
            }
            default: return QObject::eventFilter(watched, event);
        }
    }

private:
    DropHandler on_drop_;
};

}  // namespace

std::vector<std::filesystem::path> dropped_local_paths(const QMimeData& data) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString file = url.toLocalFile();
        if (!file.isEmpty()) paths.push_back(qtext_path(file));
    }
    return paths;
}

QObject* install_file_drops(QWindow& window, DropHandler on_drop) {
    auto* filter = new DropFilter(window, std::move(on_drop));
    window.installEventFilter(filter);
    return filter;
}

}  // namespace easelry::shell
