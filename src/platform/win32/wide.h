// UTF-8 inside the program, UTF-16 at the Win32 boundary. The conversions are
// our own so that the lossy rules are the same on every Windows version (and
// under Wine): an invalid UTF-8 sequence or an unpaired UTF-16 surrogate
// becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace vonta::platform::win32 {

std::wstring to_wide(std::string_view utf8);

// The display form of a system text: every code unit that does not form a
// character (an unpaired surrogate) is shown as U+FFFD.
std::string from_wide(std::wstring_view utf16);

// False when the text holds an unpaired surrogate, so it is no Unicode text.
bool is_valid_utf16(std::wstring_view utf16);

}  // namespace vonta::platform::win32
