#include "worker/import_job.h"

namespace easelry::worker {

void import_images(const std::filesystem::path& collections_dir, const WorkerContext& context,
                   const std::string& folder, const std::vector<std::filesystem::path>& files) {
    post_job_failed(context, "Import images", "Importing images is not available in this build yet", false);
}

}  // namespace easelry::worker
