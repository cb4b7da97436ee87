#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace cc::drawing {

// One piece of CPU work (rasterising a picture, turning a part of one). Whoever claims it first
// runs it: a worker, or the drawing thread when it needs the result at once.
class WorkerTask {
public:
    explicit WorkerTask(std::function<void()> work) : work_(std::move(work)) {}
    bool Done() const { return state_.load(std::memory_order_acquire) == kDone; }

private:
    friend class Workers;
    static constexpr int kQueued = 0;
    static constexpr int kRunning = 1;
    static constexpr int kDone = 2;
    bool Claim() {
        int queued = kQueued;
        return state_.compare_exchange_strong(queued, kRunning, std::memory_order_acq_rel);
    }

    std::function<void()> work_;
    std::atomic<int> state_{kQueued};
};

// Threads for the renderer's CPU work. Urgent tasks go before the others, and only a few of the
// threads take the others, so that urgent ones always find threads free; the drawing thread
// waits only for what it needs, and runs itself what no worker has started.
class Workers {
public:
    // 0: one fewer than the machine's cores (at least one); kNoThreads: none, so that tasks run
    // only when needed or handed out by RunOneHere.
    static constexpr std::size_t kNoThreads = static_cast<std::size_t>(-1);
    explicit Workers(std::size_t threads = 0);
    // Waits for the tasks under way; queued ones never run.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    std::size_t Threads() const { return threads_.size(); }
    std::shared_ptr<WorkerTask> Submit(std::function<void()> work, bool urgent);
    // Returns once every task is done, running those still queued on this thread.
    void Need(const std::vector<std::shared_ptr<WorkerTask>>& tasks);
    void Need(const std::shared_ptr<WorkerTask>& task) { Need(std::vector{task}); }
    // Runs the first queued task (urgent ones first) on this thread; false when none is queued.
    bool RunOneHere();

private:
    void Run(bool takesLater);
    void Finish(WorkerTask& task);

    std::mutex mutex_;
    std::condition_variable urgentQueued_;  // for the threads that take urgent tasks only
    std::condition_variable anyQueued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<WorkerTask>> urgent_;
    std::deque<std::shared_ptr<WorkerTask>> later_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace cc::drawing
