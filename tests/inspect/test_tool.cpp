// The inspect program run as a process from a folder whose parent may hold
// models/, with ONNX Runtime's library named in different ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/result_assert.h"
#include "support/run_with_env.h"
#include "support/stand_in.h"

namespace vonta::test {
namespace {

namespace fs = std::filesystem;

const std::string kSpeechReport =
    "=== MODEL INPUTS ===\n"
    "[0] name: \"input_ids\"  type: Tensor { ty: Int64, shape: [1, -1], dimension_symbols: "
    "SymbolicDimensions([\"\", \"\"]) }\n"
    "[1] name: \"style\"  type: Tensor { ty: Float32, shape: [1, 256], dimension_symbols: "
    "SymbolicDimensions([\"\", \"\"]) }\n"
    "[2] name: \"speed\"  type: Tensor { ty: Float32, shape: [1], dimension_symbols: SymbolicDimensions([\"\"]) }\n"
    "\n"
    "=== MODEL OUTPUTS ===\n"
    "[0] name: \"waveform\"  type: Tensor { ty: Float32, shape: [1, -1], dimension_symbols: "
    "SymbolicDimensions([\"\", \"num_samples\"]) }\n";

// The last output's name holds quotes and a backslash, and the report escapes each of them inside
// its quotes.
const std::string kKindsReport =
    "=== MODEL INPUTS ===\n"
    "[0] name: \"scores\"  type: Map { key: Int64, value: Float32 }\n"
    "[1] name: \"maybe\"  type: Optional(Tensor { ty: Float32, shape: [2], dimension_symbols: "
    "SymbolicDimensions([\"\"]) })\n"
    "[2] name: \"matrix\"  type: Tensor { ty: Float64, shape: [-1, 3], dimension_symbols: "
    "SymbolicDimensions([\"rows\", \"\"]) }\n"
    "\n"
    "=== MODEL OUTPUTS ===\n"
    "[0] name: \"dense\"  type: Tensor { ty: Float32, shape: [1, 2], dimension_symbols: "
    "SymbolicDimensions([\"\", \"\"]) }\n"
    "[1] name: \"listed\"  type: Sequence(Tensor { ty: Float32, shape: [1, 2], dimension_symbols: "
    "SymbolicDimensions([\"\", \"\"]) })\n"
    "[2] name: \"zipped\"  type: Sequence(Map { key: Int64, value: Float32 })\n"
    "[3] name: \"passed\"  type: Optional(Tensor { ty: Float32, shape: [2], dimension_symbols: "
    "SymbolicDimensions([\"\"]) })\n"
    "[4] name: \"say \\\"hi\\\" \\\\ there\"  type: Tensor { ty: Float64, shape: [-1, 3], dimension_symbols: "
    "SymbolicDimensions([\"rows\", \"\"]) }\n";

// The path is relative to the working folder. Every case runs in scratch/work, so ../models is the
// scratch folder's models folder.
const std::string kMissingModelLine =
    "Error: Error { code: NoSuchFile, msg: \"File at `../models/kitten_tts_nano_v0_8.onnx` does not exist\" }\n";

const std::string kNotAModelLine =
    "Error: Error { code: InvalidProtobuf, msg: \"Load model from ../models/kitten_tts_nano_v0_8.onnx "
    "failed:Protobuf parsing failed.\" }\n";

// The path appears twice: once in the tool's own words and once inside the loader's message.
std::string no_library_line(const std::string& path) {
    return "ONNX Runtime library `" + path + "` cannot be used: " + path +
           ": cannot open shared object file: No such file or directory\n";
}

// program is the built tool unless a case installs a copy elsewhere. setup carries the child's
// environment and working folder.
struct Arranged {
    std::string program = INSPECT_PROGRAM;
    ChildSetup setup;
};

struct ToolCase {
    const char* label;
    const char* model;  // stand-in file placed as ../models/kitten_tts_nano_v0_8.onnx; "" none; "text" a text file
    std::function<void(const ScratchFolder&, Arranged&)> arrange;
    // The expected texts are functions of the scratch folder, because some of them name paths
    // inside it.
    std::function<std::string(const ScratchFolder&)> expected_stdout;
    std::function<std::string(const ScratchFolder&)> expected_stderr;
    int expected_status;
};

// Names the build's library explicitly, so the case does not depend on the fallback.
void use_library(const ScratchFolder&, Arranged& a) { a.setup.env = {{"ORT_DYLIB_PATH", VONTA_ORT_LIBRARY}}; }
std::string nothing(const ScratchFolder&) { return ""; }
std::function<std::string(const ScratchFolder&)> text(std::string t) {
    return [t](const ScratchFolder&) { return t; };
}

const ToolCase kCases[] = {
    {"the speech model's inputs and outputs", "kitten_tts_nano_v0_8.onnx", use_library, text(kSpeechReport), nothing,
     0},
    {"maps, optionals, sequences and a name with a quote and a backslash", "kinds.onnx", use_library,
     text(kKindsReport), nothing, 0},
    {"a model without outputs: the outputs header and nothing after it", "no_outputs.onnx", use_library,
     text("=== MODEL INPUTS ===\n"
          "[0] name: \"x\"  type: Tensor { ty: Float32, shape: [1], dimension_symbols: SymbolicDimensions([\"\"]) }\n"
          "\n"
          "=== MODEL OUTPUTS ===\n"),
     nothing, 0},
    {"no models folder in the parent: only the error line", "", use_library, nothing, text(kMissingModelLine), 1},
    {"a file that is not a model: ONNX Runtime's code and message", "text", use_library, nothing, text(kNotAModelLine),
     1},
    {"an unset variable takes the library of the build's project folder", "kitten_tts_nano_v0_8.onnx",
     [](const ScratchFolder&, Arranged& a) {
         // Per the case's label this is the unset variable. The full report is expected, which
         // needs the fallback library whose presence the test checks first.
         a.setup.env = {{"ORT_DYLIB_PATH", std::nullopt}};
     },
     text(kSpeechReport), nothing, 0},
    {"a value that is not UTF-8 is replaced like an unset one", "kitten_tts_nano_v0_8.onnx",
     [](const ScratchFolder&, Arranged& a) {
         // A value that is not UTF-8 must behave as though no value were given, so the same report
         // is expected.
         a.setup.env = {{"ORT_DYLIB_PATH", "\xff\xfe"}};
     },
     text(kSpeechReport), nothing, 0},
    {"an empty value is kept, so the platform's name is looked for", "kitten_tts_nano_v0_8.onnx",
     [](const ScratchFolder&, Arranged& a) {
         // The empty value is taken as it is, so loading fails with the bare library name. Library
         // failures end with status 2 in these cases.
         a.setup.env = {{"ORT_DYLIB_PATH", ""}};
     },
     nothing, text(no_library_line("libonnxruntime.so")), 2},
    {"a missing library is named with the cause, before the model is looked at", "",
     [](const ScratchFolder& s, Arranged& a) {
         // No model is placed, yet the library error is what is expected, so the library must be
         // tried before the model is looked at.
         a.setup.env = {{"ORT_DYLIB_PATH", s.file("gone/libonnxruntime.so")}};
     },
     nothing, [](const ScratchFolder& s) { return no_library_line(s.file("gone/libonnxruntime.so")); }, 2},
    {"a relative value names the file beside the executable", "kitten_tts_nano_v0_8.onnx",
     [](const ScratchFolder& s, Arranged& a) {
         // The relative value exists only under bin. Resolving it from the working folder
         // scratch/work would find nothing, so only the executable's folder gives the report.
         fs::create_directories(s.file("bin/ort"));
         fs::copy_file(INSPECT_PROGRAM, s.file("bin/inspect"));
         fs::copy_file(VONTA_ORT_LIBRARY, s.file("bin/ort/runtime.so"));
         a.program = s.file("bin/inspect");
         a.setup.env = {{"ORT_DYLIB_PATH", "ort/runtime.so"}};
     },
     text(kSpeechReport), nothing, 0},
};

TEST(InspectTool, ReportsAndFailures) {
    // The unset and non-UTF-8 cases rely on this library, so its absence stops the test early with
    // a clear message.
    ASSERT_TRUE(platform::path_exists(BUILD_PROJECT_LIBRARY)) << "set-up puts ONNX Runtime at " BUILD_PROJECT_LIBRARY;
    for (const ToolCase& c : kCases) {
        SCOPED_TRACE(c.label);
        ScratchFolder scratch;
        const std::string model = scratch.file("models/kitten_tts_nano_v0_8.onnx");
        if (std::string(c.model) == "text") {
            scratch.folder("models");
            std::ofstream(model) << "not a model\n";
        } else if (*c.model != '\0') {
            scratch.folder("models");
            fs::copy_file(stand_in::model_path(c.model), model);
        }
        Arranged a;
        c.arrange(scratch, a);
        // Set after arrange, so that every case runs from scratch/work.
        a.setup.working_folder = scratch.folder("work");
        // Extra arguments are passed, yet the expected output is the same as without them.
        auto out = run_with_env(a.program, a.setup, {"ignored", "arguments"});
        ASSERT_OK(out);
        EXPECT_EQ(out->standard_output, c.expected_stdout(scratch));
        EXPECT_EQ(out->standard_error, c.expected_stderr(scratch));
        EXPECT_EQ(out->exit_status, c.expected_status);
    }
}

// With standard output closed, or pointing at /dev/full, writing the report fails. The tool must
// then name the OS reason on standard error and exit with 3.
TEST(InspectTool, UnwritableStandardOutputIsReported) {
    ScratchFolder scratch;
    scratch.folder("models");
    fs::copy_file(stand_in::model_path(), scratch.file("models/kitten_tts_nano_v0_8.onnx"));
    const struct {
        const char* redirect;
        const char* reason;
    } cases[] = {
        {">&-", "Bad file descriptor (os error 9)"},
        {">/dev/full", "No space left on device (os error 28)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        ChildSetup setup;
        setup.env = {{"ORT_DYLIB_PATH", VONTA_ORT_LIBRARY}};
        setup.working_folder = scratch.folder("work");
        // After the -c script, $0 is the tool's path, so exec replaces the shell with the tool and
        // applies the redirect to it.
        auto out = run_with_env("/bin/sh", setup, {"-c", std::string("exec \"$0\" ") + c.redirect, INSPECT_PROGRAM});
        ASSERT_OK(out);
        EXPECT_EQ(out->standard_error, std::string("inspect: cannot write to standard output: ") + c.reason + "\n");
        EXPECT_EQ(out->exit_status, 3);
    }
}

}  // namespace
}  // namespace vonta::test
