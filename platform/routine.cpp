/*
 * Keeps suspended coroutines and resumes them by game time or frame number. Start takes the
 * coroutine out of its TimedRoutine, so from then on the scheduler's entry owns the frame and must
 * destroy it. The wait types write the wake condition into the promise, and Tick reads it there.
 * Stopping marks an entry; its frame is destroyed only once no tick is walking the list, so a
 * routine can stop itself while it runs.
 */
#include "platform/routine.hpp"

#include <algorithm>

#include "platform/behaviour.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace cc {

namespace {
// Waits compare game time with a small tolerance so that 12 frames of 1/60 s make 0.2 s.
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

TimedRoutine& TimedRoutine::operator=(TimedRoutine&& o) noexcept {
    if (this != &o) {
        if (handle_) {
            handle_.destroy();
        }
        handle_ = o.handle_;
        o.handle_ = nullptr;
    }
    return *this;
}

TimedRoutine::~TimedRoutine() {
    if (handle_) {
        handle_.destroy();
    }
}

void WaitSeconds::await_suspend(TimedRoutine::Handle h) const noexcept {
    auto& p = h.promise();
    const Engine* engine = Engine::CurrentOrNull();
    p.waiting = true;
    p.waitingForFrame = false;
    // A wait of 0.2 begun at time 2.0 in frame 10 sets wakeTime 2.2 and wakeFrame 11, so even a
    // zero wait resumes no earlier than the next frame.
    p.wakeTime = (engine != nullptr ? engine->Time() : 0.0) + seconds;
    p.wakeFrame = (engine != nullptr ? engine->FrameCount() : 0) + 1;
}

void WaitNextFrame::await_suspend(TimedRoutine::Handle h) const noexcept {
    auto& p = h.promise();
    const Engine* engine = Engine::CurrentOrNull();
    p.waiting = true;
    p.waitingForFrame = true;
    p.wakeFrame = (engine != nullptr ? engine->FrameCount() : 0) + 1;
}

void RoutineHandle::Stop() const {
    if (Engine* engine = Engine::CurrentOrNull(); engine != nullptr && id_ != 0) {
        engine->Routines().Stop(id_);
    }
}

bool RoutineHandle::Running() const {
    const Engine* engine = Engine::CurrentOrNull();
    return engine != nullptr && id_ != 0 && const_cast<Engine*>(engine)->Routines().Running(id_);
}

RoutineScheduler::~RoutineScheduler() {
    Clear();
}

RoutineHandle RoutineScheduler::Start(Behaviour* owner, TimedRoutine routine) {
    TimedRoutine::Handle h = routine.Release();
    if (!h) {
        return {};
    }
    // The coroutine has already run up to its first wait, so being done here means that it ended
    // without waiting. There is nothing left to schedule, and the caller gets an empty handle.
    if (h.done()) {
        if (h.promise().error) {
            LogError("a timed routine ended with an exception");
        }
        h.destroy();
        return {};
    }
    // During a tick the entry goes to started_, which keeps routines_ from growing under Tick's
    // loop. The owner is dereferenced here and must not be null.
    Entry entry{nextId_++, owner, owner->weak_from_this(), h};
    const RoutineHandle handle(entry.id);
    (ticking_ ? started_ : routines_).push_back(std::move(entry));
    return handle;
}

void RoutineScheduler::Stop(std::uint64_t id) {
    for (auto* list : {&routines_, &started_}) {
        for (auto& e : *list) {
            if (e.id == id) {
                e.stopped = true;
            }
        }
    }
    if (!ticking_) {
        Clear(false);
    }
}

bool RoutineScheduler::Running(std::uint64_t id) const {
    for (const auto* list : {&routines_, &started_}) {
        for (const auto& e : *list) {
            if (e.id == id) {
                return !e.stopped;
            }
        }
    }
    return false;
}

void RoutineScheduler::StopOwnedBy(const Behaviour* owner) {
    for (auto* list : {&routines_, &started_}) {
        for (auto& e : *list) {
            if (e.owner == owner) {
                e.stopped = true;
            }
        }
    }
    if (!ticking_) {
        Clear(false);
    }
}

void RoutineScheduler::Clear(bool all) {
    for (auto* list : {&routines_, &started_}) {
        auto it = std::remove_if(list->begin(), list->end(), [all](Entry& e) {
            if (all || e.stopped) {
                e.handle.destroy();
                return true;
            }
            return false;
        });
        list->erase(it, list->end());
    }
}

void RoutineScheduler::Tick(double now, std::uint64_t frame) {
    ticking_ = true;
    for (size_t i = 0; i < routines_.size(); ++i) {
        Entry& e = routines_[i];
        if (e.stopped) {
            continue;
        }
        if (e.ownerAlive.expired()) {
            e.stopped = true;
            continue;
        }
        auto& p = e.handle.promise();
        // The frame test holds for both kinds of wait. A frame wait skips the time test because
        // wakeTime may still hold the value of an earlier timed wait.
        const bool due =
            frame >= p.wakeFrame && (p.waitingForFrame || now + kTimeEpsilon >= p.wakeTime);
        if (!due) {
            continue;
        }
        p.waiting = false;
        TimedRoutine::Handle h = e.handle;
        h.resume();
        // The resumed routine may have started others (they went to started_) or stopped
        // itself; e may not be touched again through the reference if routines_ grew, so
        // index afresh.
        Entry& after = routines_[i];
        // The final suspend keeps a finished frame alive, so its stored exception can still be
        // read before Clear destroys it.
        if (h.done()) {
            if (h.promise().error) {
                LogError("a timed routine ended with an exception");
            }
            after.stopped = true;
        }
    }
    ticking_ = false;
    // This also drops routines that were started and stopped within the same tick. The remaining
    // new ones join afterwards and are first looked at in the next Tick.
    Clear(false);
    for (auto& e : started_) {
        routines_.push_back(std::move(e));
    }
    started_.clear();
}

}  // namespace cc
