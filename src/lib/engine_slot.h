// ENGINE: the one process-wide home of the speech engine. It is set once by
// init_tts, read by generate_speech and never emptied; the operating system
// reclaims the engine at exit.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

#include "tts/engine.h"

namespace vonta::lib {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

// A mutex around a value that remembers when a holder ended abnormally: if an
// exception leaves the holder's scope while the lock is held, the value may be
// half-changed, so every later lock reports the poisoned state for good.
template <class T>
class PoisonMutex {
public:
    explicit PoisonMutex(T value) : value_(std::move(value)) {}
    PoisonMutex(const PoisonMutex&) = delete;
    PoisonMutex& operator=(const PoisonMutex&) = delete;

    class Guard {
    public:
        explicit Guard(PoisonMutex& owner) : owner_(&owner), exceptions_at_lock_(std::uncaught_exceptions()) {
            owner_->mutex_.lock();
        }
        Guard(Guard&& other) noexcept : owner_(other.owner_), exceptions_at_lock_(other.exceptions_at_lock_) {
            other.owner_ = nullptr;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ == nullptr) return;
            // More exceptions in flight than when the lock was taken: the
            // holder is being unwound, not returning.
            if (std::uncaught_exceptions() > exceptions_at_lock_) owner_->poisoned_.store(true);
            owner_->mutex_.unlock();
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        PoisonMutex* owner_;
        int exceptions_at_lock_;
    };

    // The lock is taken either way; `poisoned` tells the caller to release the
    // guard at once and fail with kPoisonedLockText.
    struct Locked {
        Guard guard;
        bool poisoned;
    };

    Locked lock() {
        Guard guard(*this);
        const bool poisoned = poisoned_.load();
        return Locked{std::move(guard), poisoned};
    }

    bool is_poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

// A cell that goes from empty to set exactly once. `get` never waits: a value
// still being stored counts as absent. `set` waits for a concurrent set and
// hands the offered value back when the cell is already taken.
template <class T>
class OnceSlot {
public:
    constexpr OnceSlot() = default;
    OnceSlot(const OnceSlot&) = delete;
    OnceSlot& operator=(const OnceSlot&) = delete;
    // Deliberately no destructor that frees the value: it lives until exit.

    T* get() const { return value_.load(std::memory_order_acquire); }

    // nullptr when stored; otherwise the offered value, untouched.
    std::unique_ptr<T> set(std::unique_ptr<T> offered) {
        std::lock_guard<std::mutex> setting(setting_);
        if (value_.load(std::memory_order_relaxed) != nullptr) return offered;
        value_.store(offered.release(), std::memory_order_release);
        return nullptr;
    }

private:
    std::mutex setting_;
    std::atomic<T*> value_{nullptr};
};

using EngineMutex = PoisonMutex<tts::TtsEngine>;

extern OnceSlot<EngineMutex> ENGINE;

}  // namespace vonta::lib
