#include "shell/command_queue.h"

#include <system_error>

#include "bridge/json_text.h"
#include "platform/platform.h"
#include "shell/bridge_script.h"

namespace vonta::shell {

// The handler answers into this record; the record, not the page's
// responder, is what crosses back to the window's thread. The first answer
// counts, as for any call.
struct CommandQueue::Answer {
    bool given = false;
    bool ok = false;
    nlohmann::json value;
};

CommandQueue::CommandQueue(Handler handler, bridge::EarlyAnswer early, Post post)
    : handler_(std::move(handler)), early_(std::move(early)), post_(std::move(post)) {}

Result<std::unique_ptr<CommandQueue>> CommandQueue::start(Handler handler, bridge::EarlyAnswer early, Post post) {
    std::unique_ptr<CommandQueue> queue(new CommandQueue(std::move(handler), std::move(early), std::move(post)));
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

void CommandQueue::submit(bridge::Invocation invocation, Task not_found, TextReply text) {
    Call call{std::move(invocation), std::make_shared<Answer>(), {}, std::move(not_found), std::move(text)};
    call.page = std::move(call.invocation.responder);
    auto keep = [answer = call.answer](bool ok) {
        return [answer, ok](const nlohmann::json& value) {
            if (answer->given) return;
            answer->given = true;
            answer->ok = ok;
            answer->value = value;
        };
    };
    call.invocation.responder.resolve = keep(true);
    call.invocation.responder.reject = keep(false);
    if (answered_early(call)) {
        deliver(std::move(call), true);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

bool CommandQueue::answered_early(Call& call) {
    if (!early_) return false;
    // An early answer only spares a wait; a call that it cannot answer, for
    // whatever reason, still has the handler's in its turn.
    try {
        early_(call.invocation);
    } catch (...) {
    }
    return call.answer->given;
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
    const bool handled = handler_(std::move(call.invocation));
    deliver(std::move(call), handled);
}

void CommandQueue::deliver(Call call, bool handled) {
    std::shared_ptr<Answer> answer = std::move(call.answer);
    // A caller that takes text gets it written here, off the window's thread.
    bridge::SplitJsonText json_text;
    if (call.text && answer->given) {
        json_text = answer_text(answer->value);
        answer->value = nlohmann::json();
    }
    post_([page = std::move(call.page), text = std::move(call.text), answer = std::move(answer),
           json_text = std::move(json_text), handled, not_found = std::move(call.not_found)]() mutable {
        if (answer->given) {
            if (text)
                text(answer->ok, std::move(json_text));
            else
                (answer->ok ? page.resolve : page.reject)(answer->value);
        } else if (!handled && not_found) {
            not_found();
        }
    });
}

}  // namespace vonta::shell
