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
#include <string>
#include <thread>

#include "bridge/invocation.h"
#include "common/result.h"

namespace vonta::shell {

class CommandQueue {
public:
    using Handler = bridge::CommandHandler;
    using Task = std::function<void()>;

    // Starts the worker, or fails with the system's description. `early`,
    // when given, is offered each call in `submit` before it is queued.
    static Result<std::unique_ptr<CommandQueue>> start(Handler handler, bridge::EarlyAnswer early = {});

    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    // Lets the call in hand finish, drops the queued ones, ends the worker.
    ~CommandQueue();

    // Queues one call behind the ones already queued, unless `early` answers
    // it here and now; that answer goes out ahead of those of the calls still
    // queued or running. On the worker the handler runs with the call and
    // answers before it returns: one that throws is answered with
    // "command <name> failed unexpectedly: " and the exception's text, one
    // that claims the call without answering it with
    // "command <name> returned without an answer", and an answer given after
    // that counts for nothing. The first answer goes to the invocation's own
    // responder, there on the worker, and `not_found` runs there instead when
    // the handler declined the call without answering it.
    void submit(bridge::Invocation invocation, Task not_found);

private:
    struct Answer;
    struct Call {
        bridge::Invocation invocation;  // its responder writes `answer`
        std::shared_ptr<Answer> answer;
        bridge::Responder page;
        Task not_found;
    };

    CommandQueue(Handler handler, bridge::EarlyAnswer early);
    void work();
    bool answered_early(Call& call);
    void handle(Call call);
    void deliver(Call call, bool handled, const std::string& command);

    Handler handler_;
    bridge::EarlyAnswer early_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Call> calls_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace vonta::shell
