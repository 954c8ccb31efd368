// init_tts through vonta-invoke with the stand-in model and the real ONNX
// Runtime: the model-folder search in its order, its error texts, and the
// engine kept once built. Layout of each case, under a scratch root:
//   ROOT/app/vonta-invoke   candidates 1 and 2 are ROOT/app/models
//   ROOT/work               the working folder: "models" is ROOT/work/models
//   ROOT/models             reached as "../models"
//   ROOT/res                a resource folder other than the program's, when a case asks
#include <gtest/gtest.h>

#include "harness.h"
#include "tts/engine.h"

namespace {

using nlohmann::json;
using namespace vonta::test;

// What put places in a folder: both files, the model alone, the archive alone, or a directory with
// the model's file name next to the archive.
enum class Holds { model_and_voices, model_only, voices_only, folder_named_like_model };

struct Place {
    std::string folder;  // relative to ROOT
    Holds holds;
};

class InitTts : public ::testing::Test {
protected:
    // Creates a fresh root holding only the working folder, ROOT/work. Everything else is placed
    // case by case.
    void SetUp() override {
        char pattern[] = "/tmp/vonta-init-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ + "/work");
    }
    void TearDown() override { fs::remove_all(root_); }

    // The first two kinds go through place_model, whose second argument chooses whether voices.npz
    // comes along. The last two copy the archive straight from VONTA_TEST_MODELS_DIR.
    void put(const Place& place) const {
        const std::string folder = root_ + "/" + place.folder;
        fs::create_directories(folder);
        switch (place.holds) {
            case Holds::model_and_voices: place_model(folder, true); break;
            case Holds::model_only: place_model(folder, false); break;
            case Holds::voices_only:
                fs::copy_file(fs::path(VONTA_TEST_MODELS_DIR) / "voices.npz", folder + "/voices.npz");
                break;
            case Holds::folder_named_like_model:
                fs::create_directories(folder + "/kitten_tts_nano_v0_8.onnx");
                fs::copy_file(fs::path(VONTA_TEST_MODELS_DIR) / "voices.npz", folder + "/voices.npz");
                break;
        }
    }
    // Installs the harness into ROOT/app by default. Another folder name changes the two
    // candidates derived from the program's place.
    std::string program(const std::string& app = "app") const { return install_harness(root_ + "/" + app); }
    std::string work() const { return root_ + "/work"; }

