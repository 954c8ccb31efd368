#include "shell/command_queue.h"

#include <system_error>

#include "platform/platform.h"

namespace vonta::shell {

CommandQueue::CommandQueue(Handler handler) : handler_(std::move(handler)) {}

Result<std::unique_ptr<CommandQueue>> CommandQueue::start(Handler handler) {
    std::unique_ptr<CommandQueue> queue(new CommandQueue(std::move(handler)));
    try {
        queue->worker_ = std::thread([raw = queue.get()] { raw->work(); });
    } catch (const std::system_error& e) {
        return fail(std::string("cannot start the command thread: ") + e.what());
    }
    return queue;
}

CommandQueue::~CommandQueue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void CommandQueue::submit(bridge::Invocation invocation, Task not_found) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(Call{std::move(invocation), std::move(not_found)});
    }
    wake_.notify_one();
}

void CommandQueue::work() {
    // A generation keeps the CPU busy for seconds (eSpeak NG, ONNX Runtime's
    // pool, both started from here); on a machine with few cores the window
    // must still get its share to keep drawing.
    platform::lower_thread_priority();
    for (;;) {
        Call call;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
            if (stopping_) return;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        handle(std::move(call));
    }
}

void CommandQueue::handle(Call call) {
    // The first answer counts, as for any call, and stands for the handler
    // having known the command.
    auto given = std::make_shared<bool>(false);
    bridge::Responder page = std::move(call.invocation.responder);
    auto first = [given](std::function<void(const nlohmann::json&)> answer) {
        return [given, answer = std::move(answer)](const nlohmann::json& value) {
            if (*given) return;
            *given = true;
            if (answer) answer(value);
        };
    };
    call.invocation.responder.resolve = first(std::move(page.resolve));
    call.invocation.responder.reject = first(std::move(page.reject));
    const bool handled = handler_(std::move(call.invocation));
    if (!*given && !handled && call.not_found) call.not_found();
}

}  // namespace vonta::shell
