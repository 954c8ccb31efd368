// The command queue: one worker, one call at a time, in the order of arrival,
// every answer handed on from the worker in that order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/dispatch.h"
#include "shell/command_queue.h"
#include "shell/router.h"
#include "support/result_assert.h"

using namespace vonta;
using namespace vonta::shell;

namespace {

// One settlement as a test sees it: the command it belongs to, whether it resolved (true) or
// rejected (false), the JSON value, and the thread that delivered it, so tests can tell worker
// answers from answers on the submitting thread.
struct Answered {
    std::string command;
    bool ok = false;
    nlohmann::json value;
    std::thread::id thread;
};

// The answers as they are handed on, from whichever thread.
class Answers {
public:
    // Callable from any thread. The notify comes after the lock's scope ends, so woken waiters do
    // not block straight away on the mutex the notifier still holds.
    void add(Answered answer) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            list_.push_back(std::move(answer));
        }
        wake_.notify_all();
    }
    // The answers once there are `count`, or as many as came within `timeout`.
    std::vector<Answered> wait_for(std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate guards against spurious wakeups. The copy is returned whether the count
        // was reached or the timeout ran out, so callers check the size to tell which. For
        // example, wait_for(2, 300ms) with one answer in hand returns a vector of size 1 after 300
        // ms.
        wake_.wait_for(lock, timeout, [&] { return list_.size() >= count; });
        return list_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Answered> list_;
};

// Both responders record into `answers`, with ok true for resolve and false for reject. `command`
// is captured by value and `answers` by reference, so `answers` must still exist whenever the call
// settles.
bridge::Invocation invocation(const std::string& command, Answers& answers) {
    bridge::Invocation call;
    call.command = command;
    call.responder.resolve = [&answers, command](const nlohmann::json& value) {
        answers.add({command, true, value, std::this_thread::get_id()});
    };
    call.responder.reject = [&answers, command](const nlohmann::json& value) {
        answers.add({command, false, value, std::this_thread::get_id()});
    };
    return call;
}

// The same recording, shaped as a single Reply that takes the ok flag, for route_call, which hands
// over one callback rather than a responder pair.
Reply reply_to(Answers& answers, const std::string& command) {
    return [&answers, command](bool ok, const nlohmann::json& value) {
        answers.add({command, ok, value, std::this_thread::get_id()});
    };
}

TEST(CommandQueue, RunsCallsOneAtATimeOnOneWorkerInTheOrderTheyArrive) {
    std::mutex seen_mutex;
    std::vector<std::string> handled;
    std::set<std::thread::id> workers;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    // `running` counts handlers inside the body and `most_at_once` keeps the peak. The 2 ms sleep
    // widens the window, so any overlap between calls would show up as a peak above 1.
    auto handler = [&](bridge::Invocation call) {
        const int now = ++running;
        if (now > most_at_once) most_at_once = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> lock(seen_mutex);
            handled.push_back(call.command);
            workers.insert(std::this_thread::get_id());
        }
        // Decremented before resolving, so the count covers only the handler body and not whatever
        // the answer triggers.
        --running;
        call.responder.resolve(call.command + " done");
        return true;
    };
    auto queue = CommandQueue::start(handler);
    ASSERT_OK(queue);

    Answers answers;
    // Calls from two threads: each one's calls keep their order.
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) (*queue)->submit(invocation("b" + std::to_string(i), answers), {});
    });
    for (int i = 0; i < 10; ++i) (*queue)->submit(invocation("a" + std::to_string(i), answers), {});
    other.join();
    // 20 is the ten "a" calls plus the ten "b" calls.
    const std::vector<Answered> all = answers.wait_for(20);
    ASSERT_EQ(all.size(), 20u);

    EXPECT_EQ(most_at_once, 1);
    ASSERT_EQ(workers.size(), 1u);
    // The single worker is not the test's thread.
    EXPECT_NE(*workers.begin(), std::this_thread::get_id());
    std::vector<std::string> answered;
    for (const auto& a : all) {
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.value, a.command + " done");
        // Handed on from the worker, in the order the calls ran.
        EXPECT_EQ(a.thread, *workers.begin()) << a.command;
        answered.push_back(a.command);
    }
    // The answers arrive in exactly the order the handler ran the calls.
    EXPECT_EQ(answered, handled);
    // Filtering `handled` by first letter must give a0..a9 and b0..b9 in sequence. This proves
    // each submitter's FIFO order survives the interleaving.
    for (char who : {'a', 'b'}) {
        int next = 0;
        for (const auto& name : handled) {
            if (name[0] == who) {
                EXPECT_EQ(name, std::string(1, who) + std::to_string(next++));
            }
        }
    }
}

TEST(CommandQueue, ACallThatArrivesWhileAnotherRunsWaitsForItsEnd) {
    std::promise<void> release;
    // The handler waits on this until `release` is set, which keeps "slow" occupying the worker.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    auto handler = [&](bridge::Invocation call) {
        ++started;
        if (call.command == "slow") released.wait();
        call.responder.resolve(nullptr);
        return true;
    };
    auto queue = CommandQueue::start(handler);
    ASSERT_OK(queue);
    Answers answers;
    (*queue)->submit(invocation("slow", answers), {});
    (*queue)->submit(invocation("quick", answers), {});
    // Nothing is answered while the first call runs, and the second does not
    // start.
    EXPECT_TRUE(answers.wait_for(1, std::chrono::milliseconds(300)).empty());
    // "quick" is already queued, yet it has not started while "slow" holds the worker.
    EXPECT_EQ(started, 1);
    // Without this, the worker would stay blocked in "slow" and neither answer would come.
    release.set_value();
    const std::vector<Answered> all = answers.wait_for(2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].command, "slow");
    EXPECT_EQ(all[1].command, "quick");
}

