// Cutting a text into chunks of about a sentence for eSpeak NG and the model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vonta::tts {

// A buffer closes once it holds this many bytes, checked after each whole
// character, so a chunk closed by size holds 400 to 403 bytes.
inline constexpr std::size_t kChunkCloseBytes = 400;

// The finished chunks of a UTF-8 text, in text order: each closes after an
// ASCII ".", "!" or "?" or at kChunkCloseBytes, is trimmed of White_Space,
// dropped when nothing is left, and otherwise passed through finish_chunk.
// Invalid UTF-8 is replaced by U+FFFD first.
std::vector<std::string> split_into_chunks(std::string_view text);

// Trims White_Space; appends "," unless the text ends in . , ! ? : or ;
std::string finish_chunk(std::string_view chunk);

}  // namespace vonta::tts
