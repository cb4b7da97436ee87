#include "platform/renderer_workers.hpp"

#include <SDL.h>

#include <algorithm>

namespace cc::drawing {

Workers::Workers(std::size_t threads) {
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: every task runs when the drawing thread needs it.
    (void)threads;
    return;
#endif
    if (threads == kNoThreads) {
        return;
    }
    if (threads == 0) {
        const unsigned cores = std::thread::hardware_concurrency();
        threads = cores > 1 ? cores - 1 : 1;
    }
    const std::size_t takingLater = std::max<std::size_t>(1, threads / 3);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this, later = i < takingLater] {
            Run(later);
            // SDL keeps an error buffer for every thread that calls it; these threads are not
            // SDL's own, so theirs is let go here.
            SDL_TLSCleanup();
        });
    }
}

Workers::~Workers() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        urgent_.clear();
        later_.clear();
    }
    urgentQueued_.notify_all();
    anyQueued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::shared_ptr<WorkerTask> Workers::Submit(std::function<void()> work, bool urgent) {
    auto task = std::make_shared<WorkerTask>(std::move(work));
    {
        const std::lock_guard lock(mutex_);
        (urgent ? urgent_ : later_).push_back(task);
    }
    if (urgent) {
        urgentQueued_.notify_one();
    }
    anyQueued_.notify_one();
    return task;
}

void Workers::Finish(WorkerTask& task) {
    task.work_();
    task.work_ = nullptr;
    {
        const std::lock_guard lock(mutex_);
        task.state_.store(WorkerTask::kDone, std::memory_order_release);
    }
    finished_.notify_all();
}

void Workers::Run(bool takesLater) {
    for (;;) {
        std::shared_ptr<WorkerTask> task;
        {
            std::unique_lock lock(mutex_);
            (takesLater ? anyQueued_ : urgentQueued_).wait(lock, [&] {
                return stopping_ || !urgent_.empty() || (takesLater && !later_.empty());
            });
            if (stopping_) {
                return;
            }
            auto& queue = !urgent_.empty() ? urgent_ : later_;
            task = std::move(queue.front());
            queue.pop_front();
        }
        // A task the drawing thread has claimed meanwhile is its own.
        if (task->Claim()) {
            Finish(*task);
        }
    }
}

bool Workers::RunOneHere() {
    for (;;) {
        std::shared_ptr<WorkerTask> task;
        {
            const std::lock_guard lock(mutex_);
            auto& queue = !urgent_.empty() ? urgent_ : later_;
            if (queue.empty()) {
                return false;
            }
            task = std::move(queue.front());
            queue.pop_front();
        }
        // One claimed by the drawing thread meanwhile has run already: the next is taken.
        if (task->Claim()) {
            Finish(*task);
            return true;
        }
    }
}

void Workers::Need(const std::vector<std::shared_ptr<WorkerTask>>& tasks) {
    for (const auto& task : tasks) {
        if (task->Claim()) {
            Finish(*task);
        }
    }
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] {
        return std::all_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Done(); });
    });
}

}  // namespace cc::drawing
