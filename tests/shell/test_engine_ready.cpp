// The command queue with the real back end: the engine built from the stand-in
// model, eSpeak NG and ONNX Runtime, and a generation held inside synthesis,
// with the engine locked, for as long as the test needs it to run.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "lib/commands.h"
#include "lib/dispatch.h"
#include "shell/command_queue.h"
#include "shell/main_loop.h"
#include "support/result_assert.h"
#include "tts/synthesis.h"

using namespace vonta;
using namespace vonta::shell;
using vonta::shell::test_support::MainLoop;
namespace fs = std::filesystem;

namespace {

// Holds each synthesis at its start until opened, and counts the ones that
// started and the most that ran at once.
class Gate {
public:
    lib::SynthesizeWav synthesis() {
        return [this](const tts::TtsEngine& engine, std::string_view text, std::string_view voice, float speed) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ++started_;
                ++running_;
                if (running_ > most_at_once_) most_at_once_ = running_;
                changed_.notify_all();
                changed_.wait(lock, [this] { return open_; });
            }
            auto wav = tts::synthesize_wav(engine, text, voice, speed);
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            return wav;
        };
    }
    bool wait_for_start(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return started_ >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    int most_at_once() {
        std::lock_guard<std::mutex> lock(mutex_);
        return most_at_once_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0, running_ = 0, most_at_once_ = 0;
    bool open_ = false;
};

struct Answered {
    std::string command;
    bool ok = false;
    nlohmann::json value;
};

class EngineWhileBusy : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vonta-engine-ready-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/models");
        for (const char* name : {"kitten_tts_nano_v0_8.onnx", "voices.npz"}) {
            fs::copy_file(fs::path(VONTA_TEST_MODELS_DIR) / name, fs::path(root_) / "models" / name);
        }
        auto handler = [this](bridge::Invocation call) {
            return lib::dispatch_command(std::move(call), gate_.synthesis());
        };
        auto queue = CommandQueue::start(handler, lib::answer_early);
        ASSERT_OK(queue);
        queue_ = std::move(*queue);
    }
    void TearDown() override {
        gate_.open();
        queue_.reset();
        fs::remove_all(root_);
    }

    void submit(const std::string& command, nlohmann::json body = nlohmann::json::object()) {
        bridge::Invocation call;
        call.command = command;
        call.body = std::move(body);
        call.app.resource_dir = [root = root_] { return Result<std::string>(root); };
        // The answers reach the test's thread as they reach the window's.
        Reply reply = loop_.on_loop([this, command](bool ok, const nlohmann::json& value) {
            answers_.push_back({command, ok, value});
        });
        call.responder.resolve = [reply](const nlohmann::json& value) { reply(true, value); };
        call.responder.reject = [reply](const nlohmann::json& value) { reply(false, value); };
        queue_->submit(std::move(call), [reply] { reply(false, "not found"); });
    }
    bool answered(std::size_t count, std::chrono::milliseconds within = std::chrono::milliseconds(60000)) {
        return loop_.run_until([&] { return answers_.size() >= count; }, within);
    }

    std::string root_;
    Gate gate_;
    MainLoop loop_;
    std::unique_ptr<CommandQueue> queue_;
    std::vector<Answered> answers_;
};

const nlohmann::json kSpeech = {{"text", "Hello there."}, {"voice", "Leo"}, {"speed", 1}};

// The engine is built by the first init_tts alone, in its turn; once it
// exists, init_tts answers at once although a generation holds it, while a
// second generation waits for the first to end.
TEST_F(EngineWhileBusy, InitTtsAnswersAtOnceWhileAGenerationRunsAndTheNextGenerationWaitsItsTurn) {
    submit("init_tts");
    submit("init_tts");
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(answers_[0].value, "initialized");
    EXPECT_EQ(answers_[1].value, "already_initialized");

    submit("generate_speech", kSpeech);
    ASSERT_TRUE(gate_.wait_for_start(1));
    submit("generate_speech", kSpeech);
    submit("init_tts");
    ASSERT_TRUE(answered(3, std::chrono::milliseconds(5000))) << "init_tts waited for the generation";
    EXPECT_EQ(answers_[2].command, "init_tts");
    EXPECT_TRUE(answers_[2].ok);
    EXPECT_EQ(answers_[2].value, "already_initialized");
    // The second generation has not started, and nothing else has come back.
    EXPECT_FALSE(answered(4, std::chrono::milliseconds(300)));
    EXPECT_EQ(gate_.started(), 1);

    gate_.open();
    ASSERT_TRUE(answered(5));
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(answers_[i].command, "generate_speech");
        ASSERT_TRUE(answers_[i].ok) << answers_[i].value;
        EXPECT_GT(answers_[i].value.at("duration_secs").get<double>(), 0.0);
    }
    EXPECT_EQ(answers_[3].value, answers_[4].value);
    EXPECT_EQ(gate_.started(), 2);
    EXPECT_EQ(gate_.most_at_once(), 1);
}

}  // namespace
