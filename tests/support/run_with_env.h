// Runs a program as a child with its environment and working folder chosen
// for one test, through coreutils' env (-u to unset, -C to change folder), and
// a scratch folder that is removed at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace vonta::test {

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/vonta-scratch-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    // A sub-folder (made with its parents) or file path inside the scratch folder.
    std::string folder(const std::string& relative) const {
        std::string out = platform::join(path_, relative);
        std::filesystem::create_directories(out);
        return out;
    }
    std::string file(const std::string& relative) const { return platform::join(path_, relative); }

private:
    std::string path_;
};

struct ChildSetup {
    // nullopt unsets the variable; a value (even "") sets it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    std::string working_folder;  // empty: the test's own
};

inline Result<platform::ProcessOutput> run_with_env(const std::string& program, const ChildSetup& setup,
                                                    const std::vector<std::string>& args = {}) {
    std::vector<std::string> env_args;
    for (const auto& [name, value] : setup.env) {
        if (value) continue;
        env_args.push_back("-u");
        env_args.push_back(name);
    }
    if (!setup.working_folder.empty()) {
        env_args.push_back("-C");
        env_args.push_back(setup.working_folder);
    }
    for (const auto& [name, value] : setup.env)
        if (value) env_args.push_back(name + "=" + *value);
    env_args.push_back(program);
    env_args.insert(env_args.end(), args.begin(), args.end());
    return platform::run_process("/usr/bin/env", env_args);
}

}  // namespace vonta::test