// What the early hook answers goes out at once, on the thread that submits,
// also while another call runs; what it declines or fails on waits its turn
// for the handler.
TEST(CommandQueue, AnEarlyAnswerOvertakesTheRunningCallAndTheRestWaitTheirTurn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex seen_mutex;
    std::vector<std::string> handled;
    auto handler = [&](bridge::Invocation call) {
        if (call.command == "slow") released.wait();
        {
            std::lock_guard<std::mutex> lock(seen_mutex);
            handled.push_back(call.command);
        }
        call.responder.resolve("handled " + call.command);
        return true;
    };
    // Returning true means the hook answered the call itself; false declines it. The "throws" case
    // shows an exception is handled like a decline, because that call still reaches the handler.
    auto early = [](bridge::Invocation& call) {
        if (call.command == "throws") throw std::runtime_error("no early answer");
        if (call.command != "ready") return false;
        call.responder.resolve("at once");
        return true;
    };
    auto queue = CommandQueue::start(handler, early);
    ASSERT_OK(queue);
    Answers answers;
    for (const char* command : {"slow", "declined", "throws", "ready"})
        (*queue)->submit(invocation(command, answers), {});

    // This asks for 2 answers but expects only 1 within 300 ms: while "slow" blocks the worker,
    // only the early answer can arrive.
    std::vector<Answered> first = answers.wait_for(2, std::chrono::milliseconds(300));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, "ready");
    EXPECT_EQ(first[0].value, "at once");
    // The early answer is delivered on the submitting thread, not the worker.
    EXPECT_EQ(first[0].thread, std::this_thread::get_id());

    release.set_value();
    std::vector<Answered> all = answers.wait_for(4);
    ASSERT_EQ(all.size(), 4u);
    std::vector<std::string> order;
    for (const auto& a : all) order.push_back(a.command + ": " + a.value.get<std::string>());
    // "ready" comes first, then the three declined calls in submission order as the handler ran
    // them.
    EXPECT_EQ(order, (std::vector<std::string>{"ready: at once", "slow: handled slow", "declined: handled declined",
                                               "throws: handled throws"}));
    std::lock_guard<std::mutex> lock(seen_mutex);
    // "ready" never reaches the handler once the early hook has answered it.
    EXPECT_EQ(handled, (std::vector<std::string>{"slow", "declined", "throws"}));
}

TEST(CommandQueue, TheRouterAnswersThroughTheQueueAndSaysNotFoundAfterTheHandler) {
    auto queue = CommandQueue::start(lib::dispatch_command);
    ASSERT_OK(queue);
    Router router;
    router.commands = queue->get();
    Answers answers;
    for (const auto& [command, body] :
         std::vector<std::pair<std::string, std::string>>{{"no_such_command", "{}"},
                                                          {"get_voices", "{}"},
                                                          {"generate_speech", R"({"voice":"Leo","speed":1})"},
                                                          {"Init_tts", "{}"}}) {
        // Each call is routed with a local-origin source, and its reply records into `answers`.
        route_call(router, CallSource{"main", config::CallOrigin::Local}, command, body, reply_to(answers, command));
    }
    const std::vector<Answered> all = answers.wait_for(4);
    ASSERT_EQ(all.size(), 4u);
    // Every answer, not-found included, comes from off the test thread, so "not found" is decided
    // only after the handler has run on the worker.
    for (const auto& a : all) EXPECT_NE(a.thread, std::this_thread::get_id()) << a.command;
    const auto& answers_in_order = all;
    EXPECT_EQ(answers_in_order[0].command, "no_such_command");
    EXPECT_FALSE(answers_in_order[0].ok);
    // The unknown command is rejected with a not-found message. "Init_tts" below is also not
    // found, so command names are matched case-sensitively.
    EXPECT_EQ(answers_in_order[0].value, "Command no_such_command not found");
    EXPECT_TRUE(answers_in_order[1].ok);
    EXPECT_EQ(answers_in_order[1].value,
              nlohmann::json({"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}));
    // A generate_speech body without `text` is rejected with an argument error naming the missing
    // key.
    EXPECT_FALSE(answers_in_order[2].ok);
    EXPECT_EQ(answers_in_order[2].value,
              "invalid args `text` for command `generate_speech`: command generate_speech missing required key text");
    EXPECT_EQ(answers_in_order[3].value, "Command Init_tts not found");
}

// Only the first settlement counts: the later resolve is dropped, and returning false does not add
// a not-found answer to a call that was already answered.
TEST(CommandQueue, AHandlerThatAnswersAndDeclinesKeepsItsAnswer) {
    auto handler = [](bridge::Invocation call) {
        call.responder.reject("own error");
        call.responder.resolve("second");
        return false;
    };
    auto queue = CommandQueue::start(handler);
    ASSERT_OK(queue);
    Router router;
    router.commands = queue->get();
    Answers answers;
    route_call(router, CallSource{"main", config::CallOrigin::Local}, "whatever", "{}", reply_to(answers, "whatever"));
    // Long enough for a second settlement, if any, to come too.
    const std::vector<Answered> all = answers.wait_for(2, std::chrono::milliseconds(300));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FALSE(all[0].ok);
    EXPECT_EQ(all[0].value, "own error");
}

}  // namespace
