// Small UTF-8 helpers shared by the engine (chunking, phoneme text) and the
// back end (Base64 white space): the Unicode White_Space set, lossy decoding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vonta::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// Unicode White_Space: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t c);

// Decodes the scalar value at `pos` of valid UTF-8 and advances `pos`.
// Text that is not valid UTF-8 must go through to_valid_utf8 first.
char32_t next_scalar(std::string_view utf8, std::size_t& pos);

// Length in bytes of the UTF-8 sequence that starts with `lead` (valid input).
std::size_t sequence_length(unsigned char lead);

void append_utf8(std::string& out, char32_t c);

// Length of the well-formed UTF-8 sequence at `pos`, or 0 when the bytes there
// are ill-formed; `bad` then holds the length of the maximal ill-formed
// subpart (at least 1), which a lossy decoder replaces by one U+FFFD.
std::size_t well_formed_length(std::string_view bytes, std::size_t pos, std::size_t& bad);

// The scalar value at `pos` of text that may be ill-formed, advancing `pos`
// past it; an ill-formed subpart reads as one U+FFFD.
char32_t next_scalar_lossy(std::string_view bytes, std::size_t& pos);

// Replaces every maximal ill-formed subsequence by U+FFFD, as lossy UTF-8
// decoders commonly do; valid input comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Removes White_Space characters at both ends of valid UTF-8.
std::string_view trim_white_space(std::string_view utf8);

// Where a piece of `text` that starts at `at` (before its end) ends, so
// that it stops between characters: at most `most` bytes on, before the last
// byte within reach that is no continuation byte, or, when the first
// character alone is longer, after that character. Always past `at`, so a
// text cut this way is used up; stray continuation bytes (ill-formed text)
// go with the character before them.
std::size_t piece_end(std::string_view text, std::size_t at, std::size_t most);

}  // namespace vonta::unicode
