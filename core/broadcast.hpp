#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace cc {

// A no-argument broadcast: subscribers are called in subscription order; a subscriber whose
// owner is gone is skipped, so a broadcast raised while its stage is being torn down is safe.
class GoToIdle {
public:
    void Subscribe(std::weak_ptr<void> owner, std::function<void()> handler) {
        subscribers_.push_back({std::move(owner), std::move(handler)});
    }
    void Raise() const {
        const auto snapshot = subscribers_;
        for (const auto& s : snapshot) {
            if (!s.owner.expired()) {
                s.handler();
            }
        }
    }
    size_t Count() const { return subscribers_.size(); }

private:
    struct Subscriber {
        std::weak_ptr<void> owner;
        std::function<void()> handler;
    };
    std::vector<Subscriber> subscribers_;
};

}  // namespace cc
