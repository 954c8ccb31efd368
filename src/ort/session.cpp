/*
 * Opens model files in the process's one environment and reads their input and output tables.
 * calls_of picks the three OrtApi entries for one side, so names and table run the same loop for
 * inputs and outputs. names and table read the table through loaded_api() without loading it, so
 * their session must come from open_session, which loads it. Each name that ONNX Runtime allocates
 * is copied and then freed, and each type info goes into a TypeInfoPtr that releases it.
 */
#include "ort/session.h"

#include <filesystem>

#include "platform/platform.h"

namespace vonta::ort {

namespace {

using CountFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t*);
using NameFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtAllocator*, char**);
using TypeFn = OrtStatus*(ORT_API_CALL*)(const OrtSession*, size_t, OrtTypeInfo**);

// The three calls that read one side's table.
struct SideCalls {
    CountFn count;
    NameFn name;
    TypeFn type;
};

// Any side other than kInputs gets the output entries.
SideCalls calls_of(const OrtApi* api, Side side) {
    if (side == Side::kInputs)
        return {api->SessionGetInputCount, api->SessionGetInputName, api->SessionGetInputTypeInfo};
    return {api->SessionGetOutputCount, api->SessionGetOutputName, api->SessionGetOutputTypeInfo};
}

}  // namespace

Result<SessionOptionsPtr> session_options() {
    auto loaded = api();
    if (!loaded) return loaded.take_error();
    OrtSessionOptions* raw = nullptr;
    if (auto made = check((*loaded)->CreateSessionOptions(&raw)); !made) return made.take_error();
    return SessionOptionsPtr(raw);
}

Result<SessionPtr> open_session(const std::string& path, const OrtSessionOptions* options) {
    // Tested first so that a missing file is named plainly and ONNX Runtime is
    // not asked to load anything.
    if (!platform::path_exists(path)) return fail("File at `" + path + "` does not exist", ORT_NO_SUCHFILE);
    auto environment = env();
    // The environment's text is kept, with ORT_FAIL as its code.
    if (!environment) return fail(environment.error(), ORT_FAIL);
    OrtSession* raw = nullptr;
    // ONNX Runtime takes the platform's wide form of the path (UTF-16 on Windows).
    const std::filesystem::path native = platform::to_fs_path(path);
    // env() succeeded, which it does only after api() has stored the table, so loaded_api() is not
    // null here.
    if (auto created = check(loaded_api()->CreateSession(*environment, native.c_str(), options, &raw)); !created)
        return created.take_error();
    return SessionPtr(raw);
}

Result<std::vector<std::string>> names(const OrtSession* session, Side side) {
    const OrtApi* api = loaded_api();
    const SideCalls calls = calls_of(api, side);
    OrtAllocator* allocator = nullptr;
    if (auto got = check(api->GetAllocatorWithDefaultOptions(&allocator)); !got) return got.take_error();
    std::size_t count = 0;
    if (auto counted = check(calls.count(session, &count)); !counted) return counted.take_error();
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        char* name = nullptr;
        if (auto named = check(calls.name(session, i, allocator, &name)); !named) return named.take_error();
        out.emplace_back(name != nullptr ? name : "");
        // A free that fails ends the call, and the names gathered so far are dropped.
        if (auto freed = check(api->AllocatorFree(allocator, name)); !freed) return freed.take_error();
    }
    return out;
}

Result<std::vector<TableEntry>> table(const OrtSession* session, Side side) {
    auto all_names = names(session, side);
    if (!all_names) return all_names.take_error();
    // Type i belongs to name i, since both are read by the same index in ONNX Runtime's order.
    const SideCalls calls = calls_of(loaded_api(), side);
    std::vector<TableEntry> out;
    out.reserve(all_names->size());
    for (std::size_t i = 0; i < all_names->size(); ++i) {
        OrtTypeInfo* type = nullptr;
        // On this failure the entries already in out release their type infos as out is destroyed.
        if (auto typed = check(calls.type(session, i, &type)); !typed) return typed.take_error();
        out.push_back({std::move((*all_names)[i]), TypeInfoPtr(type)});
    }
    return out;
}

}  // namespace vonta::ort
