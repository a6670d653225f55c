#pragma once

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

class QRunnable;

// The threads an image provider decodes on, and the answers it has given out. The
// engine owns its providers and ends its image reader with them; the reader drops the
// answers it has not handled by then, and may keep the provider past the window. So
// shut-down closes the pool first: every waiting decode is answered at once, every
// running one waited for, and the answers are left time to reach the reader. No decode
// outlives the window.
namespace easelry::shell {

class DecodePool {
public:
    explicit DecodePool(int threads);
    ~DecodePool() { close(std::chrono::milliseconds(0)); }
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // Runs `job`, which the pool deletes when done; false, with the job deleted unrun,
    // once the pool is closed.
    bool start(QRunnable* job);
    // Whether close() has begun: a job that sees it answers without decoding.
    bool closing() const { return closed_.load(); }
    // Held by an answer from its making until the engine deletes it.
    std::shared_ptr<void> answer_held();

    // Refuses all later jobs, waits for those that run (the waiting ones run too, and
    // answer at once), then up to `answers_wait` for the engine to take every answer.
    // May be called from any thread, and again.
    void close(std::chrono::milliseconds answers_wait);

private:
    struct Answers;
    std::mutex mutex_;
    // Set under mutex_, so that no job starts after close() has begun; read without it
    // by the jobs.
    std::atomic<bool> closed_{false};
    std::shared_ptr<Answers> answers_;
    QThreadPool pool_;
};

}  // namespace easelry::shell
