#include "shell/command_queue.h"

#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "common/quoted.h"
#include "platform/platform.h"

namespace vonta::shell {

// The handler answers into this record; the record, not the page's
// responder, is what crosses back to the window's thread. The first answer
// counts, as for any call, and none counts once the call has been handed on:
// a handler that kept its responder answers too late.
struct CommandQueue::Answer {
    struct Given {
        bool ok = false;
        nlohmann::json value;
    };

    void give(bool ok, const nlohmann::json& value) {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || given) return;
        given = Given{ok, value};
    }
    bool has_answer() {
        std::lock_guard<std::mutex> lock(mutex);
        return given.has_value();
    }
    std::optional<Given> close() {
        std::lock_guard<std::mutex> lock(mutex);
        closed = true;
        return std::move(given);
    }

    std::mutex mutex;
    bool closed = false;
    std::optional<Given> given;
};

namespace {

// The texts that the queue answers with itself repeat the command's name,
// which comes from the page, so they are bounded as a whole.
std::string failure_text(const std::string& command, const char* what) {
    std::string text = "command " + command + " failed unexpectedly";
    if (what != nullptr) text += std::string(": ") + what;
    return bounded_text(text);
}

std::string unanswered_text(const std::string& command) {
    return bounded_text("command " + command + " returned without an answer");
}

}  // namespace

CommandQueue::CommandQueue(Handler handler, bridge::EarlyAnswer early)
    : handler_(std::move(handler)), early_(std::move(early)) {}

Result<std::unique_ptr<CommandQueue>> CommandQueue::start(Handler handler, bridge::EarlyAnswer early) {
    std::unique_ptr<CommandQueue> queue(new CommandQueue(std::move(handler), std::move(early)));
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
    Call call{std::move(invocation), std::make_shared<Answer>(), {}, std::move(not_found)};
    call.page = std::move(call.invocation.responder);
    auto keep = [answer = call.answer](bool ok) {
        return [answer, ok](const nlohmann::json& value) { answer->give(ok, value); };
    };
    call.invocation.responder.resolve = keep(true);
    call.invocation.responder.reject = keep(false);
    if (answered_early(call)) {
        const std::string command = call.invocation.command;
        deliver(std::move(call), true, command);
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
    return call.answer->has_answer();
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
    const std::string command = call.invocation.command;
    bool handled = true;
    // The handler reports failures as answers; what escapes it is a fault of
    // its own. It is answered like a failure, so that the worker, and with
    // it the program, lives on.
    try {
        handled = handler_(std::move(call.invocation));
    } catch (const std::exception& e) {
        call.answer->give(false, nlohmann::json(failure_text(command, e.what())));
    } catch (...) {
        call.answer->give(false, nlohmann::json(failure_text(command, nullptr)));
    }
    deliver(std::move(call), handled, command);
}

void CommandQueue::deliver(Call call, bool handled, const std::string& command) {
    std::optional<Answer::Given> given = call.answer->close();
    // A handler that took the call owes its answer before it returns;
    // without one the page would wait for good.
    if (!given && handled) given = Answer::Given{false, nlohmann::json(unanswered_text(command))};
    if (!given) {
        if (call.not_found) call.not_found();
        return;
    }
    // The page's responder writes the answer's JSON text here; a value that
    // cannot be written (text that is not UTF-8) is answered as a failure,
    // so that the worker lives on and the page is not left waiting.
    auto& answer = given->ok ? call.page.resolve : call.page.reject;
    try {
        if (answer) answer(given->value);
    } catch (const std::exception& e) {
        if (call.page.reject) call.page.reject(nlohmann::json(failure_text(command, e.what())));
    }
}

}  // namespace vonta::shell
