/*
 * Runs decode jobs on a QThreadPool and counts the image answers still alive. This lets close()
 * refuse new jobs, wait for the queued and running ones, and then wait briefly for the engine to
 * delete its answers.
 */
#include "main/images/decode_pool.h"

#include <QRunnable>

#include <condition_variable>

namespace easelry::shell {

// Shared through a shared_ptr, so an answer's deleter can still count down after the pool itself
// is gone.
struct DecodePool::Answers {
    std::mutex mutex;
    std::condition_variable gone;
    int open = 0;
};

DecodePool::DecodePool(int threads) : answers_(std::make_shared<Answers>()) { pool_.setMaxThreadCount(threads); }

bool DecodePool::start(QRunnable* job) {
    {
        std::lock_guard guard(mutex_);
        // The check happens under the same mutex as close()'s store, so no job is queued once
        // close() has set the flag.
        if (!closed_.load()) {
            pool_.start(job);
            return true;
        }
    }
    // An unrun job is deleted only when the pool would have deleted it.
    if (job->autoDelete()) delete job;
    return false;
}

std::shared_ptr<void> DecodePool::answer_held() {
    {
        std::lock_guard guard(answers_->mutex);
        ++answers_->open;
    }
    return std::shared_ptr<void>(nullptr, [answers = answers_](void*) {
        {
            std::lock_guard guard(answers->mutex);
            --answers->open;
        }
        answers->gone.notify_all();
    });
}

void DecodePool::close(std::chrono::milliseconds answers_wait) {
    {
        std::lock_guard guard(mutex_);
        closed_.store(true);
    }
    pool_.waitForDone();
    std::unique_lock lock(answers_->mutex);
    // With a zero wait, this only tests the count once and returns.
    answers_->gone.wait_for(lock, answers_wait, [&] { return answers_->open == 0; });
}

}  // namespace easelry::shell
