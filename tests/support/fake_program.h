// A folder of stand-in programs put first on PATH for one test, for the
// behaviour that a real program will not show on demand (a failing exit, a
// flood of standard error, invalid UTF-8). PATH is restored at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/platform.h"

namespace vonta::test {

class FakeProgramFolder {
public:
    FakeProgramFolder() {
        char pattern[] = "/tmp/vonta-fake-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        saved_path_ = platform::get_env("PATH");
    }
    ~FakeProgramFolder() {
        restore_path();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    FakeProgramFolder(const FakeProgramFolder&) = delete;
    FakeProgramFolder& operator=(const FakeProgramFolder&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path_of(const std::string& name) const { return platform::join(folder_, name); }

    // Writes an executable shell script; `body` follows the "#!/bin/sh" line.
    std::string write_script(const std::string& name, const std::string& body) const {
        const auto path = path_of(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // Puts the folder in front of the saved PATH.
    void put_first_on_path() const {
        (void)platform::set_env("PATH", folder_ + (saved_path_ ? ":" + *saved_path_ : std::string()));
    }
    // Makes the folder the whole PATH, hiding every real program.
    void make_sole_path() const { (void)platform::set_env("PATH", folder_); }

    void restore_path() const {
        if (saved_path_)
            (void)platform::set_env("PATH", *saved_path_);
        else
            platform::unset_env("PATH");
    }

private:
    std::string folder_;
    std::optional<std::string> saved_path_;
};

}  // namespace vonta::test
