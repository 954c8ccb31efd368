#include "inspect.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "common/unicode.h"
#include "describe.h"
#include "format.h"
#include "ort/ort.h"
#include "ort/session.h"
#include "platform/platform.h"

#ifndef VONTA_BUILD_PROJECT_DIR
#error "VONTA_BUILD_PROJECT_DIR must name the folder that holds ONNX Runtime's library"
#endif

namespace vonta::inspect {

namespace {

constexpr int kModelFailureStatus = 1;
constexpr int kLibraryFailureStatus = 2;
constexpr int kOutputFailureStatus = 3;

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
    // Only the build's folder: the tool does not look beside its own executable here.
    if (const auto found = ort::find_library(std::nullopt, platform::kOrtLibraryName, VONTA_BUILD_PROJECT_DIR))
        (void)platform::set_env(ort::kPathVariable, *found);
}

Result<std::string> inspect_main() {
    locate_library();

    if (auto table = ort::api(); !table) return fail(table.error(), kLibraryUnusable);
    auto options = ort::session_options();
    if (!options) return options.take_error();
    auto session = ort::open_session(kModelPath, options->get());
    if (!session) return session.take_error();

    auto inputs = describe_items(session->get(), ort::Side::kInputs);
    if (!inputs) return inputs.take_error();
    auto outputs = describe_items(session->get(), ort::Side::kOutputs);
    if (!outputs) return outputs.take_error();
    return report(*inputs, *outputs);
}

int run() {
#ifdef SIGPIPE
    // A closed pipe must show as a failed write with a message, not as a
    // silent death by signal.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    auto outcome = inspect_main();
    if (!outcome && outcome.error_code() == kLibraryUnusable) {
        (void)write_all(stderr, outcome.error() + "\n");
        return kLibraryFailureStatus;
    }
    if (!outcome) {
        (void)write_all(stderr, error_line(outcome.error_code(), outcome.error()));
        return kModelFailureStatus;
    }
    if (!write_all(stdout, *outcome)) {
        const int code = errno;
        (void)write_all(stderr, "inspect: cannot write to standard output: " +
                                    (code != 0 ? platform::error_text(code) : std::string("write failed")) + "\n");
        return kOutputFailureStatus;
    }
    return 0;
}

}  // namespace vonta::inspect
