#include "ort/ort.h"

#include <atomic>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "common/quoted.h"
#include "common/unicode.h"
#include "platform/platform.h"

namespace vonta::ort {

namespace {

using GetApiBaseFn = const OrtApiBase* (*)();

std::string describe(const std::string& path, const std::string& cause) {
    return bounded_text("ONNX Runtime library `" + path + "` cannot be used: " + cause);
}

Result<const OrtApi*> load_api() {
    const std::string path = library_path();
    auto library = platform::DynamicLibrary::open(path);
    if (!library) return fail(describe(path, library.error()));

    auto get_api_base = library->function<GetApiBaseFn>("OrtGetApiBase");
    if (get_api_base == nullptr) return fail(describe(path, "it does not export OrtGetApiBase"));
    const OrtApiBase* base = get_api_base();
    if (base == nullptr || base->GetVersionString == nullptr || base->GetApi == nullptr)
        return fail(describe(path, "OrtGetApiBase returned no API base"));

    // An older library asked for a level it lacks prints on standard error, so
    // the version text is judged before the table is requested.
    const char* version_text = base->GetVersionString();
    const std::string version = version_text != nullptr ? version_text : "";
    if (!version_supported(version))
        return fail(describe(path, "its version is " + version + ", and 1.22 or newer is needed"));

    const OrtApi* table = base->GetApi(kApiLevel);
    if (table == nullptr)
        return fail(describe(path, "version " + version + " does not offer API level " + std::to_string(kApiLevel)));

    // The table points into the library, so it stays loaded until the process exits.
    library->leak();
    return table;
}

std::atomic<const OrtApi*> loaded_api_table{nullptr};
std::mutex load_mutex;

void discard_log(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

}  // namespace

std::optional<std::string> find_library(const std::optional<std::string>& executable, std::string_view file,
                                        std::optional<std::string_view> fallback_folder) {
    if (executable) {
        const std::string folder = platform::parent_folder(*executable);
        if (!folder.empty()) {
            std::string beside = platform::join(folder, file);
            if (platform::path_exists(beside)) return beside;
        }
    }
    if (fallback_folder) {
        std::string candidate = platform::join(*fallback_folder, file);
        if (platform::path_exists(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string library_path() {
    const auto value = platform::get_env(kPathVariable);
    std::string path =
        (value && !value->empty() && unicode::is_valid_utf8(*value)) ? *value : platform::kOrtLibraryName;
    if (std::filesystem::path(path).is_absolute()) return path;
    // Not found beside the executable: the system's library search gets the name as it is.
    return find_library(platform::executable_path(), path, std::nullopt).value_or(path);
}

bool version_supported(std::string_view version) {
    const auto first_dot = version.find('.');
    if (first_dot == std::string_view::npos) return false;
    std::string_view minor = version.substr(first_dot + 1);
    minor = minor.substr(0, minor.find('.'));
    if (minor.empty()) return false;
    for (const char c : minor)
        if (c < '0' || c > '9') return false;
    unsigned long long number = 0;
    const auto [end, error] = std::from_chars(minor.data(), minor.data() + minor.size(), number);
    // All digits, so the only failure left is a number too large to hold.
    if (error == std::errc::result_out_of_range) return true;
    return error == std::errc{} && end == minor.data() + minor.size() && number >= kMinimumMinorVersion;
}

Result<const OrtApi*> api() {
    if (const OrtApi* table = loaded_api()) return table;
    std::lock_guard lock(load_mutex);
    if (const OrtApi* table = loaded_api()) return table;
    auto table = load_api();
    if (table) loaded_api_table.store(*table, std::memory_order_release);
    return table;
}

Result<OrtEnv*> env() {
    static std::mutex env_mutex;
    static OrtEnv* environment = nullptr;
    auto table = api();
    if (!table) return table.take_error();
    std::lock_guard lock(env_mutex);
    if (environment != nullptr) return environment;
    OrtEnv* made = nullptr;
    if (auto created =
            check((*table)->CreateEnvWithCustomLogger(discard_log, nullptr, ORT_LOGGING_LEVEL_ERROR, "vonta", &made));
        !created)
        return created.take_error();
    // Shared by every session and kept until the process exits.
    environment = made;
    return environment;
}

const OrtApi* loaded_api() { return loaded_api_table.load(std::memory_order_acquire); }

Result<void> check(OrtStatus* status) {
    if (status == nullptr) return {};
    // A status can only come from a loaded table.
    const OrtApi* table = loaded_api();
    const char* message = table->GetErrorMessage(status);
    // ONNX Runtime's messages may quote a whole model path or graph node.
    Error error{bounded_text(message != nullptr ? message : ""), static_cast<int>(table->GetErrorCode(status))};
    table->ReleaseStatus(status);
    return error;
}

}  // namespace vonta::ort
