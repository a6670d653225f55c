#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>

#include "data/data_paths.h"
#include "data/settings.h"
#include "main/background_work.h"
#include "main/platform/desktop.h"
#include "main/shell_records.h"
#include "main/status_line.h"
#include "worker/worker.h"

// What the window-callback handlers work with besides the window: the worker, the
// shared records, the pool for slow local work, the data folder's paths, the desktop's
// dialogs and openers, and what the shell does when settings are saved.
namespace easelry::shell {

struct HandlerEnv {
    worker::WorkerHandle worker;
    ShellContext shared;
    // Never null while a handler runs.
    std::shared_ptr<BackgroundWork> background;
    data::DataPaths paths;
    // Never null while a handler runs.
    std::shared_ptr<desktop::Desktop> desktop;
    // The tray icon and the theme follow settings as they are saved.
    std::function<void(const data::Settings& saved)> follow_settings;

    UiCaches& caches() const { return *shared.caches; }
};

// Runs `work` on the shell's pool; `answer(window, result)` takes what it returned on
// the UI thread, reported for the page whose handler started it. Once the window has
// gone nothing is answered.
template <class Work, class Answer>
void run_on_pool(WindowFacade& window, const HandlerEnv& env, Work work, Answer answer) {
    env.background->start([work = std::move(work), answer = std::move(answer), weak = QPointer<WindowFacade>(&window),
                           page = window.reportingPage()] {
        auto result = std::make_shared<decltype(work())>(work());
        return [result, answer, weak, page] {
            if (!weak) return;
            ReportFor reporting(*weak, page);
            answer(*weak, *result);
        };
    });
}

}  // namespace easelry::shell
