// The command queue: one worker, one call at a time, in the order of arrival,
// every answer run on the thread that the poster stands for.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/dispatch.h"
#include "shell/bridge_script.h"
#include "shell/command_queue.h"
#include "shell/main_loop.h"
#include "shell/router.h"
#include "support/result_assert.h"

using namespace vonta;
using namespace vonta::shell;
using vonta::shell::test_support::MainLoop;

namespace {

struct Answered {
    std::string command;
    bool ok = false;
    nlohmann::json value;
    std::thread::id thread;
};

bridge::Invocation invocation(const std::string& command, std::vector<Answered>& answers) {
    bridge::Invocation call;
    call.command = command;
    call.responder.resolve = [&answers, command](const nlohmann::json& value) {
        answers.push_back({command, true, value, std::this_thread::get_id()});
    };
    call.responder.reject = [&answers, command](const nlohmann::json& value) {
        answers.push_back({command, false, value, std::this_thread::get_id()});
    };
    return call;
}

TEST(CommandQueue, RunsCallsOneAtATimeOnOneWorkerInTheOrderTheyArrive) {
    std::mutex seen_mutex;
    std::vector<std::string> handled;
    std::set<std::thread::id> workers;
    std::atomic<int> running{0};
    std::atomic<int> most_at_once{0};
    auto handler = [&](bridge::Invocation call) {
        const int now = ++running;
        if (now > most_at_once) most_at_once = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> lock(seen_mutex);
            handled.push_back(call.command);
            workers.insert(std::this_thread::get_id());
        }
        --running;
        call.responder.resolve(call.command + " done");
        return true;
    };
    MainLoop loop;
    auto queue = CommandQueue::start(handler, {}, loop.poster());
    ASSERT_OK(queue);

    std::vector<Answered> answers;
    // Calls from two threads: each one's calls keep their order.
    std::thread other([&] {
        for (int i = 0; i < 10; ++i) (*queue)->submit(invocation("b" + std::to_string(i), answers), {});
    });
    for (int i = 0; i < 10; ++i) (*queue)->submit(invocation("a" + std::to_string(i), answers), {});
    other.join();
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 20; }));

    EXPECT_EQ(most_at_once, 1);
    ASSERT_EQ(workers.size(), 1u);
    EXPECT_NE(*workers.begin(), std::this_thread::get_id());
    std::vector<std::string> answered;
    for (const auto& a : answers) {
        EXPECT_TRUE(a.ok);
        EXPECT_EQ(a.value, a.command + " done");
        EXPECT_EQ(a.thread, std::this_thread::get_id()) << a.command << " was answered off the loop's thread";
        answered.push_back(a.command);
    }
    EXPECT_EQ(answered, handled);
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
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0};
    auto handler = [&](bridge::Invocation call) {
        ++started;
        if (call.command == "slow") released.wait();
        call.responder.resolve(nullptr);
        return true;
    };
    MainLoop loop;
    auto queue = CommandQueue::start(handler, {}, loop.poster());
    ASSERT_OK(queue);
    std::vector<Answered> answers;
    (*queue)->submit(invocation("slow", answers), {});
    (*queue)->submit(invocation("quick", answers), {});
    // Nothing reaches the loop while the first call runs, and the second
    // does not start.
    EXPECT_FALSE(loop.run_until([&] { return !answers.empty(); }, std::chrono::milliseconds(300)));
    EXPECT_EQ(started, 1);
    release.set_value();
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers[0].command, "slow");
    EXPECT_EQ(answers[1].command, "quick");
}

// What the early hook answers goes out at once, also while another call
// runs; what it declines or fails on waits its turn for the handler.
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
    auto early = [](bridge::Invocation& call) {
        if (call.command == "throws") throw std::runtime_error("no early answer");
        if (call.command != "ready") return false;
        call.responder.resolve("at once");
        return true;
    };
    MainLoop loop;
    auto queue = CommandQueue::start(handler, early, loop.poster());
    ASSERT_OK(queue);
    std::vector<Answered> answers;
    for (const char* command : {"slow", "declined", "throws", "ready"})
        (*queue)->submit(invocation(command, answers), {});

    ASSERT_TRUE(loop.run_until([&] { return !answers.empty(); }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(loop.run_until([&] { return answers.size() > 1; }, std::chrono::milliseconds(300)));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].command, "ready");
    EXPECT_EQ(answers[0].value, "at once");
    EXPECT_EQ(answers[0].thread, std::this_thread::get_id());

    release.set_value();
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 4; }));
    std::vector<std::string> order;
    for (const auto& a : answers) order.push_back(a.command + ": " + a.value.get<std::string>());
    EXPECT_EQ(order, (std::vector<std::string>{"ready: at once", "slow: handled slow", "declined: handled declined",
                                               "throws: handled throws"}));
    EXPECT_EQ(handled, (std::vector<std::string>{"slow", "declined", "throws"}));
}

