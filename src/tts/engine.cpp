#include "tts/engine.h"

#include "ort/session.h"
#include "tts/symbols.h"

namespace vonta::tts {

namespace {

// Reads every input's and output's name and type, as a model load does, so
// that a model whose descriptions cannot be read fails here and not at a run.
Result<void> read_descriptions(const OrtSession* session) {
    for (const ort::Side side : {ort::Side::kInputs, ort::Side::kOutputs})
        if (auto read = ort::table(session, side); !read) return read.take_error();
    return {};
}

Result<ort::SessionPtr> load_session(const OrtSessionOptions* options, const std::string& model_path) {
    auto session = ort::open_session(model_path, options);
    if (!session) return session.take_error();
    if (auto read = read_descriptions(session->get()); !read) return read.take_error();
    return session;
}

}  // namespace

Result<TtsEngine> TtsEngine::create(const std::string& model_path, const std::string& voices_path) {
    // The first use of ONNX Runtime in the process loads its library.
    auto options = ort::session_options();
    if (!options) return fail("ORT builder: " + options.error());
    const OrtApi* api = ort::loaded_api();

    if (auto set = ort::check(api->SetSessionGraphOptimizationLevel(options->get(), ORT_ENABLE_BASIC)); !set)
        return fail("ORT opt: " + set.error());
    if (auto set = ort::check(api->SetIntraOpNumThreads(options->get(), 4)); !set)
        return fail("ORT threads: " + set.error());
    // Idle pool threads sleep rather than spin: between two runs the engine
    // waits for eSpeak NG, and four spinning threads would take the CPU from
    // it and from the window, which keeps drawing during a generation.
    if (auto set = ort::check(api->AddSessionConfigEntry(options->get(), "session.intra_op.allow_spinning", "0")); !set)
        return fail("ORT threads: " + set.error());

    auto session = load_session(options->get(), model_path);
    options->reset();
    if (!session) return fail("ORT load model: " + session.error());

    TtsEngine engine;
    engine.session = std::move(*session);
    engine.symbol_map = build_symbol_map();
    engine.voices_path = voices_path;
    return engine;
}

}  // namespace vonta::tts
