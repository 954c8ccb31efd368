// The page's own commands run on one worker thread of the shell, never on
// the window's: the web view is drawn in this process, so a window thread
// that waits for a generation or a save paints nothing and takes no input.
// One worker keeps the commands strictly one after the other, in the order
// they arrive, as the engine expects. Each answer is handed on from the
// worker, in that order; the answers' way to the page (answer_delivery.h)
// takes it from there to the window's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "bridge/invocation.h"
#include "common/result.h"

namespace vonta::shell {

class CommandQueue {
public:
    using Handler = bridge::CommandHandler;
    using Task = std::function<void()>;

    // Starts the worker, or fails with the system's description.
    static Result<std::unique_ptr<CommandQueue>> start(Handler handler);

    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    // Lets the call in hand finish, drops the queued ones, ends the worker.
    ~CommandQueue();

    // Queues one call behind the ones already queued. On the worker the
    // handler runs with it and answers before it returns; the first answer
    // goes to the invocation's own responder, there on the worker, and
    // `not_found` runs there instead when the handler did not know the
    // command and gave no answer.
    void submit(bridge::Invocation invocation, Task not_found);

private:
    struct Call {
        bridge::Invocation invocation;
        Task not_found;
    };

    explicit CommandQueue(Handler handler);
    void work();
    void handle(Call call);

    Handler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Call> calls_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vonta::shell