TEST(CommandQueue, TheRouterAnswersThroughTheQueueAndSaysNotFoundAfterTheHandler) {
    MainLoop loop;
    auto queue = CommandQueue::start(lib::dispatch_command, {}, loop.poster());
    ASSERT_OK(queue);
    Router router;
    router.commands = queue->get();
    std::vector<Answered> answers;
    auto call = [&](const std::string& command, std::string_view body) {
        route_call(router, CallSource{"main", config::CallOrigin::Local}, command, body,
                   [&answers, command](bool ok, const nlohmann::json& value) {
                       answers.push_back({command, ok, value, std::this_thread::get_id()});
                   });
    };
    call("no_such_command", "{}");
    call("get_voices", "{}");
    call("generate_speech", R"({"voice":"Leo","speed":1})");
    call("Init_tts", "{}");
    EXPECT_TRUE(answers.empty()) << "answered on the calling thread, before the loop ran";
    ASSERT_TRUE(loop.run_until([&] { return answers.size() == 4; }));
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].command, "no_such_command");
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, "Command no_such_command not found");
    EXPECT_TRUE(answers[1].ok);
    EXPECT_EQ(answers[1].value, nlohmann::json({"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"}));
    EXPECT_FALSE(answers[2].ok);
    EXPECT_EQ(answers[2].value,
              "invalid args `text` for command `generate_speech`: command generate_speech missing required key text");
    EXPECT_EQ(answers[3].value, "Command Init_tts not found");
}

TEST(CommandQueue, AHandlerThatAnswersAndDeclinesKeepsItsAnswer) {
    MainLoop loop;
    auto handler = [](bridge::Invocation call) {
        call.responder.reject("own error");
        call.responder.resolve("second");
        return false;
    };
    auto queue = CommandQueue::start(handler, {}, loop.poster());
    ASSERT_OK(queue);
    Router router;
    router.commands = queue->get();
    std::vector<Answered> answers;
    route_call(router, CallSource{"main", config::CallOrigin::Local}, "whatever", "{}",
               [&answers](bool ok, const nlohmann::json& value) {
                   answers.push_back({"whatever", ok, value, std::this_thread::get_id()});
               });
    ASSERT_TRUE(loop.run_until([&] { return !answers.empty(); }));
    // Let a second settlement, if any, reach the loop too.
    loop.run_until([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    EXPECT_EQ(answers[0].value, "own error");
}

// The window's back ends take answers as JSON text: the queue writes it on
// its worker, with a recording's long Base64 apart, and "not found" still
// comes only for a call nobody answered.
TEST(CommandQueue, WritesTextAnswersOnItsWorker) {
    MainLoop loop;
    std::thread::id worker;
    auto handler = [&worker](bridge::Invocation call) {
        worker = std::this_thread::get_id();
        if (call.command == "unknown") return false;
        if (call.command == "long") {
            call.responder.resolve(nlohmann::json{{"audio_base64", std::string(kScriptAnswerBytes, 'A')}});
            return true;
        }
        if (call.command == "declines") {
            call.responder.reject("own error");
            return false;
        }
        call.responder.resolve(nlohmann::json{{"audio_base64", "UklGRg=="}, {"duration_secs", 0.5}});
        return true;
    };
    auto queue = CommandQueue::start(handler, {}, loop.poster());
    ASSERT_OK(queue);
    Router router;
    router.commands = queue->get();
    struct Text {
        std::string command;
        bool ok;
        std::string json_text;
        std::vector<bridge::SplitJsonText::LongString> long_strings;
    };
    std::vector<Text> texts;
    for (const std::string command : {"answers", "unknown", "declines", "long"}) {
        route_call(
            router, CallSource{"main", config::CallOrigin::Local}, command, "{}",
            [&texts, command](bool ok, const nlohmann::json& value) {
                texts.push_back({command, ok, value.dump(), {}});
            },
            [&texts, command](bool ok, bridge::SplitJsonText answer) {
                texts.push_back({command, ok, std::move(answer.text), std::move(answer.long_strings)});
            });
    }
    ASSERT_TRUE(loop.run_until([&] { return texts.size() == 4; }));
    loop.run_until([] { return false; }, std::chrono::milliseconds(300));
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(texts[0].ok);
    EXPECT_EQ(texts[0].json_text, R"({"audio_base64":"UklGRg==","duration_secs":0.5})");
    EXPECT_FALSE(texts[1].ok);
    EXPECT_EQ(texts[1].json_text, R"("Command unknown not found")");
    EXPECT_FALSE(texts[2].ok);
    EXPECT_EQ(texts[2].json_text, R"("own error")");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(texts[i].long_strings.empty()) << i;
    EXPECT_TRUE(texts[3].ok);
    EXPECT_EQ(texts[3].json_text, R"({"audio_base64":null})");
    ASSERT_EQ(texts[3].long_strings.size(), 1u);
    EXPECT_EQ(texts[3].long_strings[0].path, R"(["audio_base64"])");
    std::string joined;
    for (const std::string& piece : texts[3].long_strings[0].pieces) joined += piece;
    EXPECT_EQ(joined.size(), kScriptAnswerBytes + 2 * texts[3].long_strings[0].pieces.size());
}

}  // namespace
