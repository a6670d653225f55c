#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <utility>

#include "data/data_paths.h"
#include "main/shell_records.h"
#include "main/shell_services.h"
#include "worker/worker.h"

// What the window-callback handlers work with besides the window: the worker, the
// shared records, the data folder's paths and the desktop services.
namespace easelry::shell {

struct HandlerEnv {
    worker::WorkerHandle worker;
    ShellContext shared;
    data::DataPaths paths;
    std::shared_ptr<ShellServices> services = std::make_shared<ShellServices>();

    UiCaches& caches() const { return *shared.caches; }
};

// Runs `f` on the UI thread later, for a handler whose work ends on a thread of its
// own; dropped when the application has gone.
inline void post_to_ui(std::function<void()> f) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

}  // namespace easelry::shell
