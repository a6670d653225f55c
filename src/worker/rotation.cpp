#include "worker/rotation.h"

namespace easelry::worker {

void run_rotation(WorkerState& worker) {
    post_job_failed(worker.context, "Automatic rotation", "The artwork rotation is not available in this build yet",
                    false);
}

}  // namespace easelry::worker
