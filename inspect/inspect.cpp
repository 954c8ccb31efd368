#include "inspect.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "common/unicode.h"
#include "ort/ort.h"
#include "platform/platform.h"

#ifndef VONTA_BUILD_PROJECT_DIR
#error "VONTA_BUILD_PROJECT_DIR must name the folder that holds ONNX Runtime's library"
#endif

namespace vonta::inspect {

namespace {

constexpr int kModelFailureStatus = 1;
constexpr int kLibraryFailureStatus = 2;
constexpr int kOutputFailureStatus = 3;

struct SessionOptionsDeleter {
    const OrtApi* api;
    void operator()(OrtSessionOptions* options) const { api->ReleaseSessionOptions(options); }
};

struct SessionDeleter {
    const OrtApi* api;
    void operator()(OrtSession* session) const { api->ReleaseSession(session); }
};

// Writes all of `text`; false with errno set when the stream refuses it.
bool write_all(std::FILE* stream, const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) return false;
    return std::fflush(stream) == 0;
}

}  // namespace

void locate_library() {
    const auto value = platform::get_env(ort::kPathVariable);
    if (value && unicode::is_valid_utf8(*value)) return;
    const std::string candidate = platform::join(VONTA_BUILD_PROJECT_DIR, platform::kOrtLibraryName);
    if (platform::path_exists(candidate)) (void)platform::set_env(ort::kPathVariable, candidate);
}

InspectOutcome inspect_main() {
    locate_library();

    auto table = ort::api();
    if (!table) return LibraryFailure{table.error()};
    const OrtApi* api = *table;

    OrtSessionOptions* raw_options = nullptr;
    if (auto failure = failure_of(api->CreateSessionOptions(&raw_options))) return std::move(*failure);
    std::unique_ptr<OrtSessionOptions, SessionOptionsDeleter> options(raw_options, SessionOptionsDeleter{api});

    if (!platform::path_exists(kModelPath))
        return OrtFailure{ORT_NO_SUCHFILE, std::string("File at `") + kModelPath + "` does not exist"};

    auto environment = ort::env();
    if (!environment) return OrtFailure{ORT_FAIL, environment.error()};

    OrtSession* raw_session = nullptr;
    // ONNX Runtime takes the platform's wide form of the path (UTF-16 on Windows).
    const auto native_path = platform::to_fs_path(kModelPath);
    if (auto failure = failure_of(api->CreateSession(*environment, native_path.c_str(), options.get(), &raw_session)))
        return std::move(*failure);
    std::unique_ptr<OrtSession, SessionDeleter> session(raw_session, SessionDeleter{api});

    auto inputs = describe_inputs(api, session.get());
    if (auto* failure = std::get_if<OrtFailure>(&inputs)) return std::move(*failure);
    auto outputs = describe_outputs(api, session.get());
    if (auto* failure = std::get_if<OrtFailure>(&outputs)) return std::move(*failure);
    return report(std::get<std::vector<Item>>(inputs), std::get<std::vector<Item>>(outputs));
}

int run() {
#ifdef SIGPIPE
    // A closed pipe must show as a failed write with a message, not as a
    // silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    auto outcome = inspect_main();
    if (auto* failure = std::get_if<LibraryFailure>(&outcome)) {
        (void)write_all(stderr, failure->text + "\n");
        return kLibraryFailureStatus;
    }
    if (auto* failure = std::get_if<OrtFailure>(&outcome)) {
        (void)write_all(stderr, error_line(failure->code, failure->message));
        return kModelFailureStatus;
    }
    if (!write_all(stdout, std::get<std::string>(outcome))) {
        const int code = errno;
        (void)write_all(stderr, "inspect: cannot write to standard output: " +
                                    (code != 0 ? platform::error_text(code) : std::string("write failed")) + "\n");
        return kOutputFailureStatus;
    }
    return 0;
}

}  // namespace vonta::inspect