    std::string root_;
};

struct SearchCase {
    std::string name;
    std::vector<Place> places;
    bool other_resource_folder;  // candidate 1 becomes ROOT/res/models
    std::string expected;        // "initialized" or the error, with ROOT for the root
};

// The first candidate that holds the model file is taken even if its archive is missing, so a
// later complete folder never rescues it. An archive alone does not make a folder a match. When
// nothing is found, the error lists all four candidates; the first two are the same path unless a
// resource folder is given.
TEST_F(InitTts, SearchesTheFourCandidatesInOrder) {
    const std::vector<SearchCase> cases = {
        {"nothing anywhere",
         {},
         false,
         "Models directory not found. Tried: ROOT/app/models, ROOT/app/models, ../models, models"},
        {"nothing, resource folder apart",
         {},
         true,
         "Models directory not found. Tried: ROOT/res/models, ROOT/app/models, ../models, models"},
        {"beside the program", {{"app/models", Holds::model_and_voices}}, false, "initialized"},
        {"in the resource folder", {{"res/models", Holds::model_and_voices}}, true, "initialized"},
        {"in ../models", {{"models", Holds::model_and_voices}}, false, "initialized"},
        {"in models", {{"work/models", Holds::model_and_voices}}, false, "initialized"},
        {"1 before 2",
         {{"res/models", Holds::model_only}, {"app/models", Holds::model_and_voices}},
         true,
         "voices.npz not found at: ROOT/res/models/voices.npz"},
        {"2 before 3",
         {{"app/models", Holds::model_only}, {"models", Holds::model_and_voices}},
         false,
         "voices.npz not found at: ROOT/app/models/voices.npz"},
        {"3 before 4",
         {{"models", Holds::model_only}, {"work/models", Holds::model_and_voices}},
         false,
         "voices.npz not found at: ../models/voices.npz"},
        {"archive only in models",
         {{"models", Holds::model_only}, {"work/models", Holds::voices_only}},
         false,
         "voices.npz not found at: ../models/voices.npz"},
        {"archive alone is no model folder",
         {{"app/models", Holds::voices_only}},
         false,
         "Models directory not found. Tried: ROOT/app/models, ROOT/app/models, ../models, models"},
    };
    for (const auto& c : cases) {
        // TearDown then SetUp give every case a fresh root, since files put by one case would
        // otherwise be found by the next.
        TearDown();  // a fresh root for every case
        SetUp();
        for (const auto& place : c.places) put(place);
        json init = call("init_tts");
        // resource_dir tells the harness which resource folder to report, which makes
        // ROOT/res/models the first candidate.
        if (c.other_resource_folder) init["resource_dir"] = root_ + "/res";
        auto run = run_harness(program(), work(), {init});
        std::string expected = c.expected;
        for (auto at = expected.find("ROOT"); at != std::string::npos; at = expected.find("ROOT"))
            expected.replace(at, 4, root_);
        ASSERT_EQ(run.answers.size(), 1u) << c.name;
        // "initialized" is expected as an ok answer, and any other text as an err.
        EXPECT_EQ(run.answers[0], expected == "initialized" ? ok(expected) : err(expected)) << c.name;
    }
}

// A directory with the model's name counts as found, so the search stops there. The error is
// whatever TtsEngine::create gives for those paths, which the test gets by calling it directly.
TEST_F(InitTts, AFolderNamedLikeTheModelIsFoundAndTheEngineSaysWhyItFails) {
    put({"app/models", Holds::folder_named_like_model});
    const std::string folder = root_ + "/app/models";
    auto direct = vonta::tts::TtsEngine::create(folder + "/kitten_tts_nano_v0_8.onnx", folder + "/voices.npz");
    ASSERT_FALSE(direct.ok());
    auto run = run_harness(program(), work(), {call("init_tts")});
    EXPECT_EQ(json(run.answers), json({err(direct.error())}));
}

// resource_dir_error makes the harness report a failing resource folder. init then fails with that
// text, even though complete model files sit in ROOT/app/models.
TEST_F(InitTts, TheShellsResourceFolderErrorIsReported) {
    put({"app/models", Holds::model_and_voices});
    json init = call("init_tts");
    init["resource_dir_error"] = "no resource folder here";
    auto run = run_harness(program(), work(), {init});
    EXPECT_EQ(json(run.answers), json({err("Resource dir error: no resource folder here")}));
}

// The program folder's name holds the byte 0xFF, which is not valid UTF-8. It shows as U+FFFD in
// both candidates derived from the program's place.
TEST_F(InitTts, PathsThatAreNotUtf8AreShownWithReplacementCharacters) {
    auto run = run_harness(program("ap\xff"
                                   "p"),
                           work(), {call("init_tts")});
    const std::string shown = root_ + "/ap\ufffdp/models";
    EXPECT_EQ(json(run.answers),
              json({err("Models directory not found. Tried: " + shown + ", " + shown + ", ../models, models")}));
}

// Within one process, a failed init leaves nothing behind, so files put later are found on the
// next call. Once an init succeeds, later calls answer already_initialized without searching, even
// with a resource-folder error set or the model file deleted.
TEST_F(InitTts, AFailureIsForgottenAndASuccessIsKeptForTheProcess) {
    HarnessSession session(program(), work());
    EXPECT_EQ(session.send(call("init_tts")), err("Models directory not found. Tried: " + root_ + "/app/models, " +
                                                  root_ + "/app/models, ../models, models"));

    put({"app/models", Holds::model_only});
    EXPECT_EQ(session.send(call("init_tts")), err("voices.npz not found at: " + root_ + "/app/models/voices.npz"));

    put({"app/models", Holds::model_and_voices});
    EXPECT_EQ(session.send(call("init_tts")), ok("initialized"));

    // Neither the shell nor the file system is asked again: the model file
    // may go (the engine keeps its session; the archive is read per request).
    fs::remove(root_ + "/app/models/kitten_tts_nano_v0_8.onnx");
    json init = call("init_tts");
    init["resource_dir_error"] = "must not be asked";
    EXPECT_EQ(session.send(init), ok("already_initialized"));
    EXPECT_EQ(session.send(call("init_tts")), ok("already_initialized"));

    // The engine built first is still the one in use.
    const json speech = session.send(call("generate_speech", {{"text", "Hi."}, {"voice", "Leo"}, {"speed", 1}}));
    // Generation still works after the model file is gone, which shows that the engine from the
    // successful init is still in use.
    ASSERT_TRUE(speech.contains("ok")) << speech;
    EXPECT_EQ(session.finish(), 0);
}

}  // namespace
