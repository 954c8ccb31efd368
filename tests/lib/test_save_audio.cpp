// save_audio through vonta-invoke: the decoder's leniencies as they reach a
// file, the write errors, and round trips of every short length.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "harness.h"
#include "lib/base64.h"

namespace {

using nlohmann::json;
using namespace vonta::test;

class SaveAudio : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vonta-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static json save(const std::string& base64, const std::string& output) {
        return call("save_audio", {{"audioBase64", base64}, {"outputPath", output}});
    }
    std::string dir_;
};

TEST_F(SaveAudio, WritesEveryLengthItWasGiven) {
    std::mt19937 gen(5);
    std::vector<json> calls;
    std::vector<std::string> contents;
    for (std::size_t n = 0; n <= 300; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(gen());
        contents.emplace_back(bytes.begin(), bytes.end());
        calls.push_back(save(vonta::lib::base64_encode(bytes), path(std::to_string(n) + ".wav")));
    }
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), calls.size());
    for (std::size_t n = 0; n <= 300; ++n) {
        ASSERT_EQ(run.lines[n], R"({"ok":null})") << n;
        ASSERT_EQ(read_file(path(std::to_string(n) + ".wav")), contents[n]) << n;
    }
}

TEST_F(SaveAudio, TheDecodersOddCasesReachTheFileAsDecoded) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"QUJD", "ABC"},   {"QQ==QQ==", "AA"}, {"Q=Q=", "\x40\x04"}, {"Q U\nJ\u00a0D", "ABC"},
        {"QUJDRA", "ABC"}, {"QUJD*", "ABC"},   {"***", ""},          {"", ""},
    };
    std::vector<json> calls;
    for (std::size_t i = 0; i < cases.size(); ++i)
        calls.push_back(save(cases[i].first, path("odd" + std::to_string(i))));
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.answers[i], ok(nullptr)) << cases[i].first;
        EXPECT_EQ(read_file(path("odd" + std::to_string(i))), cases[i].second) << cases[i].first;
    }
}

TEST_F(SaveAudio, ABadCharacterLeavesTheTargetAlone) {
    write_text(path("kept.wav"), "old content");
    auto run = run_harness(built_harness(), "",
                           {
                               save("QUJ*", path("kept.wav")),
                               save("QUJDQU-D", path("never.wav")),
                               save("QU\u00e9=", path("never.wav")),
                           });
    EXPECT_EQ(json(run.answers),
              json({err("Invalid base64 char: *"), err("Invalid base64 char: -"), err("Invalid base64 char: \u00e9")}));
    EXPECT_EQ(read_file(path("kept.wav")), "old content");
    EXPECT_FALSE(fs::exists(path("never.wav")));
}

TEST_F(SaveAudio, AnExistingFileIsEmptiedAndARelativePathFollowsTheWorkingFolder) {
    write_text(path("long.wav"), std::string(1000, 'x'));
    fs::create_directories(path("work"));
    auto run = run_harness(built_harness(), path("work"),
                           {
                               save("QQ==", path("long.wav")),
                               save("QUI=", "relative.wav"),
                           });
    EXPECT_EQ(json(run.answers), json({ok(nullptr), ok(nullptr)}));
    EXPECT_EQ(read_file(path("long.wav")), "A");
    EXPECT_EQ(read_file(path("work/relative.wav")), "AB");
}

TEST_F(SaveAudio, WriteFailuresCarryTheSystemsText) {
    fs::create_directories(path("a_folder"));
    write_text(path("plain/file"), "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {path("missing/out.wav"), "No such file or directory (os error 2)"},
        {path("a_folder"), "Is a directory (os error 21)"},
        {path("plain/file/out.wav"), "Not a directory (os error 20)"},
        {"/dev/full", "No space left on device (os error 28)"},
        {"", "No such file or directory (os error 2)"},
    };
    std::vector<json> calls;
    for (const auto& c : cases) calls.push_back(save("QUJD", c.first));
    auto run = run_harness(built_harness(), "", calls);
    ASSERT_EQ(run.answers.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(run.answers[i], err("Failed to write file: " + cases[i].second)) << cases[i].first;
    }
    EXPECT_FALSE(fs::exists(path("missing")));
}

}  // namespace
