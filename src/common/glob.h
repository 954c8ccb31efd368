// Glob patterns as the capability's window patterns and the opener's address
// scope write them.
#pragma once

#include <string_view>

namespace vonta {

// Whether the whole text matches the pattern: "*" stands for any run of
// bytes (none included), "?" for one byte, every other byte for itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace vonta
