// The back end's own Base64: audio crosses to the page and back only as the
// Base64 text of a whole WAV file, so both directions must be fast on tens of
// megabytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vonta::lib {

// Standard alphabet with "=" padding, no line breaks. Never fails.
std::string base64_encode(std::span<const std::uint8_t> bytes);

// Lenient on purpose: white space (Unicode White_Space) anywhere is skipped,
// only whole groups of four characters are decoded (a short tail is ignored
// unread), and "=" reads as zero in any position, suppressing the second or
// third byte of its group when it stands third or fourth. Fails with
// "Invalid base64 char: " and the character for anything else in a full group.
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace vonta::lib
