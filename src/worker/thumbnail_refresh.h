#pragma once

#include <string>

#include "common/result.h"
#include "worker/worker_state.h"

// The television's artwork list and its thumbnails, cached ones first.
namespace easelry::worker {

// Posts TvArtworkLoaded and one or more ThumbnailsLoaded. Fails only when there is no
// session or the artwork list cannot be read; thumbnail failures go into the events.
Status refresh_tv_thumbnails(WorkerState& worker, const std::string& address);

}  // namespace easelry::worker
