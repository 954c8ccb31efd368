// TtsEngine construction against the real ONNX Runtime library and the
// stand-in models.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "support/result_assert.h"
#include "support/stand_in.h"
#include "tts/engine.h"
#include "tts/symbols.h"

namespace vonta::tts {
namespace {

namespace stand_in = test::stand_in;

// Reads every input or output name of a session in order: the count first, then each name, which
// is copied into a std::string and freed through the default allocator at once, so the vector owns
// all its text.
std::vector<std::string> names(const OrtApi* api, OrtSession* session, bool inputs) {
    OrtAllocator* allocator = nullptr;
    EXPECT_EQ(api->GetAllocatorWithDefaultOptions(&allocator), nullptr);
    size_t count = 0;
    EXPECT_EQ((inputs ? api->SessionGetInputCount : api->SessionGetOutputCount)(session, &count), nullptr);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        EXPECT_EQ((inputs ? api->SessionGetInputName : api->SessionGetOutputName)(session, i, allocator, &name),
                  nullptr);
        out.emplace_back(name);
        EXPECT_EQ(api->AllocatorFree(allocator, name), nullptr);
    }
    return out;
}

TEST(TtsEngine, BuildsFromTheStandInModel) {
    // The voices path is only kept: it need not exist.
    const std::string voices = "/nowhere/voices.npz";
    auto engine = TtsEngine::create(stand_in::model_path(), voices);
    ASSERT_OK(engine);
    // Besides the session, create keeps the voices path exactly as passed and a symbol map equal
    // to a freshly built one.
    ASSERT_NE(engine->session, nullptr);
    EXPECT_EQ(engine->voices_path, voices);
    EXPECT_EQ(engine->symbol_map, build_symbol_map());

    const OrtApi* api = *ort::api();
    // The names come from the model file through the raw C API, in declaration order: three inputs
    // and the single waveform output.
    EXPECT_EQ(names(api, engine->session.get(), true), (std::vector<std::string>{"input_ids", "style", "speed"}));
    EXPECT_EQ(names(api, engine->session.get(), false), (std::vector<std::string>{"waveform"}));

    // A second engine reuses the loaded library and environment.
    auto second = TtsEngine::create(stand_in::model_path("waveform_1d.onnx"), stand_in::voices_path());
    ASSERT_OK(second);
    EXPECT_EQ(second->voices_path, stand_in::voices_path());
}

#ifdef __linux__
std::size_t thread_count() {
    std::size_t n = 0;
    // Each entry of /proc/self/task is one thread of this process, so counting entries counts
    // threads; Linux only, hence the #ifdef.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST(TtsEngine, SessionHasAPoolOfFourIntraOpThreads) {
    // Session options cannot be read back; the pool shows as threads: the
    // calling thread is the fourth of the four.
    ASSERT_OK(ort::env());
    // The environment is made before the first count, so any threads it starts are already
    // included and the difference belongs to the session alone.
    const std::size_t before = thread_count();
    auto engine = TtsEngine::create(stand_in::model_path(), stand_in::voices_path());
    ASSERT_OK(engine);
    // Four intra-op threads, with the caller as one of them, give exactly 3 new threads; a thread
    // started or ended elsewhere in between would break the count.
    EXPECT_EQ(thread_count() - before, 3u);
}
#endif

struct RunOutput {
    std::vector<std::int64_t> shape;
    std::vector<float> samples;
};

// One run of an engine's session on the three inputs, as inference makes them.
RunOutput run_once(const TtsEngine& engine, std::vector<std::int64_t> ids, std::vector<float> style, float speed) {
    const OrtApi* api = *ort::api();
    RunOutput result;
    OrtMemoryInfo* memory = nullptr;
    // CreateTensorWithDataAsOrtValue wraps the given buffers without copying, so ids, style and
    // speed are taken by value: they outlive every tensor that points at them.
    EXPECT_EQ(api->CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &memory), nullptr);
    // Ids and style are rank 2 with a batch of 1, e.g. five ids give shape {1, 5}; speed is a
    // one-element rank-1 tensor.
    const std::int64_t ids_shape[] = {1, static_cast<std::int64_t>(ids.size())};
    const std::int64_t style_shape[] = {1, static_cast<std::int64_t>(style.size())};
    const std::int64_t speed_shape[] = {1};
    OrtValue* inputs[3] = {};
    EXPECT_EQ(api->CreateTensorWithDataAsOrtValue(memory, ids.data(), ids.size() * sizeof(std::int64_t), ids_shape, 2,
                                                  ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64, &inputs[0]),
              nullptr);
    EXPECT_EQ(api->CreateTensorWithDataAsOrtValue(memory, style.data(), style.size() * sizeof(float), style_shape, 2,
                                                  ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[1]),
              nullptr);
    EXPECT_EQ(api->CreateTensorWithDataAsOrtValue(memory, &speed, sizeof speed, speed_shape, 1,
                                                  ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &inputs[2]),
              nullptr);
    const char* input_names[] = {"input_ids", "style", "speed"};
    const char* output_names[] = {"waveform"};
    OrtValue* output = nullptr;
    // Inputs and the output are bound by name; if Run fails, output stays null and the block below
    // is skipped, returning an empty shape and no samples.
    EXPECT_EQ(api->Run(engine.session.get(), nullptr, input_names, inputs, 3, output_names, 1, &output), nullptr);
    if (output != nullptr) {
        OrtTensorTypeAndShapeInfo* info = nullptr;
        EXPECT_EQ(api->GetTensorTypeAndShape(output, &info), nullptr);
        size_t dims = 0, count = 0;
        EXPECT_EQ(api->GetDimensionsCount(info, &dims), nullptr);
        result.shape.resize(dims);
        EXPECT_EQ(api->GetDimensions(info, result.shape.data(), dims), nullptr);
        // The element count multiplies out the dimensions, so {1, m} and the flat {m} both yield m
        // floats.
        EXPECT_EQ(api->GetTensorShapeElementCount(info, &count), nullptr);
        float* data = nullptr;
        EXPECT_EQ(api->GetTensorMutableData(output, reinterpret_cast<void**>(&data)), nullptr);
        // Copied out before ReleaseValue, since the data pointer belongs to the output tensor.
        result.samples.assign(data, data + count);
        api->ReleaseTensorTypeAndShapeInfo(info);
        api->ReleaseValue(output);
    }
    for (OrtValue* v : inputs) api->ReleaseValue(v);
    api->ReleaseMemoryInfo(memory);
    return result;
}

