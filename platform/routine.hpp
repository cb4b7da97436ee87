#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

namespace cc {

class Behaviour;

// A timed routine: a C++20 coroutine owned by a behaviour. It runs at once up to its first
// wait; `co_await Wait(t)` resumes it in the first frame in which at least t seconds of game
// time have passed since the wait began, `co_await NextFrame()` in the next frame.
class TimedRoutine {
public:
    struct promise_type {
        double wakeTime = 0.0;
        std::uint64_t wakeFrame = 0;
        bool waitingForFrame = false;
        bool waiting = false;
        std::exception_ptr error;

        TimedRoutine get_return_object() {
            return TimedRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    TimedRoutine() = default;
    explicit TimedRoutine(Handle h) : handle_(h) {}
    TimedRoutine(TimedRoutine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
    TimedRoutine& operator=(TimedRoutine&& o) noexcept;
    TimedRoutine(const TimedRoutine&) = delete;
    TimedRoutine& operator=(const TimedRoutine&) = delete;
    ~TimedRoutine();

    Handle Release() {
        Handle h = handle_;
        handle_ = nullptr;
        return h;
    }
    bool Done() const { return !handle_ || handle_.done(); }

private:
    Handle handle_;
};

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(TimedRoutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(TimedRoutine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

inline WaitSeconds Wait(double seconds) {
    return WaitSeconds{seconds};
}
inline WaitNextFrame NextFrame() {
    return WaitNextFrame{};
}

// Stops a started routine; a stopped routine never resumes. Empty handles do nothing.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::uint64_t id) : id_(id) {}
    void Stop() const;
    bool Running() const;
    std::uint64_t Id() const { return id_; }

private:
    std::uint64_t id_ = 0;
};

// The engine's list of waiting routines.
class RoutineScheduler {
public:
    ~RoutineScheduler();
    RoutineHandle Start(Behaviour* owner, TimedRoutine routine);
    void Stop(std::uint64_t id);
    bool Running(std::uint64_t id) const;
    void StopOwnedBy(const Behaviour* owner);
    // Resumes every routine that is due at the given game time and frame.
    void Tick(double now, std::uint64_t frame);
    size_t Count() const { return routines_.size(); }
    void Clear() { Clear(true); }

private:
    void Clear(bool all);
    struct Entry {
        std::uint64_t id;
        const Behaviour* owner;
        std::weak_ptr<void> ownerAlive;
        TimedRoutine::Handle handle;
        bool stopped = false;
    };
    std::vector<Entry> routines_;
    std::vector<Entry> started_;  // started while ticking; joined afterwards
    std::uint64_t nextId_ = 1;
    bool ticking_ = false;
};

}  // namespace cc
