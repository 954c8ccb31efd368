// The window's main loop, as the tests of the shell's core stand it in.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "shell/plugin.h"

namespace vonta::shell::test_support {

// Stands in for the window's main loop: posted tasks wait here until the
// test's thread runs them.
class MainLoop {
public:
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;

    Post poster() {
        return [this](Task task) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            wake_.notify_one();
        };
    }

    // A reply that hands its answer to this loop, as the answers' way to the
    // page hands it to the window's thread: answers given on the queue's
    // worker then reach the test's thread.
    Reply on_loop(Reply reply) {
        return [post = poster(), reply = std::move(reply)](bool ok, const nlohmann::json& value) {
            post([reply, ok, value] { reply(ok, value); });
        };
    }

    // Runs posted tasks on this thread until `done` holds; false when it
    // does not within `timeout`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wake_.wait_until(lock, end, [this] { return !tasks_.empty(); })) return false;
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
};

}  // namespace vonta::shell::test_support