// The stand-ins compute exactly what tests/support/stand_in.h predicts, under
// the engine's session options, so other tests can rely on those formulas.
TEST(TtsEngine, SessionComputesTheStandInExactly) {
    // flat marks a model whose waveform is rank 1, {m}, instead of {1, m}; voice and row pick the
    // style vector through stand_in::voice_row.
    const struct {
        const char* model;
        std::vector<std::int64_t> ids;
        std::size_t voice;
        std::int64_t row;
        float speed;
        bool flat;
    } cases[] = {
        {"kitten_tts_nano_v0_8.onnx", {0, 50, 83, 10, 0}, 2, 5, 0.9f, false},
        {"kitten_tts_nano_v0_8.onnx", {0, 50, 83, 10, 0}, 2, 5, 0.8f, false},
        {"kitten_tts_nano_v0_8.onnx", {0, 10, 0}, 7, 399, 0.5f * 0.8f, false},
        {"kitten_tts_nano_v0_8.onnx", {0, 177, 177, 177, 10, 0}, 0, 0, 2.0f * 0.9f, false},
        {"waveform_1d.onnx", {0, 43, 102, 10, 0}, 5, 17, 0.9f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " at speed " + std::to_string(c.speed));
        auto engine = TtsEngine::create(stand_in::model_path(c.model), stand_in::voices_path());
        ASSERT_OK(engine);
        const std::vector<float> style = stand_in::voice_row(c.voice, c.row);
        const RunOutput out = run_once(*engine, c.ids, style, c.speed);
        // The expected length comes from the same stand_in formula as the samples, so the shape
        // check ties the model's output size to it.
        const std::int64_t m = stand_in::expected_sample_count(static_cast<std::int64_t>(c.ids.size()), c.speed);
        const std::vector<std::int64_t> shape = c.flat ? std::vector<std::int64_t>{m} : std::vector<std::int64_t>{1, m};
        EXPECT_EQ(out.shape, shape);
        EXPECT_EQ(out.samples, stand_in::expected_waveform(c.ids, style, c.speed));
    }
    // The formula pinned with numbers: 10 ids give 6500 samples at speed 0.8 and 6330 at 0.9.
    EXPECT_EQ(stand_in::expected_sample_count(10, 0.8f), 6500);
    EXPECT_EQ(stand_in::expected_sample_count(10, 0.9f), 6330);
}

