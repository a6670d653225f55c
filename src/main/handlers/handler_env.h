#pragma once

#include <memory>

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

}  // namespace easelry::shell
