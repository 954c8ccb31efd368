#include "tts/engine.h"

#include <memory>

#include "platform/platform.h"
#include "tts/symbols.h"

namespace vonta::tts {

void SessionDeleter::operator()(OrtSession* session) const {
    // A session exists only once the API table has been loaded.
    if (session == nullptr) return;
    if (auto table = ort::api()) (*table)->ReleaseSession(session);
}

namespace {

struct SessionOptionsDeleter {
    const OrtApi* api;
    void operator()(OrtSessionOptions* options) const { api->ReleaseSessionOptions(options); }
};
using SessionOptionsPtr = std::unique_ptr<OrtSessionOptions, SessionOptionsDeleter>;

struct TypeInfoDeleter {
    const OrtApi* api;
    void operator()(OrtTypeInfo* info) const { api->ReleaseTypeInfo(info); }
};

// Reads every input's and output's name and type, as a model load does, so
// that a model whose descriptions cannot be read fails here and not at a run.
Result<void> read_descriptions(const OrtApi* api, OrtSession* session) {
    OrtAllocator* allocator = nullptr;
    if (OrtStatus* status = api->GetAllocatorWithDefaultOptions(&allocator)) return fail(ort::take_message(status));

    using CountFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t*);
    using NameFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtAllocator*, char**);
    using TypeFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtTypeInfo**);
    struct Side {
        CountFn count;
        NameFn name;
        TypeFn type;
    };
    const Side sides[] = {
        {api->SessionGetInputCount, api->SessionGetInputName, api->SessionGetInputTypeInfo},
        {api->SessionGetOutputCount, api->SessionGetOutputName, api->SessionGetOutputTypeInfo},
    };
    for (const Side& side : sides) {
        size_t count = 0;
        if (OrtStatus* status = side.count(session, &count)) return fail(ort::take_message(status));
        for (size_t i = 0; i < count; ++i) {
            char* name = nullptr;
            if (OrtStatus* status = side.name(session, i, allocator, &name)) return fail(ort::take_message(status));
            (void)allocator->Free(allocator, name);
            OrtTypeInfo* raw = nullptr;
            if (OrtStatus* status = side.type(session, i, &raw)) return fail(ort::take_message(status));
            std::unique_ptr<OrtTypeInfo, TypeInfoDeleter> info(raw, TypeInfoDeleter{api});
        }
    }
    return {};
}

Result<SessionPtr> load_session(const OrtApi* api, const OrtSessionOptions* options, const std::string& model_path) {
    // Tested first so that a missing file is named plainly and ONNX Runtime is
    // not asked to load anything.
    if (!platform::path_exists(model_path)) return fail("File at `" + model_path + "` does not exist");
    auto environment = ort::env();
    if (!environment) return environment.take_error();
    OrtSession* raw = nullptr;
    // ONNX Runtime takes the platform's wide form of the path (UTF-16 on Windows).
    const std::filesystem::path native = platform::to_fs_path(model_path);
    if (OrtStatus* status = api->CreateSession(*environment, native.c_str(), options, &raw))
        return fail(ort::take_message(status));
    SessionPtr session(raw);
    if (auto read = read_descriptions(api, session.get()); !read) return read.take_error();
    return session;
}

}  // namespace

Result<TtsEngine> TtsEngine::create(const std::string& model_path, const std::string& voices_path) {
    // The first use of ONNX Runtime in the process loads its library.
    auto table = ort::api();
    if (!table) return fail("ORT builder: " + table.error());
    const OrtApi* api = *table;

    OrtSessionOptions* raw_options = nullptr;
    if (OrtStatus* status = api->CreateSessionOptions(&raw_options))
        return fail("ORT builder: " + ort::take_message(status));
    SessionOptionsPtr options(raw_options, SessionOptionsDeleter{api});

    if (OrtStatus* status = api->SetSessionGraphOptimizationLevel(options.get(), ORT_ENABLE_BASIC))
        return fail("ORT opt: " + ort::take_message(status));
    if (OrtStatus* status = api->SetIntraOpNumThreads(options.get(), 4))
        return fail("ORT threads: " + ort::take_message(status));

    auto session = load_session(api, options.get(), model_path);
    options.reset();
    if (!session) return fail("ORT load model: " + session.error());

    TtsEngine engine;
    engine.session = std::move(*session);
    engine.symbol_map = build_symbol_map();
    engine.voices_path = voices_path;
    return engine;
}

}  // namespace vonta::tts
