#include "worker/upload_job.h"

namespace easelry::worker {

namespace {
constexpr const char* kNotAvailable = "Uploading artwork is not available in this build yet";
}  // namespace

void run_upload_images(WorkerState& worker, const WorkerCommand::UploadImages& command) {
    worker.cancel->store(false);
    post_job_failed(worker.context, "Batch upload", kNotAvailable, false);
}

Result<std::string> upload_batch(WorkerState& worker, const std::filesystem::path& image, bool display,
                                 const std::string& address) {
    return Error(kNotAvailable);
}

}  // namespace easelry::worker
