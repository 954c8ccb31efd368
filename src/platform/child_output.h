// What both systems' process runners do with the bytes that they read from a
// child, so that the limits of OutputLimits hold alike on each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vonta::platform {

// Appends the bytes to a stream's text, or, when that would make it longer
// than `limit`, leaves the text as it is and returns false: the stream has
// passed its limit and the run is to fail.
bool append_within(std::string& text, std::string_view bytes, std::size_t limit);

// Appends as much of the bytes as keeps the text within `limit` and drops
// the rest, so that only the start of a stream is held.
void keep_start(std::string& text, std::string_view bytes, std::size_t limit);

}  // namespace vonta::platform
