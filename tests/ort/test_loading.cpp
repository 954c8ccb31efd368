// How ONNX Runtime's library is found and judged, each case in a fresh probe
// process, since a process loads the library only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/result_assert.h"
#include "support/run_with_env.h"

namespace vonta::test {
namespace {

namespace fs = std::filesystem;

// The probe reads this variable to choose the library file. The cases below expect unset, empty
// and non-UTF-8 values to fall back to "libonnxruntime.so".
constexpr const char* kVar = "ORT_DYLIB_PATH";

// What a case sets up before its probe runs: the program to start (by default the ORT_PROBE
// build), the child's environment and working folder, and the path the probe must print as its
// first line.
struct Arranged {
    std::string program = ORT_PROBE;
    ChildSetup setup;
    std::string expected_path;
};

// One row of the table. The arrange function builds its setup inside a scratch folder made fresh
// for that case.
struct LoadCase {
    const char* label;
    std::function<Arranged(const ScratchFolder&)> arrange;
    // Empty: the load succeeds. Otherwise the exact error line, with
    // "{path}" standing for the expected path.
    std::string expected_error;
    // A text the library's GetApi prints when it is asked for its table;
    // empty when nothing may appear on standard error.
    std::string expected_stderr;
};

// Creates the folder first and overwrites any earlier copy. The returned path can then serve as
// the program to run or as the expected path.
std::string copy_into(const std::string& from, const std::string& folder, const std::string& name) {
    fs::create_directories(folder);
    const std::string to = platform::join(folder, name);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    return to;
}

// Sets only kVar in the child; the unset-variable case passes std::nullopt as the value.
Arranged with_value(std::optional<std::string> value, std::string expected_path) {
    Arranged a;
    a.setup.env = {{kVar, std::move(value)}};
    a.expected_path = std::move(expected_path);
    return a;
}

// Fills only the first "{path}". The caller applies it twice because the loader messages name the
// path twice, so "`{path}` ... {path}: cannot open" gets both filled; a third occurrence would
// stay as written.
std::string replaced(std::string text, const std::string& path) {
    const auto at = text.find("{path}");
    if (at != std::string::npos) text.replace(at, 6, path);
    return text;
}

const LoadCase kCases[] = {
    {"an absolute path to the real library loads it",
     [](const ScratchFolder&) { return with_value(VONTA_ORT_LIBRARY, VONTA_ORT_LIBRARY); }, "", ""},
    {"a library that reports 1.21.1 is refused before its table is asked for",
     [](const ScratchFolder&) { return with_value(FAKE_ORT_1_21_1, FAKE_ORT_1_21_1); },
     "ONNX Runtime library `{path}` cannot be used: its version is 1.21.1, and 1.22 or newer is needed", ""},
    {"a library that reports 1.23.2 is accepted",
     [](const ScratchFolder&) { return with_value(FAKE_ORT_1_23_2, FAKE_ORT_1_23_2); }, "", ""},
    {"a 1.22.0 library without the table of level 22 is refused",
     [](const ScratchFolder&) { return with_value(FAKE_ORT_1_22_0_NO_TABLE, FAKE_ORT_1_22_0_NO_TABLE); },
     "ONNX Runtime library `{path}` cannot be used: version 1.22.0 does not offer API level 22",
     "fake GetApi asked for level 22\n"},
    {"a library without OrtGetApiBase is refused",
     [](const ScratchFolder&) { return with_value(FAKE_ORT_NO_ENTRY, FAKE_ORT_NO_ENTRY); },
     "ONNX Runtime library `{path}` cannot be used: it does not export OrtGetApiBase", ""},
    {"a missing file is refused with the path and the loader's reason",
     [](const ScratchFolder& s) {
         // Nothing is created at this path, so the error ends with the loader's own message about
         // it.
         return with_value(s.file("none/libonnxruntime.so"), s.file("none/libonnxruntime.so"));
     },
     "ONNX Runtime library `{path}` cannot be used: {path}: cannot open shared object file: No such file or directory",
     ""},
    {"an empty value falls back to the platform's name",
     [](const ScratchFolder&) { return with_value("", "libonnxruntime.so"); },
     "ONNX Runtime library `{path}` cannot be used: {path}: cannot open shared object file: No such file or directory",
     ""},
    {"an unset variable falls back to the platform's name",
     [](const ScratchFolder&) { return with_value(std::nullopt, "libonnxruntime.so"); },
     "ONNX Runtime library `{path}` cannot be used: {path}: cannot open shared object file: No such file or directory",
     ""},
    {"a value that is not UTF-8 counts as unset",
     [](const ScratchFolder&) { return with_value(std::string("\xff") + VONTA_ORT_LIBRARY, "libonnxruntime.so"); },
     "ONNX Runtime library `{path}` cannot be used: {path}: cannot open shared object file: No such file or directory",
     ""},
    {"the platform's name is taken beside the executable when it is there",
     [](const ScratchFolder& s) {
         // No value is set. The expected path is filled in below, once the real library has been
         // copied beside the probe's copy. The working folder is moved elsewhere so that only the
         // executable's folder can supply the file.
         Arranged a = with_value(std::nullopt, "");
         a.program = copy_into(ORT_PROBE, s.file("bin"), "probe");
         a.expected_path = copy_into(VONTA_ORT_LIBRARY, s.file("bin"), "libonnxruntime.so");
         a.setup.working_folder = s.folder("elsewhere");
         return a;
     },
     "", ""},
    {"a relative path beside the executable wins over the same path in the working folder",
     [](const ScratchFolder& s) {
         // The same relative name exists twice: the real library under bin/lib beside the probe,
         // and a 1.21.1 fake under work/lib in the working folder. Success proves the executable's
         // folder was tried first, since the fake would be refused.
         Arranged a = with_value("lib/ort-copy.so", "");
         a.program = copy_into(ORT_PROBE, s.file("bin"), "probe");
         a.expected_path = copy_into(VONTA_ORT_LIBRARY, s.file("bin/lib"), "ort-copy.so");
         copy_into(FAKE_ORT_1_21_1, s.file("work/lib"), "ort-copy.so");
         a.setup.working_folder = s.file("work");
         return a;
     },
     "", ""},
    {"a relative path with nothing beside the executable goes to the system unchanged",
     [](const ScratchFolder& s) {
         // Only the working folder holds lib/ort-copy.so. The probe prints the value unchanged,
         // the loader resolves it against the working folder, and the fake's version is refused.
         Arranged a = with_value("lib/ort-copy.so", "lib/ort-copy.so");
         a.program = copy_into(ORT_PROBE, s.file("bin"), "probe");
         copy_into(FAKE_ORT_1_21_1, s.file("work/lib"), "ort-copy.so");
         a.setup.working_folder = s.file("work");
         return a;
     },
     "ONNX Runtime library `{path}` cannot be used: its version is 1.21.1, and 1.22 or newer is needed", ""},
};

// The expected output is the path line, then "ok" or the filled-in error. The exit status must be
// 0 or 1 to match. Standard error must match exactly, which exposes a GetApi call made to a
// library that should have been refused first.
TEST(OrtLoading, LibraryIsFoundAndJudged) {
    for (const LoadCase& c : kCases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        const Arranged a = c.arrange(scratch);
        auto out = run_with_env(a.program, a.setup);
        ASSERT_OK(out);
        const std::string expected_second =
            c.expected_error.empty() ? "ok" : replaced(replaced(c.expected_error, a.expected_path), a.expected_path);
        EXPECT_EQ(out->standard_output, a.expected_path + "\n" + expected_second + "\n");
        EXPECT_EQ(out->exit_status, c.expected_error.empty() ? 0 : 1);
        EXPECT_EQ(out->standard_error, c.expected_stderr);
    }
}

}  // namespace
}  // namespace vonta::test
