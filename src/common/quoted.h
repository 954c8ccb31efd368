// How a text is shown inside an error text or a report: between double quotes
// and on one line, whatever it holds; and how much of an outside text an
// error text may carry.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vonta {

// The text between double quotes, with \\, \", \t, \r, \n, \0 and \u{hex}
// (lower-case, no leading zeros) for every other control character (C0,
// DEL and C1). Everything else is kept as it is; bytes that are not UTF-8
// show as U+FFFD, one for each ill-formed subpart.
std::string quoted_form(std::string_view text);

// The quoted form of the text's first `max_characters` characters, with "…"
// before the closing quote when more followed: enough to recognise a value
// that may be megabytes long.
std::string quoted_start(std::string_view text, std::size_t max_characters);

// The most bytes that an error text carries. Another program's standard
// error, a library's message or a system text can be of any size, and every
// error text ends up in the window, which must not choke on megabytes.
inline constexpr std::size_t kErrorTextLimit = 4096;

// The text as UTF-8 (each ill-formed subpart read as U+FFFD) of at most
// `limit` bytes: a longer one is cut at a character boundary and ends in "…",
// which counts towards the limit. A text that fits comes back as it is.
std::string bounded_text(std::string_view text, std::size_t limit = kErrorTextLimit);

}  // namespace vonta