// No ONNX Runtime text appears in these messages, so the existence check comes before any load;
// the empty path gives empty backticks.
TEST(TtsEngine, MissingModelIsNamedWithoutAskingOnnxRuntime) {
    for (const std::string& path : {std::string("/nonexistent/kitten_tts_nano_v0_8.onnx"),
                                    std::string("relative/missing.onnx"), std::string("")}) {
        auto engine = TtsEngine::create(path, stand_in::voices_path());
        ASSERT_FALSE(engine.ok());
        EXPECT_EQ(engine.error(), "ORT load model: File at `" + path + "` does not exist");
    }
}

TEST(TtsEngine, FileThatIsNotAModelFailsWithOnnxRuntimesMessage) {
    const std::filesystem::path folder = std::filesystem::path(VONTA_BINARY_DIR) / "tts_engine_scratch";
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "not-a-model.onnx").string();
    std::ofstream(path) << "this is plain text, not a model\n";
    auto engine = TtsEngine::create(path, stand_in::voices_path());
    ASSERT_FALSE(engine.ok());
    // The file exists, so after the prefix comes ONNX Runtime's own message, which has no space
    // after 'failed:'.
    EXPECT_EQ(engine.error(), "ORT load model: Load model from " + path + " failed:Protobuf parsing failed.");

    // A folder exists but is no model either.
    auto from_folder = TtsEngine::create(folder.string(), stand_in::voices_path());
    ASSERT_FALSE(from_folder.ok());
    // rfind at 0 tests for the prefix; the rest of the folder's message is left open, and only the
    // existence message must be absent.
    EXPECT_EQ(from_folder.error().rfind("ORT load model: ", 0), 0u) << from_folder.error();
    EXPECT_EQ(from_folder.error().find("does not exist"), std::string::npos) << from_folder.error();
}

TEST(TtsEngine, UnusableLibraryFailsTheFirstStepAndTheProcessGoesOn) {
    // The library loads once per process, so this runs in a child with gtest's
    // re-executing death-test style.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child first points ORT_DYLIB_PATH at a missing library and then back at the real one,
    // printing each outcome in brackets; the pattern needs a builder failure followed by 'built',
    // so a failed load is not kept for the process, and exit code 7 shows the child ran to its
    // end.
    EXPECT_EXIT(
        {
            (void)platform::set_env("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so");
            auto engine = TtsEngine::create(stand_in::model_path(), stand_in::voices_path());
            std::fprintf(stderr, "[%s]", engine.ok() ? "built" : engine.error().c_str());
            (void)platform::set_env("ORT_DYLIB_PATH", VONTA_ORT_LIBRARY);
            auto retried = TtsEngine::create(stand_in::model_path(), stand_in::voices_path());
            std::fprintf(stderr, "[%s]", retried.ok() ? "built" : retried.error().c_str());
            std::exit(7);
        },
        testing::ExitedWithCode(7),
        "\\[ORT builder: ONNX Runtime library `/nonexistent/libonnxruntime.so` cannot be used: .+\\]\\[built\\]");
}

}  // namespace
}  // namespace vonta::tts
