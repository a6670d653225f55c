#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <utility>

#include "data/data_paths.h"
#include "data/settings.h"
#include "main/platform/desktop.h"
#include "main/shell_records.h"
#include "worker/worker.h"

// What the window-callback handlers work with besides the window: the worker, the
// shared records, the data folder's paths, the desktop's dialogs and openers, and what
// the shell does when settings are saved.
namespace easelry::shell {

struct HandlerEnv {
    worker::WorkerHandle worker;
    ShellContext shared;
    data::DataPaths paths;
    // Never null while a handler runs.
    std::shared_ptr<desktop::Desktop> desktop;
    // The tray icon and the theme follow settings as they are saved.
    std::function<void(const data::Settings& saved)> follow_settings;

    UiCaches& caches() const { return *shared.caches; }
};

// Runs `f` on the UI thread later, for a handler whose work ends on a thread of its
// own; dropped when the application has gone.
inline void post_to_ui(std::function<void()> f) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

}  // namespace easelry::shell
