#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "worker/worker_context.h"

// Copies image files into one collection folder, skipping content it already holds.
namespace easelry::worker {

// Reports through JobStarted, ImportProgress, JobFinished or JobFailed ("Import images").
void import_images(const std::filesystem::path& collections_dir, const WorkerContext& context,
                   const std::string& folder, const std::vector<std::filesystem::path>& files);

}  // namespace easelry::worker
