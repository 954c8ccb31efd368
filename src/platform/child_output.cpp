/*
 * Holds a child's streams within limits: append_within refuses a chunk that would pass the limit,
 * and keep_start cuts it.
 */
#include "platform/child_output.h"

#include <algorithm>

#include "platform/platform.h"

namespace vonta::platform {

std::string output_too_long_text(std::size_t limit) {
    return "standard output is longer than " + std::to_string(limit) + " bytes";
}

bool append_within(std::string& text, std::string_view bytes, std::size_t limit) {
    // Subtracting avoids overflowing a sum; with limit 10 and 8 bytes held, 2 more fit and 3 do
    // not.
    if (text.size() > limit || bytes.size() > limit - text.size()) return false;
    text.append(bytes);
    return true;
}

void keep_start(std::string& text, std::string_view bytes, std::size_t limit) {
    if (text.size() >= limit) return;
    text.append(bytes.substr(0, std::min(bytes.size(), limit - text.size())));
}

}  // namespace vonta::platform
