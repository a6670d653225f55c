#include "main/background_work.h"

#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <limits>
#include <utility>

#include "library/image_codec.h"

namespace easelry::shell {

void EventGate::post(std::function<void()> f) {
    std::lock_guard lock(mutex_);
    if (!receiver_) return;
    QMetaObject::invokeMethod(receiver_, std::move(f), Qt::QueuedConnection);
}

void EventGate::close() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

BackgroundWork::BackgroundWork(std::shared_ptr<EventGate> gate)
    : gate_(std::move(gate)), pool_(std::make_unique<QThreadPool>()) {}

BackgroundWork::~BackgroundWork() {
    // Destroying a busy pool would wait for it without bound.
    if (!pool_->waitForDone(0)) (void)pool_.release();
}

void BackgroundWork::start(std::function<std::function<void()>()> work) {
    pool_->start([gate = gate_, work = std::move(work)] {
        std::function<void()> answer = work();
        // The image library keeps state for each thread that used it; pool threads outlive the work.
        library::end_image_work_on_this_thread();
        if (answer) gate->post(std::move(answer));
    });
}

bool BackgroundWork::wait_for(std::chrono::milliseconds limit) {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, std::numeric_limits<int>::max());
    return pool_->waitForDone(static_cast<int>(ms));
}

}  // namespace easelry::shell
