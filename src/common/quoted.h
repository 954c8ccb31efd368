// How a text is shown inside an error text or a report: between double quotes
// and on one line, whatever it holds.
#pragma once

#include <string>
#include <string_view>

namespace vonta {

// The text between double quotes, with \\, \", \t, \r, \n, \0 and \u{hex}
// (lower-case, no leading zeros) for every other control character (C0,
// DEL and C1). Everything else is kept as it is; bytes that are not UTF-8
// show as U+FFFD, one for each ill-formed subpart.
std::string quoted_form(std::string_view text);

}  // namespace vonta
