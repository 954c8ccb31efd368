// Drives the vonta-invoke program (the command handler behind a line
// protocol) from tests: one process per run, so one ENGINE per run, with the
// program placed in a folder and a working folder of the test's choosing.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vonta::test {

namespace fs = std::filesystem;

// The program as built; tests that need its folder to matter install a copy.
inline std::string built_harness() { return VONTA_INVOKE_PATH; }

// Puts the program into `folder` under its own name and returns the path. A
// hard link keeps the file's own path (which is what the program reports as
// its location); a copy serves when the folders are on different devices.
inline std::string install_harness(const std::string& folder) {
    fs::create_directories(folder);
    const fs::path target = fs::path(folder) / "vonta-invoke";
    std::error_code error;
    fs::create_hard_link(built_harness(), target, error);
    if (error) fs::copy_file(built_harness(), target, fs::copy_options::overwrite_existing);
    return target.string();
}

inline std::string scratch_file(const char* stem) {
    std::string pattern = std::string("/tmp/vonta-invoke-") + stem + "-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return pattern;
}

// One running vonta-invoke: each send writes one call and reads its answer,
// so a test can change the file system between calls of one process.
class HarnessSession {
public:
    HarnessSession(const std::string& program, const std::string& working_folder) {
        // A program that died must show as a missing answer, not kill the test.
        ::signal(SIGPIPE, SIG_IGN);
        int to_child[2], from_child[2];
        if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (::dup2(to_child[0], 0) < 0 || ::dup2(from_child[1], 1) < 0) ::_exit(126);
            if (!working_folder.empty() && ::chdir(working_folder.c_str()) != 0) ::_exit(126);
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
    HarnessSession(const HarnessSession&) = delete;
    HarnessSession& operator=(const HarnessSession&) = delete;
    ~HarnessSession() { finish(); }

    // The answer line as written, or "" when the program ended without one.
    std::string send_line(const nlohmann::json& call) { return send_text(call.dump()); }
    // The same for a line written out by the test itself (one that a JSON
    // value could not be printed as, such as one nested 100,000 deep).
    std::string send_text(const std::string& line) {
        std::string text = line + "\n";
        std::string_view rest = text;
        while (!rest.empty()) {
            const ssize_t n = ::write(in_, rest.data(), rest.size());
            if (n <= 0) return "";
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        return read_line();
    }
    nlohmann::json send(const nlohmann::json& call) {
        const std::string line = send_line(call);
        return line.empty() ? nlohmann::json() : nlohmann::json::parse(line);
    }

    // Closes the program's input and waits for it; its exit status.
    int finish() {
        if (pid_ <= 0) return status_;
        ::close(in_);
        ::close(out_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A sanitizer's report in the program shows here as a failed exit.
        if (status_ != 0) ADD_FAILURE() << "vonta-invoke ended with status " << status_;
        return status_;
    }

private:
    std::string read_line() {
        while (true) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            char chunk[65536];
            const ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, status_ = -1;
    std::string buffer_;
};

struct HarnessRun {
    std::vector<std::string> lines;  // raw output lines, as written
    std::vector<nlohmann::json> answers;
    int exit_status = -1;
};

// Runs the program once with the calls as its input lines, in `working_folder`.
inline HarnessRun run_harness(const std::string& program, const std::string& working_folder,
                              const std::vector<nlohmann::json>& calls) {
    HarnessSession session(program, working_folder);
    HarnessRun run;
    for (const auto& call : calls) {
        std::string line = session.send_line(call);
        if (line.empty()) break;
        run.answers.push_back(nlohmann::json::parse(line));
        run.lines.push_back(std::move(line));
    }
    run.exit_status = session.finish();
    return run;
}

// Shorthands for the three kinds of answer.
inline nlohmann::json ok(const nlohmann::json& value) { return {{"ok", value}}; }
inline nlohmann::json err(const std::string& text) { return {{"err", text}}; }
inline nlohmann::json unknown(const std::string& name) { return {{"unknown", "Command " + name + " not found"}}; }

inline nlohmann::json call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
    return {{"cmd", command}, {"args", std::move(args)}};
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_text(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The stand-in model and its voice archive, copied into `folder`.
inline void place_model(const std::string& folder, bool with_voices = true) {
    fs::create_directories(folder);
    const fs::path models = VONTA_TEST_MODELS_DIR;
    fs::copy_file(models / "kitten_tts_nano_v0_8.onnx", fs::path(folder) / "kitten_tts_nano_v0_8.onnx",
                  fs::copy_options::overwrite_existing);
    if (with_voices) {
        fs::copy_file(models / "voices.npz", fs::path(folder) / "voices.npz", fs::copy_options::overwrite_existing);
    }
}

}  // namespace vonta::test
