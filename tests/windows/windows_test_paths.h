// Paths compiled into the tests are the build machine's Unix paths; the
// programs under test run under Wine, where the Unix root is drive Z:.
#pragma once

#include <string>

namespace vonta::test {

inline std::string windows_path(const std::string& unix_path) {
    if (unix_path.size() < 1 || unix_path[0] != '/') return unix_path;
    std::string out = "Z:";
    for (const char c : unix_path) out.push_back(c == '/' ? '\\' : c);
    return out;
}

}  // namespace vonta::test
